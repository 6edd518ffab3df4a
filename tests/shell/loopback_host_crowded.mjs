// calderix-headless --serve with few descriptors (ulimit -n 256) and a crowd of local
// connections that never finish a request (300, half of them part-way through their headers):
// the page connection made before the crowd still has every call it sends among the crowd
// answered, each while crowd connections still wait (the calls were not served by waiting the
// crowd out), the host stays under a tenth of a core while the crowd waits (utime and stime from
// /proc/<pid>/stat), and frames that are not calls get their error replies or close the connection.
// No answer is timed: on a loaded machine a slow answer is still an answer; only one that has not
// come within HANG_MS is taken as never coming.
//
//   node tests/shell/loopback_host_crowded.mjs build/src/calderix-headless [DESCRIPTORS]
// DESCRIPTORS (256 unless given) below what the waiting connections take runs the host out of
// descriptors, so its accepts fail while the crowd waits. Exits 77 (skipped) when the program
// is not built.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

import { hostEnvironment } from '../pages/harness.mjs';

const binary = process.argv[2];
if (!binary || !existsSync(binary)) {
  console.log(`skipped: calderix-headless is not built (${binary || 'no path given'})`);
  process.exit(77);
}

const DESCRIPTORS = Number(process.argv[3] || 256);
const CROWD = 300;
const HANG_MS = 60_000;
const CALLS_AMONG_CROWD = 5;
const CPU_WINDOW_MS = 3000;
const CPU_BOUND = 0.1; // of one core
const NOT_A_CALL = 'The call is not a valid message.';

const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
  if (!ok) failures.push(what);
};

const home = mkdtempSync(join(tmpdir(), 'calderix-crowded-'));
const env = hostEnvironment(home);
// The limit applies to the host alone: the shell sets it and becomes the host.
const host = spawn('bash', ['-c', `ulimit -n ${DESCRIPTORS} && exec "$0" --serve`, binary], {
  env,
  stdio: ['ignore', 'pipe', 'pipe'],
});
let stderr = '';
host.stderr.on('data', (d) => (stderr += d));
const crowd = [];
const finish = (code) => {
  for (const s of crowd) s.destroy();
  host.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
  if (code !== 0 && stderr) console.log(`host's error output:\n${stderr.slice(-2000)}`);
  process.exit(code);
};
const overall = setTimeout(() => {
  console.log('FAILED: the check did not finish within 170 s');
  finish(1);
}, 170_000);

const url = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('no URL from the host within 30 s')), 30_000);
  createInterface({ input: host.stdout }).on('line', (line) => {
    const m = /(http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64})/.exec(line);
    if (m) {
      clearTimeout(timer);
      resolve(new URL(m[1]));
    }
  });
  host.once('exit', (code) => reject(new Error(`the host exited with ${code}`)));
}).catch((error) => {
  console.log(`FAILED: ${error.message}`);
  finish(1);
});
const limit = readFileSync(`/proc/${host.pid}/limits`, 'utf8').split('\n').find((l) => l.startsWith('Max open files'));
check(limit?.split(/\s+/)[3] === String(DESCRIPTORS), `the host runs with ${DESCRIPTORS} descriptors (${limit?.trim()})`);

const token = url.hash.slice('#token='.length);
const page = new WebSocket(`ws://${url.host}/bridge?token=${token}`, { headers: { Origin: url.origin } });
await new Promise((resolve, reject) => {
  page.once('open', resolve);
  page.once('error', reject);
});
const replies = new Map();
const waiting = new Map();
page.on('message', (data) => {
  const frame = JSON.parse(String(data));
  if (frame.kind !== 'reply') return;
  const w = waiting.get(frame.id);
  if (w) {
    waiting.delete(frame.id);
    w(frame);
  } else replies.set(frame.id, frame);
});
const pageClosed = new Promise((r) => page.once('close', r));
// A frame's reply, or null when none came before the hang guard.
const reply = (id, frame, limitMs = HANG_MS) =>
  new Promise((resolve) => {
    const timer = setTimeout(() => {
      waiting.delete(id);
      resolve(null);
    }, limitMs);
    waiting.set(id, (f) => {
      clearTimeout(timer);
      resolve(f);
    });
    page.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
  });
// The crowd's connections the host has not closed, counted as each reply arrives.
let crowdOpen = 0;
const call = async (id, cmd, args = {}) => {
  const start = performance.now();
  const answer = await reply(id, { kind: 'call', id, cmd, args });
  return { answer, ms: Math.round(performance.now() - start), crowdOpen };
};

const before = await call(1, 'plugin:app|version');
check(before.answer?.ok === true, `a call answers before the crowd (${before.ms} ms)`);

// The crowd: every other connection sends the start of a request and stops.
await Promise.all(
  Array.from({ length: CROWD }, (_, i) =>
    new Promise((resolve) => {
      const s = net.connect({ host: '127.0.0.1', port: Number(url.port) }, () => {
        crowdOpen++;
        s.once('close', () => crowdOpen--);
        if (i % 2) s.write('GET / HTTP/1.1\r\nHost: 127');
        resolve();
      });
      s.on('error', resolve);
      crowd.push(s);
    }),
  ),
);
const held = readdirSync(`/proc/${host.pid}/fd`).length;
console.log(`${CROWD} connections made; the host holds ${held} descriptors`);

const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
const cpuSeconds = () => {
  // The fields after the command name, which is in parentheses and may hold spaces.
  const stat = readFileSync(`/proc/${host.pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks; // utime, stime
};
const cpu0 = cpuSeconds();
const wall0 = performance.now();
// Calls sent together among the crowd: every one answered, each while crowd connections still wait.
// The app's version always answers ok; the program command answers, ok or with its refusal.
const cmds = Array.from({ length: CALLS_AMONG_CROWD }, (_, i) => (i % 2 ? 'menu_bar_status' : 'plugin:app|version'));
const among = await Promise.all(cmds.map((cmd, i) => call(100 + i, cmd)));
const answered = among.filter((c, i) => c.answer !== null && (cmds[i] === 'menu_bar_status' || c.answer.ok === true)).length;
check(answered === CALLS_AMONG_CROWD, `${answered} of ${CALLS_AMONG_CROWD} calls among the crowd answered (${among.map((c) => `${c.ms} ms`).join(', ')})`);
const waitingAtReply = Math.min(...among.map((c) => c.crowdOpen));
check(waitingAtReply > 0, `each answer came while crowd connections still waited (at least ${waitingAtReply} open)`);
await new Promise((r) => setTimeout(r, Math.max(0, CPU_WINDOW_MS - (performance.now() - wall0))));
const share = (cpuSeconds() - cpu0) / ((performance.now() - wall0) / 1000);
check(share < CPU_BOUND, `the host used ${(share * 100).toFixed(1)} % of a core while the crowd waited (bound ${CPU_BOUND * 100} %)`);

// Frames that are not calls: answered by id where it can be read, else the connection closes.
const broken = [
  [11, JSON.stringify({ kind: 'call', id: 11, args: {} }), 'no cmd'],
  [12, JSON.stringify({ kind: 'call', id: 12, cmd: 7 }), 'cmd not text'],
  [13, JSON.stringify({ kind: 'nonsense', id: 13, cmd: 'plugin:app|version' }), 'not a call'],
];
for (const [id, frame, what] of broken) {
  const answer = await reply(id, frame);
  check(answer?.ok === false && answer?.value === NOT_A_CALL, `a frame with ${what} gets the error reply (${JSON.stringify(answer)})`);
}
const after = await call(4, 'plugin:app|version');
check(after.answer?.ok === true, 'the connection goes on after the error replies');
page.send('{"kind":"call","id":9007199254740993,"cmd":"plugin:app|version"}');
const closed = await Promise.race([pageClosed.then(() => true), new Promise((r) => setTimeout(() => r(false), 10_000))]);
check(closed, 'a frame whose id cannot be read closes the connection');
check(host.exitCode === null && host.signalCode === null, 'the host is still running');

clearTimeout(overall);
finish(failures.length ? 1 : 0);
