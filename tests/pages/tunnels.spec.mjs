// The Tunnels workspace against calderix-headless, whose SSM and MSK clients talk to the fake
// AWS endpoint and whose sessions end at the fake Session Manager agent (tests/fakes/ssm-agent),
// trusted through SSL_CERT_FILE. The agent forwards "db.internal:7000" to a small TCP server here
// that greets each connection and then echoes.
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, box, until } from './harness.mjs';
import { startFakeAws } from '../fakes/aws/launch.mjs';

const BASTION = 'i-0123456789abcdef0';
let world = null;

/** A TCP server that writes "hello\n" to each connection and echoes what it reads. */
async function greeter() {
  const sockets = new Set();
  const server = net.createServer((s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
    s.on('error', () => {});
    s.write('hello\n');
    s.pipe(s);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    port: server.address().port,
    close: () => {
      for (const s of sockets) s.destroy();
      server.close();
    },
  };
}

/** A port nobody listens on right now. */
async function freePort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

/** Connects to 127.0.0.1:port, reads the greeting, sends a line and answers what came back. */
function roundTrip(port, line) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let got = '';
    const timer = setTimeout(() => (socket.destroy(), reject(new Error(`no answer through ${port}: ${JSON.stringify(got)}`))), 10_000);
    socket.on('data', (d) => {
      got += d;
      if (got === 'hello\n') socket.write(line);
      if (got.length >= 'hello\n'.length + line.length) {
        clearTimeout(timer);
        socket.destroy();
        resolve(got);
      }
    });
    socket.on('error', (e) => (clearTimeout(timer), reject(e)));
  });
}

/** Picks a region in the title bar: a tunnel belongs to a named region. */
async function chooseRegion(page, region = 'eu-west-1') {
  await page.getByRole('combobox', { name: 'Region' }).click();
  await page.getByRole('option', { name: new RegExp(`^${region}`) }).click();
}

/** Saves a custom tunnel to db.internal:7000 through the running host, starts it on the page and answers its detail. */
async function startCustomTunnel(page, host, name, local) {
  await host.invokeAll([['save_tunnel', { tunnel: { id: '', name, profile: 'test', region: 'eu-west-1', instanceId: BASTION, documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'custom', resource: null, forwards: [{ host: 'db.internal', port: 7000 }], keepOpen: false, ...local } }]]);
  const ws = await openWorkspace(page, host, 'tunnels');
  await chooseRegion(page);
  await ws.locator('.tunnels__item', { hasText: name }).click();
  const detail = ws.locator('.tunnels__detail');
  await detail.getByRole('button', { name: 'Start', exact: true }).click();
  await detail.locator('.tunnels__head').getByText('Connected').waitFor({ timeout: 20_000 });
  return detail;
}

async function setUp() {
  const fake = await startFakeAws();
  const profile = testProfile('AKIAFAKEFAKEFAKE', 'fake/secret/key');
  const destination = await greeter();
  const agent = await fake.control('GET', '/ssm/agent');
  await fake.control('POST', '/ssm/destinations', { 'db.internal:7000': `127.0.0.1:${destination.port}` });
  const stop = () => {
    fake.stop();
    profile.remove();
    destination.close();
  };
  process.on('exit', stop);
  return { fake, env: { ...profile.env, AWS_ENDPOINT_URL: fake.url, SSL_CERT_FILE: agent.caFile }, stop };
}

export const tests = [
  {
    name: 'Tunnels: a custom tunnel with local access is created, started, used, tested and stopped',
    browser: { viewport: { width: 1400, height: 880 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const localPort = await freePort();
      const ws = await openWorkspace(page, host, 'tunnels');
      await ws.getByText('0 of 6 SSM sessions in use').waitFor();
      await chooseRegion(page);
      await ws.getByText('No saved tunnels. Add one to reach a private database or cluster through a bastion.').waitFor();
      assert(await ws.getByText('Nothing listens on your computer unless you turn on local access').isVisible(), 'the empty state speaks of this computer');

      await ws.getByRole('button', { name: 'New tunnel' }).last().click();
      const dialog = page.getByRole('dialog', { name: 'New tunnel' });
      await dialog.waitFor();
      await dialog.getByText('Profile: test · eu-west-1.', { exact: false }).waitFor();
      const status = dialog.getByTestId('editor-status');
      assertEqual(await status.textContent(), 'Choose the database.', 'an RDS tunnel needs its database first');
      await dialog.getByRole('button', { name: 'Custom host' }).click();
      assertEqual(await status.textContent(), 'Enter the destination host and port.', 'a custom tunnel needs its destination');
      await dialog.getByLabel('Host').fill('db.internal');
      await dialog.getByLabel('Port', { exact: true }).fill('70x');
      assertEqual(await status.textContent(), 'Enter the destination host and port.', 'a port that is not all digits makes no forward');
      await dialog.getByLabel('Port', { exact: true }).fill('7000');
      assertEqual(await status.textContent(), 'Choose the bastion instance (i-…).', 'then the bastion');
      assert(await dialog.getByRole('button', { name: 'Save' }).isDisabled(), 'Save waits for the checks');
      // The bastion finder: the online instance is offered and picking it fills the bastion.
      await world.fake.control('POST', '/fixture', { service: 'ssm', operation: 'DescribeInstanceInformation', fixture: { response: { InstanceInformationList: [{ InstanceId: BASTION, PingStatus: 'Online' }] } } });
      await world.fake.control('POST', '/fixture', { service: 'ssm', operation: 'ListDocuments', fixture: { response: { DocumentIdentifiers: [] } } });
      await dialog.getByRole('button', { name: 'Find bastions' }).click();
      const candidate = dialog.locator(`[data-instance="${BASTION}"] button`);
      await candidate.waitFor({ timeout: 20_000 });
      assert((await candidate.textContent()).includes('web-1') && (await candidate.textContent()).includes('Unknown'), `the candidate row: ${await candidate.textContent()}`);
      assert(await dialog.getByText('The destination is a host name; Calderix cannot resolve it inside the VPC', { exact: false }).isVisible(), 'the host-name note');
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-finder.png') });
      await candidate.click();
      assertEqual(await dialog.getByLabel('Bastion instance ID').inputValue(), BASTION, 'picking a candidate fills the bastion');
      await dialog.getByLabel('Name').fill('orders-db');
      await dialog.getByRole('switch', { name: 'Open a local port for other apps' }).check();
      assertEqual(await dialog.getByRole('textbox', { name: /^Local port/ }).inputValue(), '17000', 'the suggested local port');
      await dialog.getByText('While the port is open, any program on this computer can connect to it.', { exact: false }).waitFor();
      await dialog.getByRole('textbox', { name: /^Local port/ }).fill('80');
      assertEqual(await status.textContent(), 'Enter a local port from 1024 to 65535.', 'a privileged port is refused');
      await dialog.getByRole('textbox', { name: /^Local port/ }).fill(String(localPort));
      assertEqual(await status.textContent(), 'Test connection starts an SSM session for a few seconds.', 'every check met');
      const d = await box(dialog, 'the editor');
      assert(d.width > 500 && d.width <= 740, `the editor is a dialog of moderate width (${d.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-editor.png') });
      await dialog.getByRole('button', { name: 'Save' }).click();
      await dialog.waitFor({ state: 'detached' });

      // The new tunnel is selected.
      const detail = ws.locator('.tunnels__detail');
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor();
      assert(await ws.locator('.tunnels__item[aria-selected="true"]').getByText('orders-db').isVisible(), 'the new tunnel is selected');
      assert(await ws.getByText('Custom · test · eu-west-1').isVisible(), 'the list line');
      assertEqual(await detail.locator('tbody tr td').first().textContent(), 'db.internal:7000', 'one row per forward before a session');

      // A bastion that is offline: the start fails in place with SSM's sentence.
      await world.fake.failNext('StartSession', 'TargetNotConnected');
      await detail.getByRole('button', { name: 'Start', exact: true }).click();
      const offline = 'SSM cannot reach that instance. Check that it is running and its SSM agent is online.';
      await ws.getByText(offline, { exact: false }).first().waitFor({ timeout: 20_000 });
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-offline.png') });
      const again = detail.getByRole('button', { name: /^Start( again)?$/ });
      await again.waitFor();

      await again.click();
      await detail.locator('.tunnels__head').getByText('Connected').waitFor({ timeout: 20_000 });
      await detail.getByText(`127.0.0.1:${localPort}`).waitFor();
      await ws.getByText('1 of 6 SSM sessions in use').waitFor();
      assertEqual(await roundTrip(localPort, 'ping\n'), 'hello\nping\n', 'another program reaches the destination through the local port');
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-connected.png') });

      const list = await box(ws.locator('.tunnels__list'), 'the list pane');
      const main = await box(ws.locator('.tunnels__main'), 'the detail pane');
      assert(list.width >= 180 && list.width <= 480, `the list pane keeps a list width (${list.width})`);
      assert(main.x >= list.x + list.width - 1 && main.width > 700, 'the detail fills the rest');

      await detail.getByRole('button', { name: 'Test connection' }).click();
      const notice = detail.locator('.tunnels__notice');
      await notice.waitFor({ timeout: 20_000 });
      assert(/Session \d+ ms, first answer \d+ ms\./.test(await notice.textContent()), `the test result: ${await notice.textContent()}`);
      assertEqual(await notice.getAttribute('data-tone'), 'info', 'a passed test is information');

      await detail.getByRole('button', { name: 'Stop' }).click();
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor({ timeout: 20_000 });
      await ws.getByText('0 of 6 SSM sessions in use').waitFor();
      const started = (await world.fake.requests()).filter((r) => r.operation === 'StartSession');
      assertEqual(started.length, 3, 'the refused start, the start and the test');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: the editor checks the local port against several forwards; an MSK tunnel sends no local port',
    browser: { viewport: { width: 1400, height: 880 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const three = [7000, 7001, 7002].map((port) => ({ host: 'db.internal', port }));
      await host.invokeAll([
        ['save_tunnel', { tunnel: { id: '', name: 'replicas', profile: 'test', region: 'eu-west-1', instanceId: BASTION, documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'custom', resource: null, forwards: three, keepOpen: false, localAccess: false, localPort: null } }],
      ]);
      const ws = await openWorkspace(page, host, 'tunnels');
      await ws.getByRole('combobox', { name: 'Session limit' }).click();
      await page.getByRole('option', { name: '2 sessions', exact: true }).click();
      await ws.getByText('0 of 2 SSM sessions in use').waitFor();
      assertEqual((await host.invoke('list_tunnels')).maxSessions, 2, 'the limit is saved');
      await ws.locator('.tunnels__item', { hasText: 'replicas' }).click();
      await ws.getByRole('button', { name: 'Edit tunnel' }).click();
      const dialog = page.getByRole('dialog', { name: 'Edit tunnel' });
      await dialog.waitFor();
      assert(await dialog.getByRole('button', { name: 'MSK cluster' }).isDisabled(), 'the kind is fixed while editing');
      assertEqual(await dialog.getByRole('textbox', { name: /^Host/ }).inputValue(), 'db.internal', 'the first destination is edited');
      await dialog.getByRole('switch', { name: 'Open a local port for other apps' }).check();
      await dialog.getByText('Destinations use 17000 and the 2 ports after it.').waitFor();
      await dialog.getByText('3 brokers, e.g. db.internal:7000').waitFor();
      const status = dialog.getByTestId('editor-status');
      await dialog.getByRole('textbox', { name: /^Local port/ }).fill('65534');
      assertEqual(await status.textContent(), 'Enter a local port from 1024 to 65533.', 'three forwards need three ports');
      await dialog.getByRole('textbox', { name: /^Local port/ }).fill('65533');
      assertEqual(await status.textContent(), 'Test connection starts an SSM session for a few seconds.', '65533 leaves room for three');
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'detached' });

      await chooseRegion(page);
      await ws.getByRole('button', { name: 'New tunnel' }).first().click();
      const fresh = page.getByRole('dialog', { name: 'New tunnel' });
      await fresh.getByRole('button', { name: 'MSK cluster' }).click();
      await fresh.getByRole('combobox', { name: 'Choose a cluster' }).click();
      await page.getByRole('option', { name: 'orders' }).click();
      await fresh.getByText('3 brokers, e.g.', { exact: false }).waitFor();
      await fresh.getByLabel('Bastion instance ID').fill(BASTION);
      await fresh.getByRole('switch', { name: 'Open a local port for other apps' }).check();
      assertEqual(await fresh.getByRole('textbox', { name: /^Local port/ }).count(), 0, 'an MSK tunnel has no local port field');
      await fresh.getByText('Each broker gets its own loopback address', { exact: false }).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-msk.png') });
      await fresh.getByRole('button', { name: 'Save' }).click();
      await fresh.waitFor({ state: 'detached' });
      await ws.locator('.tunnels__item[aria-selected="true"]').getByText('orders tunnel').waitFor();
      const saved = (await host.invoke('list_tunnels')).tunnels.find((t) => t.kind === 'msk');
      assertEqual(saved.localPort, null, 'the MSK tunnel was saved without a local port');
      assertEqual(saved.localAccess, true, 'but with local access');
      assertEqual(saved.forwards.length, 3, 'one forward per broker');
      const setup = ws.getByRole('region', { name: 'Local access setup' });
      await setup.waitFor();
      const block = setup.getByRole('textbox', { name: /^Run these in a terminal/ });
      await block.waitFor({ timeout: 20_000 });
      const lines = Math.ceil((await block.inputValue()).length / 70);
      const shown = await box(block, 'the command block');
      assert(lines >= 2 && shown.height >= lines * 14, `the command block shows its ${lines} lines (${shown.height} px)`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-msk-detail.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: a Valkey tunnel from the cache list, with the local client example',
    browser: { viewport: { width: 1400, height: 880 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 'tunnels');
      await ws.getByText('0 of 6 SSM sessions in use').waitFor();
      await chooseRegion(page, 'us-east-1');
      await ws.getByRole('button', { name: 'New tunnel' }).last().click();
      const dialog = page.getByRole('dialog', { name: 'New tunnel' });
      await dialog.getByRole('button', { name: 'Valkey cache' }).click();
      const status = dialog.getByTestId('editor-status');
      assertEqual(await status.textContent(), 'Choose the cache.', 'a Valkey tunnel needs its cache');
      await dialog.getByRole('combobox', { name: 'Choose a cache' }).click();
      // Two caches are called orders: the replication group (engine and version) and a serverless one.
      const options = page.getByRole('option', { name: /^orders/ });
      assertEqual(await options.evaluateAll((els) => els.map((e) => e.textContent)), ['ordersvalkey 8.0.1', 'ordersServerless'], 'both caches with their details');
      await options.first().click();
      await dialog.getByText('master.orders.x1y2z3.use1.cache.amazonaws.com:6379').waitFor();
      await dialog.getByLabel('Bastion instance ID').fill(BASTION);
      assertEqual(await dialog.getByLabel('Name').getAttribute('placeholder'), 'orders tunnel', 'the default name from the cache ARN');
      await dialog.getByRole('switch', { name: 'Open a local port for other apps' }).check();
      assertEqual(await dialog.getByRole('textbox', { name: /^Local port/ }).inputValue(), '16379', 'the suggested local port');
      await dialog.getByText("The cache's own users and IAM authentication still apply.", { exact: false }).waitFor();
      await dialog.getByRole('button', { name: 'Save' }).click();
      await dialog.waitFor({ state: 'detached' });

      const local = ws.getByRole('region', { name: 'Local access' });
      const example = local.getByRole('textbox');
      await example.waitFor();
      assertEqual(
        await example.inputValue(),
        'valkey-cli -h 127.0.0.1 -p 16379 --tls --sni master.orders.x1y2z3.use1.cache.amazonaws.com \\\n  --user <iam-user-id> --pass "$VALKEY_IAM_TOKEN"',
        'the two-line client example',
      );
      assert(await ws.getByText('Valkey · test · us-east-1').isVisible(), 'the list line');
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-valkey.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: a tunnel left without connections stops and says why',
    browser: { viewport: { width: 1400, height: 880 } },
    env: { CALDERIX_TEST_TUNNEL_IDLE_MS: '1500' },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const detail = await startCustomTunnel(page, host, 'quiet-db', { localAccess: false, localPort: null });
      // Nobody connects: the idle stop ends it, and the page says so beside Start.
      const why = detail.getByText('Stopped after 10 minutes without connections.');
      await why.waitFor({ timeout: 20_000 });
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-idle-stop.png') });
      // Started again, the reason is gone.
      await detail.getByRole('button', { name: 'Start', exact: true }).click();
      await detail.locator('.tunnels__head').getByText('Connected').waitFor({ timeout: 20_000 });
      assertEqual(await why.count(), 0, 'a new start clears the reason');
      await detail.getByRole('button', { name: 'Stop' }).click();
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor({ timeout: 20_000 });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: an agent that skips part of its data is resumed, then the tunnel closes with the sentence',
    browser: { viewport: { width: 1400, height: 880 } },
    env: { CALDERIX_TEST_TUNNEL_GAP_MS: '400' },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const localPort = await freePort();
      const detail = await startCustomTunnel(page, host, 'gappy-db', { localAccess: true, localPort });
      await detail.getByText(`127.0.0.1:${localPort}`).waitFor();
      // The next message the agent sends (the destination's greeting) comes a trillion numbers late.
      await world.fake.control('POST', '/ssm/faults', { skipSequence: 1_000_000_000_000 });
      const client = net.connect(localPort, '127.0.0.1');
      const ended = new Promise((resolve) => {
        client.on('error', (e) => resolve(e.code));
        client.on('close', () => resolve('closed'));
      });
      try {
        await detail.getByText('Reconnecting: the bastion skipped part of the data and did not send it again.').waitFor({ timeout: 20_000 });
        await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-gap.png') });
        await detail.getByText('The bastion kept skipping part of the data after reconnecting; the tunnel was closed.').first().waitFor({ timeout: 30_000 });
        assertEqual(await ended, 'ECONNRESET', 'the local program sees its connection cut, not a complete answer');
      } finally {
        client.destroy();
        await world.fake.control('POST', '/ssm/faults', { skipSequence: 0 });
      }
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Tunnels: Start and Stop pressed with Enter keep the focus in the tunnel, on the control that ends or starts it',
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      assert(world, 'the fake endpoint started');
      await host.invokeAll([['save_tunnel', { tunnel: { id: '', name: 'focus-db', profile: 'test', region: 'eu-west-1', instanceId: BASTION, documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'custom', resource: null, forwards: [{ host: 'db.internal', port: 7000 }], keepOpen: false, localAccess: false, localPort: null } }]]);
      const ws = await openWorkspace(page, host, 'tunnels');
      await chooseRegion(page);
      await ws.locator('.tunnels__item', { hasText: 'focus-db' }).click();
      const detail = ws.locator('.tunnels__detail');
      const focused = () => page.evaluate(() => {
        const e = document.activeElement;
        return e ? `${e.tagName.toLowerCase()} "${(e.getAttribute('aria-label') || e.textContent || '').trim().slice(0, 30)}"` : 'nothing';
      });
      const start = detail.getByRole('button', { name: 'Start', exact: true });
      await start.focus();
      await page.keyboard.press('Enter');
      await detail.locator('.tunnels__head').getByText('Connected').waitFor({ timeout: 20_000 });
      const stop = detail.getByRole('button', { name: 'Stop' });
      await until(() => stop.evaluate((e) => e === document.activeElement).catch(() => false), 'the focus is on Stop once the tunnel is connected', 5_000)
        .catch(async (e) => { throw new Error(`${e.message}; the focus is on ${await focused()}`); });
      await page.keyboard.press('Enter');
      await start.waitFor({ timeout: 20_000 });
      await until(() => start.evaluate((e) => e === document.activeElement).catch(() => false), 'the focus is back on Start once the tunnel stopped', 5_000)
        .catch(async (e) => { throw new Error(`${e.message}; the focus is on ${await focused()}`); });
    },
  },
];

world = await setUp().catch((e) => {
  console.log(`tunnels: no fake endpoint (${e.message})`);
  return null;
});
for (const t of tests) t.host = { env: world ? { ...world.env, ...(t.env ?? {}) } : {} };
