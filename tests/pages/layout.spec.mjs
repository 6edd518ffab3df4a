// Every workspace against the fake AWS endpoint (AWS_ENDPOINT_URL), its first resource selected
// (DynamoDB's table from dynalite: tools/services.d/dynalite.sh, CALDERIX_DYNALITE_URL),
// checked at four window sizes at the page's default zoom (1.15, applied by the page as the host
// is told to with CALDERIX_TEST_PAGE_ZOOM): the sizes are CSS pixels after the zoom. A fault
// names the workspace, the size and the box (tests/pages/layout_check.mjs).
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { layoutFaults } from './layout_check.mjs';

const ZOOM = 1.15;
const SIZES = [[1024, 640], [1188, 640], [1366, 768], [1920, 1080]];
const EXAMPLE = ['AKIDEXAMPLE', 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY'];
const key = (id) => [id, 'fake-secret-key'];

// Each workspace: the keys its fake world answers, the clicks that select its first resource
// (each waits for its element), and what shows once it is open (`opened`, when the click alone
// does not say).
const WORKSPACES = [
  { id: 'alarms', keys: key('AKIDFAKECW'), select: ['[data-alarm]'] },
  { id: 'cloudwatch', keys: key('AKIDFAKECW'), select: ['[data-dashboard]'] },
  { id: 'logs', keys: EXAMPLE, select: ['[data-group]'] },
  { id: 'lambda', keys: EXAMPLE, select: ['[data-function]'] },
  { id: 'ecs', keys: key('AKIDFAKEECS'), select: ['.ecs__tree .ecs__service', 'role=tab[name=/^Tasks/]', '.ecs__task-row'] },
  { id: 'ec2', keys: key('AKIDFAKEEC2'), select: ['[data-instance]'] },
  { id: 'sfn', keys: key('AKIDFAKESFN'), select: ['[data-machine="Orders"]', '[data-run]'] },
  { id: 'rds', keys: EXAMPLE, select: ['[data-target]'] },
  {
    id: 'dynamodb',
    keys: ['AKIDDYNALITE', 'dynalite-secret'],
    select: ['[data-table="orders"]'],
    // The table's keys or indexes, shown once its description is in.
    opened: (ws) => ws.getByText('status, createdAt').or(ws.getByText('byStatus, byTotal')).first(),
  },
  { id: 'sqs', keys: key('AKIDFAKESQS'), select: ['[data-queue]'] },
  { id: 'msk', keys: EXAMPLE, select: ['[data-cluster]'] },
  { id: 'valkey', keys: EXAMPLE, select: ['[data-cache]'] },
  { id: 's3', keys: EXAMPLE, select: [] },
  { id: 'alb', keys: key('AKIDFAKEELB'), select: ['[data-lb]'] },
  { id: 'vpc', keys: key('AKIDFAKENET'), select: ['[aria-label="VPCs"] button'] },
  { id: 'tunnels', keys: EXAMPLE, select: [] },
  { id: 'secrets', keys: EXAMPLE, select: [] },
];

let fake = null;

/** Checks the visible workspace at every size; answers the faults, each with its size. */
export async function sweep(page, id, sizes = SIZES, zoom = ZOOM) {
  const faults = [];
  for (const [w, h] of sizes) {
    await page.setViewportSize({ width: Math.round(w * zoom), height: Math.round(h * zoom) });
    await page.waitForFunction(([cw]) => Math.abs(window.innerWidth / (parseFloat(getComputedStyle(document.documentElement).zoom) || 1) - cw) < 2, [w]);
    // Two frames: the resize observers of the panes have laid out again.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    for (const f of await page.evaluate(layoutFaults)) faults.push(`${id} at ${w}x${h}: ${f}`);
  }
  return faults;
}

export const tests = WORKSPACES.map((w) => ({
  name: `Layout: ${w.id} holds at 1024x640 to 1920x1080 with its first resource selected`,
  browser: { viewport: { width: 1574, height: 885 } },
  async run({ page, host }) {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const ws = await openWorkspace(page, host, w.id);
    await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
    for (const selector of w.select) {
      const item = ws.locator(selector).first();
      await item.waitFor({ timeout: 10_000 });
      await item.click();
    }
    if (w.opened) await w.opened(ws).waitFor({ timeout: 20_000 });
    const faults = await sweep(page, w.id);
    if (faults.length) throw new Error(`layout faults:\n  ${faults.join('\n  ')}`);
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
  },
}));

// The check itself fails on the fault it is there for: with the tab strip allowed to shrink again
// (as it once was), a short window squeezes it and the fault names the workspace, size and box.
tests.push({
  name: 'Layout: the check names a squeezed tab strip',
  browser: { viewport: { width: 1574, height: 885 } },
  async run({ page, host }) {
    const ws = await openWorkspace(page, host, 'ec2');
    await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
    await ws.locator('[data-instance]').first().click();
    await ws.getByRole('tab', { name: 'Monitoring' }).waitFor();
    await page.addStyleTag({ content: "[role='tablist'], .ec2__tabs, .ec2__tabs-box { flex: 0 1 auto !important; min-height: 0 !important; }" });
    // The panes lay out again from their resize observers, which on a busy machine can come a few
    // frames after the resize: look again until the squeezed strip shows or the time is up.
    const named = (faults) => faults.some((f) => /^ec2 at 1188x400: tab strip div\.ec2__tabs\[aria-label="[^"]+"\] at \d+,\d+ \d+x\d+ is shorter than its tabs/.test(f));
    let faults = [];
    const deadline = Date.now() + 10_000;
    while (!named((faults = await sweep(page, 'ec2', [[1188, 400]]))) && Date.now() < deadline) {
      await page.waitForTimeout(100);
    }
    if (!named(faults)) throw new Error(`the squeezed strip was not named: ${JSON.stringify(faults)}`);
  },
});

fake = await startFakeAws().catch(() => null);
for (const [i, t] of tests.entries()) {
  const profile = testProfile(...(WORKSPACES[i] ?? WORKSPACES.find((w) => w.id === 'ec2')).keys);
  process.on('exit', () => profile.remove());
  // The host leaves the zoom to the page, which lays out what the desktop window shows.
  t.host = { env: { ...profile.env, CALDERIX_TEST_PAGE_ZOOM: '1', ...(fake ? { AWS_ENDPOINT_URL: fake.url } : {}) } };
  if (WORKSPACES[i]?.id === 'dynamodb') {
    const dynalite = process.env.CALDERIX_DYNALITE_URL;
    if (dynalite) t.host.env.AWS_ENDPOINT_URL_DYNAMODB = dynalite;
    else t.skip = 'dynalite is not running (tools/services.d/dynalite.sh)';
  }
}
process.on('exit', () => fake?.stop());
