// The application log of a page flow's host: every flow ends by failing on any ERROR line.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

function logFiles(dir, out = []) {
  if (!existsSync(dir)) return out;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const st = statSync(path, { throwIfNoEntry: false });
    if (!st) continue;
    if (st.isDirectory()) logFiles(path, out);
    else if (/^calderix\.log(\.1)?$/.test(name)) out.push(path);
  }
  return out;
}

/** The ERROR lines of the host's application log (under its home folder). */
export function logErrors(host) {
  return logFiles(host.home).flatMap((file) => readFileSync(file, 'utf8').split('\n').filter((line) => /^\S+\s+ERROR\b/.test(line)));
}

/** The last lines of the host's application log, for a failed flow's report. */
export function logTail(host, lines = 40) {
  const all = logFiles(host.home).flatMap((file) => readFileSync(file, 'utf8').split('\n').filter(Boolean));
  return all.slice(-lines);
}

/** Fails when the host's application log holds an ERROR line. */
export function assertNoLogErrors(host) {
  const errors = logErrors(host);
  if (errors.length) throw new Error(`the application log has ERROR lines:\n${errors.join('\n')}`);
}
