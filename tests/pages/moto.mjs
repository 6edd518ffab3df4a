// A private moto_server (an AWS emulator written apart from this program) for one page-flow file,
// on a free loopback port, seeded and read through boto3 by moto_s3.py. Null when moto_server is
// not installed or does not answer within twenty seconds; it stops when the process exits.
import { execFile, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './s3rver.mjs';

const here = dirname(fileURLToPath(import.meta.url));

const found = (name) =>
  new Promise((resolve) => execFile('sh', ['-c', `command -v ${name}`], (error, stdout) => resolve(error ? null : stdout.trim())));

/** Runs moto_s3.py with its arguments against the server; answers the JSON it printed. */
function script(url, args) {
  return new Promise((resolve, reject) => {
    execFile('python3', [join(here, 'moto_s3.py'), url, ...args], { timeout: 120_000, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`moto_s3.py ${args[0]}: ${stderr || error.message}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

export async function startMoto() {
  const bin = await found('moto_server');
  if (!bin) return null;
  const port = await freePort();
  const child = spawn(bin, ['-H', '127.0.0.1', '-p', String(port)], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  const stop = () => child.kill();
  process.on('exit', stop);
  for (let i = 0; i < 200; i++) {
    if (await fetch(`${url}/moto-api/`).then(() => true, () => false)) {
      return { url, stop, run: (...args) => script(url, args) };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  stop();
  return null;
}
