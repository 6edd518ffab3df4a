// The Valkey workspace against calderix-headless and the fake AWS endpoint's ElastiCache world
// (tests/fakes/aws/services/elasticache.mjs, region us-east-1): the cache list, one cache's
// description and the users of its user groups.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';

const REGION = 'us-east-1';

async function setUp() {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-valkey-pages-'));
  const fake = await startFakeAws();
  process.on('exit', () => {
    fake.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  writeFileSync(join(dir, 'config'), `[profile test]\nregion = ${REGION}\n`);
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\n');
  return { fake, env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL: fake.url } };
}

const world = await setUp().catch(() => null);

export const tests = [
  {
    name: 'Valkey: caches, a cache described with its nodes and users, a cache without user groups',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      assert(world, 'the fake AWS endpoint started');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'valkey');
      await ws.locator('[data-cache]').first().waitFor();
      const ids = await ws.locator('[data-cache]').evaluateAll((els) => els.map((e) => e.getAttribute('data-cache')));
      assertEqual(ids, ['Legacy', 'mixed', 'orders', 'orders', 'sessions'], 'the caches in id order');
      assert(await ws.locator('[data-cache="sessions"]').getByText('Serverless', { exact: true }).isVisible(), 'a serverless chip');
      assert(await ws.locator('[data-cache="Legacy"]').getByText('Sharded', { exact: true }).isVisible(), 'a sharded chip');
      assert((await ws.locator('[data-cache="Legacy"]').textContent()).includes('redis 7.1'), 'engine with major and minor');
      await ws.getByText('Explore Valkey caches').waitFor();

      await ws.getByRole('searchbox', { name: 'Filter caches' }).or(ws.getByRole('textbox', { name: 'Filter caches' })).first().fill('SESS');
      assertEqual(await ws.locator('[data-cache]').count(), 1, 'the filter ignores case');
      await ws.getByRole('searchbox', { name: 'Filter caches' }).or(ws.getByRole('textbox', { name: 'Filter caches' })).first().fill('');

      await ws.locator('[data-cache="orders"]').first().click();
      const strip = ws.locator('.valkey__cache > .metric-strip');
      await strip.waitFor();
      for (const t of ['Valkey 8.0.1', '2 × cache.t4g.micro', 'Disabled', 'Required', 'IAM']) assert((await strip.textContent()).includes(t), `the summary shows ${t}`);
      await ws.getByText('master.orders.x1y2z3.use1.cache.amazonaws.com:6379').waitFor();
      const nodes = ws.getByRole('table', { name: 'Nodes' });
      assertEqual(await nodes.locator('tbody tr').count(), 2, 'two member nodes');
      await ws.getByText('TLS required').waitFor();
      await ws.getByText('cloudwatch-logs · /elasticache/orders/slow · active').waitFor();

      const users = ws.getByRole('table', { name: 'Cache users' });
      await users.waitFor();
      await ws.getByRole('heading', { name: 'Users (2)' }).waitFor();
      assertEqual(await users.locator('[data-user]').evaluateAll((els) => els.map((e) => e.getAttribute('data-user'))), ['app-iam', 'default'], 'read-only IAM user first');
      const appIam = users.locator('[data-user="app-iam"]');
      assert((await appIam.textContent()).includes('Read-only'), 'app-iam is read-only');
      assert((await appIam.textContent()).includes('keys app:* · channels * · @read info'), 'its rules in one line');
      assert((await users.locator('[data-user="default"]').textContent()).includes('IAM users only for now.'), 'the other user cannot be used');
      const t = await box(users, 'users table');
      const body = await box(ws.locator('.valkey__body'), 'cache body');
      assert(t.width > body.width - 40, `the users table fills the body (${t.width} of ${body.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-orders.png') });

      await ws.locator('[data-cache="Legacy"]').click();
      await ws.getByText('This cache has no user group, so Calderix cannot connect with IAM.').waitFor();
      await ws.getByText('clustercfg.legacy.x1y2z3.use1.cache.amazonaws.com:6380').waitFor();
      assert((await strip.textContent()).includes('Off'), 'TLS off');
      await ws.getByText('Configuration', { exact: true }).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-legacy.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: world ? world.env : {} };
