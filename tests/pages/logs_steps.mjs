// Set-up steps the log page flows share: the fake AWS endpoint for every service behind a temporary
// profile "test" (region eu-west-1), a workspace opened with that profile, and one log group opened
// in the Logs workspace.
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { testProfile } from './aws_scope.mjs';

export const EXAMPLE_KEY = ['AKIDEXAMPLE', 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY'];

/**
 * The fake endpoint as AWS_ENDPOINT_URL of the profile "test" with the given keys; `options` go to
 * the fake's command line. Stopped at exit.
 */
export async function startLogsFake({ keyId = EXAMPLE_KEY[0], secret = EXAMPLE_KEY[1], options = [] } = {}) {
  const server = await startFakeAws(options);
  const profile = testProfile(keyId, secret);
  let stopped = false;
  const fake = {
    server,
    env: { ...profile.env, AWS_ENDPOINT_URL: server.url },
    requests: server.requests,
    reset: server.reset,
    control: server.control,
    stop() {
      if (stopped) return;
      stopped = true;
      server.stop();
      profile.remove();
    },
  };
  process.on('exit', () => fake.stop());
  return fake;
}

/**
 * Opens the host on a workspace with the profile "test". The local settings (`storage` adds its
 * own) are written on the first load of the tab only, so a reload keeps what the page stored;
 * `timers` become window.__calderixTimers on every load.
 */
export async function openAwsWorkspace(page, host, id, { storage = {}, timers = null } = {}) {
  await page.addInitScript(([workspace, more, timing]) => {
    if (timing) window.__calderixTimers = timing;
    if (sessionStorage.getItem('calderix.flow.seeded')) return;
    sessionStorage.setItem('calderix.flow.seeded', '1');
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', workspace);
    localStorage.setItem('calderix_last_aws_profile', 'test');
    for (const [k, v] of Object.entries(more)) localStorage.setItem(k, v);
  }, [id, storage, timers]);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  const ws = page.locator(`[data-workspace="${id}"]`);
  await ws.first().waitFor();
  return ws;
}

/** The Logs workspace once its groups are listed. */
export async function openLogs(page, host, options = {}) {
  const ws = await openAwsWorkspace(page, host, 'logs', options);
  await ws.locator('[data-group]').first().waitFor();
  return ws;
}

/** Opens one listed group: its row is clicked and the group's name becomes the title. */
export async function openGroup(ws, name) {
  await ws.locator(`[data-group="${name}"]`).click();
  await ws.locator('.logs__title').getByText(name, { exact: true }).waitFor();
}

/** What the page hands the clipboard, as sent over the bridge. */
export function clipboardWrites(page) {
  const texts = [];
  page.on('websocket', (socket) => socket.on('framesent', ({ payload }) => {
    const text = String(payload);
    if (!text.includes('clipboard-manager|write_text')) return;
    const found = /"text":("(?:[^"\\]|\\.)*")/.exec(text);
    if (found) texts.push(JSON.parse(found[1]));
  }));
  return texts;
}
