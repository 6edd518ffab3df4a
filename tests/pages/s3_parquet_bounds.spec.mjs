// A Parquet preview of an object whose body never ends, against calderix-headless: a loopback
// S3 (AWS_ENDPOINT_URL_S3) answers every request with zeros without end. SIGTERM while the
// preview downloads ends the host within seconds and leaves no preview file behind.
import { existsSync, readdirSync, statSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import WebSocket from 'ws';
import { testProfile } from './aws_scope.mjs';
import { assert, until } from './harness.mjs';

/** A loopback server that sends zeros to every request until the client goes. */
async function endlessS3() {
  const state = { sent: 0, open: 0 };
  const chunk = Buffer.alloc(1 << 16);
  const server = http.createServer((req, res) => {
    state.open++;
    res.on('close', () => state.open--);
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    const pump = () => {
      for (let more = true; more && !res.destroyed; ) {
        more = res.write(chunk);
        state.sent += chunk.length;
      }
    };
    res.on('drain', pump);
    pump();
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  server.unref();
  state.url = `http://127.0.0.1:${server.address().port}`;
  return state;
}

function filesUnder(dir) {
  if (!existsSync(dir)) return 0;
  let n = 0;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    n += statSync(path).isDirectory() ? filesUnder(path) : 1;
  }
  return n;
}

const s3 = await endlessS3();
const profile = testProfile('AKIDEXAMPLE');
process.on('exit', () => profile.remove());

export const tests = [
  {
    name: 'Parquet preview: SIGTERM during a never-ending download ends the host within seconds',
    // No runtime folder: the preview files go under the host's own home, where the flow looks.
    host: { env: { ...profile.env, AWS_ENDPOINT_URL_S3: s3.url, XDG_RUNTIME_DIR: '' } },
    async run({ host }) {
      const url = new URL(host.url);
      const token = new URLSearchParams(url.hash.slice(1)).get('token');
      const socket = new WebSocket(`ws://${url.host}/bridge?token=${token}`, { headers: { Origin: url.origin } });
      socket.on('error', () => undefined);
      const replies = [];
      socket.on('message', (data) => replies.push(String(data)));
      await new Promise((resolve, reject) => (socket.once('open', resolve), socket.once('error', reject)));
      const args = { profile: 'test', bucket: 'b', key: 'endless.parquet', requestId: 'r1', limitBytes: 2 ** 50 };
      socket.send(JSON.stringify({ kind: 'call', id: 1, cmd: 'open_parquet_preview', args }));
      const before = s3.sent;
      await until(() => s3.sent > before + 32 * 2 ** 20, 'the download to begin', 30_000).catch((e) => {
        throw new Error(`${e.message}; the host said ${replies.join(' ') || 'nothing'}`);
      });

      const signalled = Date.now();
      process.kill(host.pid, 'SIGTERM');
      await Promise.race([host.exited, new Promise((r) => setTimeout(r, 10_000))]);
      const took = Date.now() - signalled;
      assert(took < 5_000, `the host ended ${took} ms after SIGTERM (it took 80 s before the fix)`);
      await until(() => s3.open === 0, 'the download to stop', 10_000);
      const previews = join(host.home, 'cache', 'dev.calderix.Calderix', 'tmp');
      assert(filesUnder(previews) === 0, `files left in ${previews}`);
      console.log(`     the host ended ${took} ms after SIGTERM, ${Math.round(s3.sent / 2 ** 20)} MiB sent`);
    },
  },
];
