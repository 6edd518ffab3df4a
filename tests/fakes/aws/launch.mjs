// Starts the fake AWS endpoint (server.mjs) as a child process for script tests, such as the
// page flows: the Node side of tests/support/fake_aws.hpp.
//   const fake = await startFakeAws(['--settle-after', '2']);
//   fake.url; await fake.control('POST', '/reset'); await fake.requests(); fake.stop();
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// Every endpoint still running ends with this process, however it ends: one left behind would
// hold the test runner's output pipe open, and the runner would wait for it.
const live = new Set();
process.on('exit', () => {
  for (const child of live) child.kill('SIGKILL');
});

// The limit is generous: a page runner starts the endpoints of all its flows at once, which on a
// busy two-core machine can take many seconds.
export async function startFakeAws(options = [], { startLimitMs = 60_000 } = {}) {
  const child = spawn(process.execPath, [join(here, 'server.mjs'), '--port', '0', ...options], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  live.add(child);
  // Its standard error goes on to ours; the last of it says why one did not start.
  let said = '';
  child.stderr.on('data', (d) => {
    process.stderr.write(d);
    said = (said + d).slice(-4000);
  });
  const lastLines = () => {
    const lines = said.trimEnd().split('\n').slice(-20);
    return lines.join('') ? `; the last lines it printed:\n    ${lines.join('\n    ')}` : '; it printed nothing on its standard error';
  };
  child.once('exit', () => live.delete(child));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      // One that never said it listens is not left running.
      live.delete(child);
      child.kill('SIGKILL');
      reject(new Error(`the fake AWS endpoint (tests/fakes/aws/server.mjs) did not start within ${startLimitMs} ms${lastLines()}`));
    }, startLimitMs);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      // The output may still be coming in: wait for its end before saying what it was.
      const say = () => reject(new Error(`the fake AWS endpoint (tests/fakes/aws/server.mjs) exited (${code ?? signal})${lastLines()}`));
      if (child.stderr.readableEnded) say();
      else child.stderr.once('close', say);
    });
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^listening (\d+)$/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
  });
  const url = `http://127.0.0.1:${port}`;
  const control = async (method, path, body) => {
    const res = await fetch(`${url}/__control${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    return res.json();
  };
  return {
    url,
    control,
    requests: () => control('GET', '/requests'),
    reset: () => control('POST', '/reset'),
    // The next `count` calls of operation fail with an AWS error of that code.
    failNext: (operation, code, count = 1) =>
      control('POST', '/faults', { kind: 'error', operation, code, message: `Injected ${code}`, count }),
    stop: () => {
      live.delete(child);
      child.kill('SIGTERM');
    },
  };
}
