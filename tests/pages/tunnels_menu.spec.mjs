// The menu-bar item of a running tunnel, read through calderix-headless's test control
// (CALDERIX_TEST_TRAY=1): the menu offers "Copy 127.0.0.1:<port>" for the tunnel's local
// access, and its Start and Stop items drive the tunnel that the Tunnels page shows. The
// session ends at the fake Session Manager agent, which forwards "db.internal:7100" to an
// echo server here.
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual } from './harness.mjs';
import { startFakeAws } from '../fakes/aws/launch.mjs';

let world = null;

async function echoServer() {
  const sockets = new Set();
  const server = net.createServer((s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
    s.on('error', () => {});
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

async function freePort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

/** Sends a line to 127.0.0.1:port and answers what comes back. */
function echo(port, line) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let got = '';
    const timer = setTimeout(() => (socket.destroy(), reject(new Error(`no echo through ${port}`))), 10_000);
    socket.on('connect', () => socket.write(line));
    socket.on('data', (d) => {
      got += d;
      if (got.length >= line.length) {
        clearTimeout(timer);
        socket.destroy();
        resolve(got);
      }
    });
    socket.on('error', (e) => (clearTimeout(timer), reject(e)));
  });
}

/** The test control: the menu model, or the outcome of choosing an item. */
async function control(host, name, id = '') {
  const token = new URLSearchParams(new URL(host.url).hash.slice(1)).get('token');
  const res = await fetch(`${host.origin}/test/${name}?token=${token}&id=${encodeURIComponent(id)}`);
  assertEqual(res.status, 200, `the test control answers ${name}`);
  return res.json();
}

/** Every label of the menu, depth first, with the ids of the items that have one. */
function flatten(items, out = []) {
  for (const item of items) {
    out.push(item);
    flatten(item.children, out);
  }
  return out;
}

/** Polls the menu model until `want` holds for it (the item follows the tunnel's events). */
async function menuWhere(host, want, what) {
  const until = Date.now() + 20_000;
  let model = null;
  while (Date.now() < until) {
    model = await control(host, 'tray');
    if (model && want(model)) return model;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the menu never showed ${what}: ${JSON.stringify(model)}`);
}

async function setUp() {
  const fake = await startFakeAws();
  const profile = testProfile('AKIAFAKEFAKEFAKE', 'fake/secret/key');
  const destination = await echoServer();
  const agent = await fake.control('GET', '/ssm/agent');
  await fake.control('POST', '/ssm/destinations', { 'db.internal:7100': `127.0.0.1:${destination.port}` });
  const stop = () => {
    fake.stop();
    profile.remove();
    destination.close();
  };
  process.on('exit', stop);
  return {
    fake,
    env: { ...profile.env, AWS_ENDPOINT_URL: fake.url, SSL_CERT_FILE: agent.caFile, CALDERIX_TEST_TRAY: '1' },
    stop,
  };
}

export const tests = [
  {
    name: 'Tunnels menu: the menu-bar item offers the local address and starts and stops the tunnel',
    browser: { viewport: { width: 1300, height: 820 } },
    async run({ page, host }) {
      if (!world) throw new Error('the fake AWS endpoint did not start');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const localPort = await freePort();
      await host.invokeAll([
        ['save_tunnel', { tunnel: { id: '', name: 'reports-db', profile: 'test', region: 'eu-west-1', instanceId: 'i-0123456789abcdef0', documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'custom', resource: null, forwards: [{ host: 'db.internal', port: 7100 }], keepOpen: false, localAccess: true, localPort } }],
      ]);
      const id = (await host.invoke('list_tunnels')).tunnels.find((t) => t.name === 'reports-db').id;

      const wrong = await fetch(`${host.origin}/test/tray?token=${'0'.repeat(64)}`);
      assertEqual(wrong.status, 404, 'the control needs the run\'s token');

      const ws = await openWorkspace(page, host, 'tunnels');
      await ws.locator('.tunnels__item', { hasText: 'reports-db' }).click();
      const detail = ws.locator('.tunnels__detail');
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor();

      // Stopped: the menu offers Start for it and no local address yet.
      let menu = await menuWhere(host, (m) => flatten(m.items).some((i) => i.id === `start:${id}`), 'Start');
      let labels = flatten(menu.items).map((i) => i.label);
      assert(labels.includes('○ reports-db — Stopped'), `the tunnel's line: ${labels.join(' | ')}`);
      assert(!labels.some((l) => l.startsWith('Copy ')), 'no address to copy while stopped');
      assertEqual(menu.title, '', 'no count beside the icon');

      // Start from the menu: the page follows, and the menu offers the address.
      assertEqual(await control(host, 'tray-choose', `start:${id}`), true, 'Start is chosen');
      await detail.locator('.tunnels__head').getByText('Connected').waitFor({ timeout: 20_000 });
      await detail.getByText(`127.0.0.1:${localPort}`).waitFor();
      menu = await menuWhere(host, (m) => flatten(m.items).some((i) => i.label === `Copy 127.0.0.1:${localPort}`), 'the address');
      labels = flatten(menu.items).map((i) => i.label);
      assert(labels.includes('● reports-db — Connected'), `the connected line: ${labels.join(' | ')}`);
      assertEqual(flatten(menu.items).find((i) => i.label === `Copy 127.0.0.1:${localPort}`).id, `copy:127.0.0.1:${localPort}`, 'the copy item');
      assert(flatten(menu.items).some((i) => i.id === `stop:${id}`), 'Stop is offered');
      assertEqual(menu.title, ' 1', 'one connected session beside the icon');
      assertEqual(await echo(localPort, 'ping\n'), 'ping\n', 'the copied address reaches the destination');
      await page.screenshot({ path: join(tmpdir(), 'calderix-tunnels-menu.png') });

      // An id the menu does not have is refused; Stop from the menu stops it in the page too.
      assertEqual(await control(host, 'tray-choose', 'stop:nothing'), false, 'an unknown item');
      assertEqual(await control(host, 'tray-choose', `stop:${id}`), true, 'Stop is chosen');
      await detail.getByRole('button', { name: 'Start', exact: true }).waitFor({ timeout: 20_000 });
      menu = await menuWhere(host, (m) => flatten(m.items).some((i) => i.id === `start:${id}`), 'Start again');
      assert(!flatten(menu.items).some((i) => i.label.startsWith('Copy ')), 'the address is gone once stopped');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

world = await setUp().catch((e) => {
  console.log(`tunnels menu: no fake endpoint (${e.message})`);
  return null;
});
for (const t of tests) t.host = { env: world ? world.env : {} };
