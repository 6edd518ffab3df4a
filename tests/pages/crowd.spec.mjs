import net from 'node:net';

import { assertEqual } from './harness.mjs';

// Local connections that never send a request (any process of the machine may open them)
// do not keep the page out: it loads, and its bridge connects and is answered.
const crowded = (count) => ({
  name: `the page loads and its bridge answers past ${count} idle local connections`,
  async run({ page, host }) {
    const { hostname, port } = new URL(host.url);
    const idle = await Promise.all(
      Array.from({ length: count }, () =>
        new Promise((resolve) => {
          const socket = net.connect({ host: hostname, port: Number(port) }, () => resolve(socket));
          // The host closes the longest-waiting ones as more arrive.
          socket.on('error', () => resolve(socket));
          socket.on('close', () => resolve(socket));
        }),
      ),
    );
    try {
      await page.goto(host.url);
      await page.getByRole('dialog', { name: 'Welcome to Calderix' }).waitFor();
      assertEqual(await page.evaluate(() => window.__CALDERIX__?.transport), 'ws', 'the page talks over its bridge');
      await page.getByRole('button', { name: 'Close dialog' }).click();
      // The profile picker's title comes from list_aws_profiles, a call over the bridge.
      const title = await page.getByRole('combobox', { name: 'AWS profile' }).getAttribute('title');
      assertEqual(/^No profiles found in /.test(title ?? ''), true, `the bridge answered (${title})`);
    } finally {
      for (const s of idle) s.destroy();
    }
  },
});

export const tests = [crowded(64), crowded(1000)];
