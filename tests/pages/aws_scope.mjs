// Shared pieces of the page flows of AWS workspaces: a temporary AWS configuration with one
// profile "test" (region eu-west-1) whose keys a peer knows, the fake AWS endpoint behind it,
// and a page opened on one workspace with that profile chosen.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';

/** The AWS files of the profile "test"; remove() deletes them. */
export function testProfile(keyId, secret) {
  return awsProfiles({ test: { region: 'eu-west-1', key: keyId } }, secret);
}

/** The fake AWS endpoint as `AWS_ENDPOINT_URL_<service>` of the profile "test", stopped at exit. */
export async function fakeWithProfile(service, keyId, secret = 'fake-secret-key') {
  const server = await startFakeAws();
  const profile = testProfile(keyId, secret);
  const fake = {
    env: { ...profile.env, [`AWS_ENDPOINT_URL_${service}`]: server.url },
    requests: server.requests,
    stop() {
      server.stop();
      profile.remove();
    },
  };
  process.on('exit', () => fake.stop());
  return fake;
}

/**
 * AWS files with several profiles, each `{ region, key }` (no region leaves it out) and the secret
 * key shared; answers {env, remove}.
 */
export function awsProfiles(profiles, secret = 'fake-secret-key') {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  const entries = Object.entries(profiles);
  writeFileSync(join(dir, 'config'), entries.map(([p, { region }]) => `[profile ${p}]\n${region ? `region = ${region}\n` : ''}`).join(''));
  writeFileSync(join(dir, 'credentials'),
    entries.map(([p, { key }]) => `[${p}]\naws_access_key_id = ${key}\naws_secret_access_key = ${secret}\n`).join(''));
  return {
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials') },
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** Opens the host's page with the profile "test" and the workspace last used; `storage` adds local settings. */
export async function openHostPage(page, host, id, storage = {}) {
  await page.addInitScript(([workspace, more]) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', workspace);
    localStorage.setItem('calderix_last_aws_profile', 'test');
    for (const [k, v] of Object.entries(more)) localStorage.setItem(k, v);
  }, [id, storage]);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
}

/** Opens the host on the workspace with the profile "test"; `storage` adds local settings. */
export async function openWorkspace(page, host, id, storage = {}) {
  await openHostPage(page, host, id, storage);
  await page.locator(`[data-workspace="${id}"]`).first().waitFor();
  return page.locator(`[data-workspace="${id}"]`);
}
