import { readdirSync, readlinkSync } from 'node:fs';
import net from 'node:net';

import { assert, assertEqual, until } from './harness.mjs';

// Local connections that never send a request (any process of the machine may open them)
// do not keep the page out: the host holds at most 64 of them and closes the longest-waiting
// to take a new one, so the page, whose connections come after the whole crowd, loads, and its
// bridge connects and is answered.
const HELD_AT_MOST = 64;

// The sockets the host has open: its listener, and every connection it has taken in.
function hostSockets(pid) {
  let count = 0;
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      if (readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:')) count++;
    } catch {
      // Closed while we looked.
    }
  }
  return count;
}

const crowded = (count) => ({
  name: `the page loads and its bridge answers past ${count} idle local connections`,
  async run({ page, host }) {
    const { hostname, port } = new URL(host.url);
    const before = hostSockets(host.pid);
    let closedByHost = 0;
    const idle = await Promise.all(
      Array.from({ length: count }, () =>
        new Promise((resolve) => {
          const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve(socket));
          socket.on('error', () => resolve(socket));
          socket.on('close', () => {
            closedByHost++;
            resolve(socket);
          });
        }),
      ),
    );
    try {
      // The host has taken in the whole crowd when each of its connections is either held or
      // was closed by it; only then does the page connect, so its connections are the newest.
      const held = () => hostSockets(host.pid) - before;
      await until(() => held() + closedByHost >= count, `the host takes in ${count} connections`, 60_000);
      const holding = held();
      assert(holding <= HELD_AT_MOST, `the host holds ${holding} idle connections, at most ${HELD_AT_MOST}`);
      assert(closedByHost >= count - HELD_AT_MOST, `the host closed ${closedByHost} of ${count} idle connections`);

      await page.goto(host.url);
      await page.getByRole('dialog', { name: 'Welcome to Calderix' }).waitFor();
      assertEqual(await page.evaluate(() => window.__CALDERIX__?.transport), 'ws', 'the page talks over its bridge');
      await page.getByRole('button', { name: 'Close dialog' }).click();
      // The profile picker's title comes from list_aws_profiles, a call over the bridge.
      const title = await page.getByRole('combobox', { name: 'AWS profile' }).getAttribute('title');
      assertEqual(/^No profiles found in /.test(title ?? ''), true, `the bridge answered (${title})`);
      // The page's connections made room by closing the crowd's longest-waiting ones (the host
      // closed them as it took the page's connection in, before it answered the page).
      assert(closedByHost > count - HELD_AT_MOST, `the page's connections closed none of the crowd (${closedByHost} closed)`);
    } finally {
      for (const s of idle) s.destroy();
    }
  },
});

export const tests = [crowded(64), crowded(1000)];
