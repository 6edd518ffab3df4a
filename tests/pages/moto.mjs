// A private moto server (an AWS emulator written apart from this program) for one page-flow file
// or bench script: on a free loopback port, seeded in its own process (tests/pages/moto_serve.py)
// and stopped when this process exits. Null when moto is not installed or does not answer within
// thirty seconds.
import { execFile, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));

/** Runs moto_s3.py with its arguments against the server (boto3); answers the JSON it printed. */
function script(url, args) {
  return new Promise((resolve, reject) => {
    execFile('python3', [join(here, 'moto_s3.py'), url, ...args], { timeout: 120_000, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`moto_s3.py ${args[0]}: ${stderr || error.message}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

/** Whether moto is installed: the command the design names, and its Python package. */
export async function motoInstalled() {
  const run = promisify(execFile);
  const found = await run('sh', ['-c', 'command -v moto_server']).then(() => true, () => false);
  return found && run('python3', ['-c', 'import moto.server']).then(() => true, () => false);
}

/** Any keys are accepted; these are the ones the flows use. */
export const MOTO_KEYS = { keyId: 'testing', secret: 'testing' };

/**
 * Starts moto with folders of one-byte objects, each `{ bucket, prefix, count }`; with
 * `tree: true` the folder is moto_s3.py's layout in sub-folders (seeded in moto's own process,
 * without a request a key).
 */
export async function startMoto(folders = []) {
  if (!(await motoInstalled())) return null;
  const seeds = folders.map((f) => `${f.bucket}/${f.prefix}=${f.tree ? 'tree:' : ''}${f.count}`);
  // Port 0: moto binds one the system chooses and names it, so nothing can take it meanwhile.
  const child = spawn('python3', [join(here, 'moto_serve.py'), '0', ...seeds], { stdio: ['pipe', 'pipe', 'ignore'] });
  const stop = () => {
    child.stdin.end();
    child.kill();
  };
  process.on('exit', stop);
  const port = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(0), 30_000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^ready (\d+)$/.exec(line);
      if (m) (clearTimeout(timer), resolve(Number(m[1])));
    });
    child.once('exit', () => (clearTimeout(timer), resolve(0)));
  });
  if (!port) {
    stop();
    return null;
  }
  const url = `http://127.0.0.1:${port}`;
  return { url, stop, run: (...args) => script(url, args) };
}
