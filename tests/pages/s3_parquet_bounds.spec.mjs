// A Parquet preview of an object whose body never ends, against calderix-headless: a loopback
// S3 (AWS_ENDPOINT_URL_S3) answers every request with zeros without end. SIGTERM while the
// preview downloads ends the host through its own shutdown (exit status 0), the download stopping
// there: S3 sends no more than what the sockets' buffers and one read hold after the signal,
// where a host that went on reading took in gigabytes before it ended. Nothing is timed, so a
// loaded machine cannot fail it; and no preview file is left behind.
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

// What S3 may still send after the signal: the kernel's and Node's buffers and the reads in
// flight, some megabytes. A download that goes on moves hundreds of megabytes a second.
const AFTER_SIGNAL_BYTES = 64 * 2 ** 20;
// Only a guard against a host that never ends: no bound on how quickly it does.
const HANG_MS = 90_000;

export const tests = [
  {
    name: 'Parquet preview: SIGTERM during a never-ending download ends the host and the download',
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
      const sentAtSignal = s3.sent;
      process.kill(host.pid, 'SIGTERM');
      const status = await Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), HANG_MS))]);
      const took = Date.now() - signalled;
      const after = s3.sent - sentAtSignal;
      assert(status === 0, `the host's exit after SIGTERM: ${status} (0: it ended through its own shutdown)`);
      assert(after <= AFTER_SIGNAL_BYTES, `the download went on after SIGTERM: ${Math.round(after / 2 ** 20)} MiB more sent before the host ended`);
      await until(() => s3.open === 0, 'the download to stop', HANG_MS);
      const previews = join(host.home, 'cache', 'dev.calderix.Calderix', 'tmp');
      assert(filesUnder(previews) === 0, `files left in ${previews}`);
      console.log(`     the host ended ${took} ms after SIGTERM, ${Math.round(s3.sent / 2 ** 20)} MiB sent, ${(after / 2 ** 20).toFixed(1)} MiB after the signal`);
    },
  },
];
