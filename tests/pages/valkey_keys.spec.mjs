// The Valkey workspace through a real Valkey tunnel: the fake AWS endpoint's ElastiCache world of
// region eu-west-1 (one cache "carts" with a read-only and a writing IAM user), the fake Session
// Manager agent forwarding the cache's primary endpoint to a redis-server started here with TLS
// (a certificate for that name from a CA made here, trusted through SSL_CERT_FILE). The ACL users
// are made without passwords, so any IAM token opens them. redis-cli on the plain port seeds the
// keys, checks writes, publishes and adds stream entries. The host answers its confirmations
// "yes", so the write switch can be turned on.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, assertNear, box, pageZoom, skipFlow, until as untilHolds } from './harness.mjs';
import { pressOnRows, ROWS, tabIntoGrid } from './row_keys.mjs';

const REGION = 'eu-west-1';
const HOST = 'master.carts.x1y2z3.euw1.cache.amazonaws.com';
const ARN = `arn:aws:elasticache:${REGION}:123456789012:replicationgroup:carts`;
const ITEMS = 600;
// Keys besides the items: a hash, a stream and four strings with and without a TTL.
const OTHERS = 6;
const TOTAL = (ITEMS + OTHERS).toLocaleString('en-US');

/** The keys of a list that draws only the rows in view, read as its box is scrolled from top to bottom. */
async function keysScrolledThrough(list) {
  return list.evaluate(async (space) => {
    const box = space.closest('.virtual-list');
    const seen = new Map();
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    for (let top = 0; ; top += Math.max(1, box.clientHeight - 40)) {
      box.scrollTop = top;
      await frame();
      for (const row of space.querySelectorAll(':scope > [data-index]')) seen.set(Number(row.dataset.index), row.getAttribute('data-key'));
      if (box.scrollTop + box.clientHeight >= box.scrollHeight) break;
    }
    box.scrollTop = 0;
    return [...seen.keys()].sort((a, b) => a - b).map((i) => seen.get(i));
  });
}

const cleanups = [];
process.on('exit', () => {
  for (const c of cleanups.reverse()) {
    try {
      c();
    } catch {
      // best effort
    }
  }
});

const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

async function freePort() {
  const server = createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

async function startRedis(dir) {
  const sh = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  sh(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2', '-subj', '/CN=carts-test-ca', '-keyout', 'ca.key', '-out', 'ca.pem']);
  sh(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', `/CN=${HOST}`, '-keyout', 'cache.key', '-out', 'cache.csr']);
  writeFileSync(join(dir, 'ext.cnf'), `subjectAltName=DNS:${HOST}\n`);
  sh(['x509', '-req', '-in', 'cache.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2', '-extfile', 'ext.cnf', '-out', 'cache.pem']);
  const port = await freePort();
  const tlsPort = await freePort();
  const child = spawn('redis-server', [
    '--bind', '127.0.0.1', '--port', String(port), '--tls-port', String(tlsPort),
    '--tls-cert-file', join(dir, 'cache.pem'), '--tls-key-file', join(dir, 'cache.key'), '--tls-ca-cert-file', join(dir, 'ca.pem'),
    '--tls-auth-clients', 'no', '--save', '', '--appendonly', 'no', '--dir', dir,
  ], { stdio: 'ignore' });
  cleanups.push(() => child.kill('SIGTERM'));
  const cli = (...args) => execFileSync('redis-cli', ['-h', '127.0.0.1', '-p', String(port), ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  const deadline = Date.now() + 10_000;
  for (;;) {
    try {
      if (cli('ping') === 'PONG') break;
    } catch {
      // not up yet
    }
    if (Date.now() > deadline) throw new Error('redis-server did not start');
    await new Promise((r) => setTimeout(r, 50));
  }
  return { port, tlsPort, cli, ca: join(dir, 'ca.pem') };
}

async function setUp() {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-valkey-keys-'));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  const fake = await startFakeAws();
  cleanups.push(() => fake.stop());
  writeFileSync(join(dir, 'config'), `[profile test]\nregion = ${REGION}\n`);
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\n');
  const env = {
    AWS_CONFIG_FILE: join(dir, 'config'),
    AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'),
    AWS_ENDPOINT_URL: fake.url,
    CALDERIX_TEST_ACCEPT_QUESTIONS: '1',
  };
  if (!have('redis-server') || !have('redis-cli') || !have('openssl')) return { fake, env, redis: null };
  const redis = await startRedis(dir);
  const agent = await fake.control('GET', '/ssm/agent');
  writeFileSync(join(dir, 'bundle.pem'), readFileSync(agent.caFile, 'utf8') + readFileSync(redis.ca, 'utf8'));
  env.SSL_CERT_FILE = join(dir, 'bundle.pem');
  await fake.control('POST', '/ssm/destinations', { [`${HOST}:6379`]: `127.0.0.1:${redis.tlsPort}` });

  redis.cli('ACL', 'SETUSER', 'carts-rw', 'on', 'nopass', '~*', '&*', '+@all');
  redis.cli('ACL', 'SETUSER', 'carts-ro', 'on', 'nopass', '~*', '&*', '-@all', '+@read', '+@pubsub', '+info', '+ping', '+acl|whoami');
  const seed = [];
  for (let i = 0; i < ITEMS; i++) seed.push(`SET item:${String(i).padStart(3, '0')} value-${i}`);
  seed.push('HSET cart:1 owner alice total 42', 'XADD orders:stream 1-1 item first');
  seed.push('SET ttl:a x EX 5000', 'SET ttl:b x', 'SET ttl:c x EX 100', 'SET ttl:d x EX 90000');
  execFileSync('redis-cli', ['-h', '127.0.0.1', '-p', String(redis.port)], { input: `${seed.join('\n')}\n`, stdio: ['pipe', 'ignore', 'inherit'] });
  return { fake, env, redis };
}

let startFailure = '';
const world = await setUp().catch((e) => {
  startFailure = e.message;
  console.log(`valkey_keys.spec: peers unavailable: ${e.message}`);
  return null;
});

/** Repeats `act` until `seen` resolves: for messages that only count once a subscriber listens. */
async function until(act, seen, what, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  let done = false;
  seen.then(() => (done = true), () => {});
  while (!done) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen`);
    act();
    await Promise.race([seen, new Promise((r) => setTimeout(r, 300))]).catch(() => {});
  }
}

export const tests = [
  {
    name: 'Valkey through a tunnel: connect as an IAM user, scan past 200 keys, open a hash, allow writes and set a field, hear a PUBLISH, tail a stream',
    browser: { viewport: { width: 1500, height: 900 } },
    async run({ page, host }) {
      // The fake endpoint is ours and always there; redis-server may be missing (tools/test.sh
      // fails a CI run that skips this).
      if (!world) throw new Error(`the Valkey peers did not start: ${startFailure}`);
      if (!world.redis) skipFlow('redis-server, redis-cli or openssl is missing');
      const { redis } = world;
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await host.invokeAll([
        ['save_tunnel', { tunnel: { id: '', name: 'carts cache', profile: 'test', region: REGION, instanceId: 'i-0123456789abcdef0', documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'valkey', resource: ARN, forwards: [{ host: HOST, port: 6379 }], keepOpen: true, localAccess: false, localPort: null } }],
      ]);

      const ws = await openWorkspace(page, host, 'valkey');
      await ws.locator('[data-cache="carts"]').click();
      await ws.getByRole('heading', { name: 'Users (2)' }).waitFor();
      await ws.getByRole('tab', { name: 'Keys' }).click();
      const bar = ws.getByRole('group', { name: 'Cache connection' });
      await bar.waitFor();
      await ws.getByText('The tunnel is not running').waitFor();
      await ws.locator('.tunnel-gate__body').getByRole('button', { name: 'Start tunnel' }).click();
      await bar.getByText('Connected', { exact: true }).waitFor({ timeout: 20_000 });

      // The read-only user is offered first; the writing one is chosen.
      const userSelect = bar.getByRole('combobox', { name: 'Cache user' });
      assert((await userSelect.textContent()).includes('carts-ro'), 'the read-only user is offered first');
      await ws.getByText('Connect as carts-ro').waitFor();
      await userSelect.click();
      await page.getByRole('option', { name: /carts-rw/ }).click();
      await ws.getByText('Connect as carts-rw').waitFor();
      assert(await bar.getByRole('switch', { name: 'Allow writes' }).isDisabled(), 'the write switch waits for a connection');
      await ws.getByRole('button', { name: 'Connect', exact: true }).click();
      await bar.getByText(`Connected as carts-rw · ${TOTAL} keys`).waitFor({ timeout: 20_000 });
      await bar.getByText('Healthy').waitFor();

      // The first scan stops after 200 keys; Load more continues from its cursor to the end.
      const keys = ws.getByRole('listbox', { name: 'Keys' });
      const status = ws.locator('.valkey__keep:not([hidden]) .valkey__status');
      await status.getByText(/ keys · more to scan$/).waitFor({ timeout: 20_000 });
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-scan.png') });
      // The list draws only the rows in view; each row tells how many the list holds.
      const listed = async () => Number((await keys.locator(ROWS).first().getAttribute('aria-setsize')) ?? 0);
      await untilHolds(async () => (await listed()) >= 200, 'the first 200 keys listed', 20_000).catch(() => {});
      const first = await listed();
      assert(first >= 200 && first < ITEMS, `the first run stops after 200 keys (${first})`);
      const line = status.locator('span').first();
      for (let i = 0; i < 20; i++) {
        const before = await line.textContent();
        if (before.endsWith('scan complete')) break;
        await status.getByRole('button', { name: 'Load more' }).click();
        await page.waitForFunction((t) => document.querySelector('.valkey__keep:not([hidden]) .valkey__status span')?.textContent !== t, before, { timeout: 60_000 }).catch(async (e) => {
          await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-load-more-failed.png') });
          throw e;
        });
      }
      await status.getByText(`${TOTAL} keys · scan complete`).waitFor({ timeout: 20_000 });
      const names = await keysScrolledThrough(keys);
      assertEqual([names.length, new Set(names).size], [ITEMS + OTHERS, ITEMS + OTHERS], 'every key once');

      // The TTL column sorts shortest first, then longest first; keys without expiry stay last.
      await ws.getByRole('textbox', { name: 'Pattern' }).fill('ttl:*');
      await ws.getByRole('textbox', { name: 'Pattern' }).press('Enter');
      await status.getByText('4 keys · scan complete').waitFor();
      const ttlHead = keys.locator('xpath=..').locator('.column-list__th').filter({ hasText: 'TTL' });
      const order = () => keys.locator(ROWS).evaluateAll((rows) => rows.map((r) => r.getAttribute('data-key')));
      for (const [sort, want] of [
        ['ascending', ['ttl:c', 'ttl:a', 'ttl:d', 'ttl:b']],
        ['descending', ['ttl:d', 'ttl:a', 'ttl:c', 'ttl:b']],
      ]) {
        await ttlHead.getByRole('button').click();
        assertEqual(await ttlHead.locator('[data-sort]').getAttribute('data-sort'), sort, 'the TTL column tells its order');
        assertEqual(await order(), want, `keys by TTL, ${sort}`);
      }
      assertEqual((await keys.locator('[data-key="ttl:b"] .column-list__cell').nth(2).textContent()), 'No expiry', 'a key without expiry');
      // By keyboard alone: Tab from the pattern to the keys, End to the last, Enter opens it.
      await tabIntoGrid(page, keys, ws.getByRole('textbox', { name: 'Pattern' }), 'the keys');
      await pressOnRows(page, keys, ['ArrowDown', 'End'], 'the keys');
      await page.keyboard.press('Enter');
      await keys.locator('[data-key="ttl:b"][aria-selected="true"]').waitFor();
      await ws.locator('.valkey__keep:not([hidden]) .valkey__pane').getByText('ttl:b').first().waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-ttl-sort.png') });

      // A hash opened in the pane.
      await ws.getByRole('textbox', { name: 'Pattern' }).fill('cart:*');
      await ws.getByRole('textbox', { name: 'Pattern' }).press('Enter');
      await status.getByText('1 key · scan complete').waitFor();
      await keys.locator('[data-key="cart:1"]').click();
      const pane = ws.locator('.valkey__keep:not([hidden]) .valkey__pane');
      const fields = ws.getByRole('listbox', { name: 'Value of cart:1' });
      await fields.waitFor();
      assertEqual(await fields.locator(ROWS).locator('.column-list__cell:first-child').allTextContents(), ['owner', 'total'], 'the hash fields');
      const p = await box(pane, 'key pane');
      assertNear(p.width / (await pageZoom(page)), 560, 'the key pane is 560 pixels wide');
      assertNear(p.x + p.width, 1500, 'the key pane reaches the right edge');
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-keys.png') });

      // The pane's refresh control: a refresh button and an auto-refresh menu scoped to this key's first page.
      await pane.getByRole('button', { name: 'Read the first page of this key again' }).click();
      await fields.waitFor();
      await pane.getByRole('button', { name: 'Auto-refresh: off' }).click();
      const menu = page.getByRole('menu');
      await menu.getByText('The first page of this key. Pauses while this page or window is in the background.').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-refresh-menu.png') });
      await menu.getByRole('menuitemradio', { name: 'Every 10 seconds' }).click();
      await pane.getByRole('button', { name: 'Auto-refresh: every 10s' }).waitFor();
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.autoRefresh.valkey-key')), '10', 'the interval is kept for the key pane');
      await pane.getByRole('button', { name: 'Auto-refresh: every 10s' }).click();
      await page.getByRole('menu').getByRole('menuitemradio', { name: 'Off' }).click();
      await pane.getByRole('button', { name: 'Auto-refresh: off' }).waitFor();

      // Writes off: the form says so. Allowed: a field is set after the confirmation.
      await pane.getByRole('button', { name: 'Set field', exact: true }).click();
      await pane.getByText('Changing this key is a write. Turn on Allow writes in the connection bar first.').waitFor();
      await bar.getByRole('switch', { name: 'Allow writes' }).click();
      await bar.getByText('Writes on · 15 min').waitFor();
      await pane.getByRole('textbox', { name: 'Field 1' }).fill('colour');
      await pane.getByRole('textbox', { name: 'Value 1' }).fill('blue');
      await pane.getByRole('button', { name: 'Set field…' }).click();
      const confirm = ws.getByRole('alertdialog', { name: 'Confirm: Set field' });
      assertEqual(
        await confirm.locator('.grow').textContent(),
        'Set field: HSET cart:1 on carts as carts-rw · 10 B. An existing field with the same name is overwritten.',
        'the confirmation names the command, the cache and the user',
      );
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-confirm.png') });
      await confirm.getByRole('button', { name: 'Set field' }).click();
      await ws.getByText(/^1 new field added.*\(HSET cart:1/).waitFor({ timeout: 10_000 }).catch(async (e) => {
        await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-write-failed.png') });
        throw e;
      });
      assertEqual(redis.cli('HGET', 'cart:1', 'colour'), 'blue', 'the field reached the cache');
      await fields.getByText('colour').waitFor();

      // The server takes HSET away from the user: the refusal shows with the user's access string.
      redis.cli('ACL', 'SETUSER', 'carts-rw', '-hset');
      await pane.getByRole('button', { name: 'Set field', exact: true }).click();
      await pane.getByRole('textbox', { name: 'Field 1' }).fill('size');
      await pane.getByRole('textbox', { name: 'Value 1' }).fill('xl');
      await pane.getByRole('button', { name: 'Set field…' }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm: Set field' }).getByRole('button', { name: 'Set field' }).click();
      const refusal = ws.locator('.strip--error').filter({ hasText: 'NOPERM' });
      await refusal.waitFor({ timeout: 10_000 });
      assert((await refusal.textContent()).includes("This user's access string: on ~* &* +@all"), `the refusal names the access string: ${await refusal.textContent()}`);
      assertEqual(redis.cli('HEXISTS', 'cart:1', 'size'), '0', 'nothing was written');
      redis.cli('ACL', 'SETUSER', 'carts-rw', '+hset');
      await bar.getByText('Writes on · 15 min').waitFor();
      await refusal.getByRole('button', { name: 'Dismiss' }).click();

      // Pub/Sub: a channel subscribed, a PUBLISH from redis-cli arrives.
      await ws.getByRole('tab', { name: 'Pub/Sub' }).click();
      await ws.getByRole('button', { name: 'Channel', exact: true }).click();
      await ws.getByRole('textbox', { name: 'Channel or pattern' }).fill('news');
      await ws.getByRole('button', { name: 'Add', exact: true }).click();
      await ws.getByRole('button', { name: 'Subscribe', exact: true }).click();
      await ws.getByText('Waiting for messages').waitFor({ timeout: 10_000 });
      const messages = ws.getByRole('listbox', { name: 'Messages' });
      await until(() => redis.cli('PUBLISH', 'news', '{"headline":"hello"}'), messages.getByText('{"headline":"hello"}').first().waitFor({ timeout: 15_000 }), 'a published message');
      await ws.locator('.valkey__keep:not([hidden]) .status-bar').getByText('Live', { exact: true }).waitFor();
      await messages.locator(ROWS).first().click();
      const detail = ws.locator('.valkey__keep:not([hidden]) .valkey__pane');
      await detail.getByText('Message', { exact: true }).waitFor();
      await detail.getByText('"headline": "hello"').waitFor();
      assertNear((await box(detail, 'message pane')).width, 460, 'the message pane is 460 pixels wide');
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-pubsub.png') });
      // Lowering "Messages kept" trims the running view at once, without waiting for a new message.
      redis.cli('PUBLISH', 'news', 'second');
      redis.cli('PUBLISH', 'news', 'third');
      await messages.getByText('third').waitFor({ timeout: 10_000 });
      const heldBefore = await messages.locator(ROWS).count();
      assert(heldBefore >= 3, `three messages or more are shown (${heldBefore})`);
      // By keyboard alone: Tab to the messages (newest first), ArrowDown to the second, Enter opens it.
      await tabIntoGrid(page, messages, ws.getByRole('button', { name: 'Live limits' }), 'the live messages');
      await pressOnRows(page, messages, ['Home', 'ArrowDown'], 'the live messages');
      await page.keyboard.press('Enter');
      await detail.getByText('second', { exact: true }).first().waitFor();
      await ws.getByRole('button', { name: 'Live limits' }).click();
      const limitsPanel = ws.getByRole('dialog', { name: 'Live limits' });
      await limitsPanel.getByRole('spinbutton', { name: 'Messages kept' }).fill('1');
      await limitsPanel.getByRole('spinbutton', { name: 'Messages kept' }).press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('.valkey__keep:not([hidden]) [aria-label="Messages"] > [data-index]').length === 1, null, { timeout: 5_000 });
      assertEqual(await messages.locator(ROWS).locator('.column-list__cell').nth(1).textContent(), 'news', 'the newest message stays');
      await ws.locator('.valkey__keep:not([hidden]) .status-bar').getByText(`· ${heldBefore - 1} dropped`).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-limits.png') });
      await limitsPanel.getByRole('button', { name: 'Restore defaults' }).click();
      await ws.getByRole('button', { name: 'Live limits' }).click();
      // While subscribed, PUBSUB CHANNELS finds the channel; the rules add "*" as a pattern.
      await ws.getByRole('button', { name: 'Find channels' }).click();
      const finder = ws.getByRole('region', { name: 'Find channels' });
      await finder.getByRole('button', { name: 'Active channels' }).click();
      const news = finder.getByRole('button', { name: /^news/ });
      await news.waitFor();
      assertEqual(await news.getAttribute('title'), 'Add as a channel · PUBSUB CHANNELS', 'the channel found by PUBSUB CHANNELS');
      assertEqual((await finder.locator('button[title="Add as a pattern · From access rules"]').textContent()).replace(/\s+/g, ''), 'Pattern*rules', 'the rule pattern');
      await ws.getByRole('button', { name: 'Stop', exact: true }).click();
      await ws.getByRole('button', { name: 'Subscribe', exact: true }).waitFor();
      // A channel heard while listening is offered when publishing.
      await finder.getByRole('combobox', { name: 'Listen for' }).click();
      await page.getByRole('option', { name: '5 s' }).click();
      await finder.getByRole('button', { name: 'Listen', exact: true }).click();
      await until(() => redis.cli('PUBLISH', 'heard.only', 'x'), finder.getByText(/^Heard \d+ messages on 1 channels/).waitFor({ timeout: 15_000 }), 'a listen that heard a channel');
      await ws.getByRole('button', { name: 'Publish', exact: true }).click();
      const suggested = await ws.locator('#valkey-publish-channels option').evaluateAll((o) => o.map((x) => x.value));
      assert(suggested.includes('heard.only'), `the heard channel is suggested for publishing (${suggested.join(', ')})`);
      assert(suggested.includes('news'), 'the recent channel is suggested too');

      // Streams: the latest entries, then a live tail that sees an XADD.
      await ws.getByRole('tab', { name: 'Streams' }).click();
      await ws.getByRole('textbox', { name: 'Stream key or pattern' }).fill('orders:stream');
      await ws.getByRole('button', { name: 'Add stream' }).click();
      await ws.getByRole('button', { name: 'Load latest' }).click();
      const entries = ws.getByRole('listbox', { name: 'Stream entries' });
      await entries.getByText('item=first').waitFor({ timeout: 10_000 });
      await ws.getByRole('button', { name: 'Live tail' }).click();
      await ws.getByText('Waiting for new entries').waitFor({ timeout: 10_000 });
      await until(() => redis.cli('XADD', 'orders:stream', '*', 'item', 'tailed'), entries.getByText('item=tailed').first().waitFor({ timeout: 15_000 }), 'a tailed entry');
      const t = await box(entries, 'entries table');
      const col = await box(ws.locator('.valkey__keep:not([hidden]) .valkey__main-col'), 'streams column');
      assert(t.width > col.width - 30, `the entries table fills the tab (${t.width} of ${col.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-valkey-streams.png') });
      await ws.getByRole('button', { name: 'Stop', exact: true }).click();

      // Leaving the cache closes the connection.
      await bar.getByRole('button', { name: 'Disconnect from the cache' }).click();
      await ws.getByText('Connect as carts-rw').waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: world ? world.env : {} };
