#!/usr/bin/env node
// The page-flow runner's skip path, for real: tests/pages/run.mjs over the flows of
// tests/tools/page_runner_flows (one passes; one declares `skip:`, one calls skipFlow, one calls it
// and returns early), then tools/test_skips.py over the skip log it wrote. Every skip is printed,
// logged in one line and counted, never passed; in CI a skip the allow list does not name fails
// the run. Usage: page_runner_skips.mjs CALDERIX_HEADLESS. Exit 77 without Chromium.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');
const headless = process.argv[2] ?? '';
const work = mkdtempSync(join(tmpdir(), 'calderix-runner-skips-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

let failures = 0;
function check(what, ok, shown) {
  if (ok) return;
  failures++;
  console.log(`FAIL ${what}${shown === undefined ? '' : `:\n    ${String(shown).split('\n').join('\n    ')}`}`);
}

function run(command, args, env) {
  const r = spawnSync(command, args, { cwd: repo, encoding: 'utf8', env: { ...process.env, ...env } });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}

const FILE = 'runner.spec.mjs';
const skips = [
  ['declares a skip', 'the declared reason'],
  ['calls skipFlow', 'the peer is missing'],
  ['returns early', 'asked, then returned'],
];
const log = join(work, 'skips.tsv');
const runner = (filters) =>
  run('node', ['tests/pages/run.mjs', '--flows', join(here, 'page_runner_flows'), '--headless', headless, ...filters], {
    CI: 'true',
    CALDERIX_SKIP_LOG: log,
  });

const all = runner([]);
if (/^skipped: no Chromium/m.test(all.out)) {
  console.log(all.out.trim());
  process.exit(77);
}
check('the runner exits 0 with one flow passed', all.status === 0, `exit ${all.status}\n${all.out}`);
check('the count line', all.out.includes('1 passed, 0 failed, 3 skipped'), all.out);
check('the passing flow', all.out.includes(`ok   ${FILE} › passes`), all.out);
for (const [name, reason] of skips) {
  check(`the skip line of "${name}"`, all.out.includes(`skip ${FILE} › ${name}: ${reason}\n`), all.out);
  check(`"${name}" is not passed`, !all.out.includes(`ok   ${FILE} › ${name}`), all.out);
}
const logged = (() => {
  try {
    return readFileSync(log, 'utf8');
  } catch {
    return '';
  }
})();
const wanted = skips.map(([name, reason]) => `${FILE} › ${name}\t${reason}\n`).join('');
check('the skip log holds one line for each skip', logged === wanted, `got:\n${logged}\nwanted:\n${wanted}`);

// Only skipping flows: nothing ran, so the runner says so (CTest takes 77 for a skip).
const none = runner([`${FILE} › declares`, `${FILE} › calls`]);
check('a run of skips alone exits 77', none.status === 77, `exit ${none.status}\n${none.out}`);
check('a run of skips alone counts them', none.out.includes('0 passed, 0 failed, 2 skipped'), none.out);

// The skip report over the runner's own log.
const emptyAllow = join(work, 'allow-none.txt');
writeFileSync(emptyAllow, '# nothing allowed\n');
const namedAllow = join(work, 'allow-named.txt');
writeFileSync(namedAllow, `runner\\.spec\\.mjs › .* :: (the declared reason|the peer is missing|asked, then) :: this test's own flows\n`);
const twinless = join(work, 'allow-twinless.txt');
writeFileSync(twinless, `runner\\.spec\\.mjs › .* :: the declared reason\n`);
writeFileSync(log, wanted);
const report = (allow, ci) => run('python3', ['tools/test_skips.py', '--log', log, '--allow', allow], { CI: ci });

const refused = report(emptyAllow, 'true');
check('CI fails on skips the allow list does not name', refused.status === 1, `exit ${refused.status}\n${refused.out}`);
check('the CI count line', /^skipped: 3 tests, 3 not on the allow list \(.*\): CI fails the run$/m.test(refused.out), refused.out);
check('each reason is shown', skips.every(([, reason]) => refused.out.includes(`NOT ALLOWED): ${reason}: ${FILE} › `)), refused.out);

const allowed = report(namedAllow, 'true');
check('CI passes skips the allow list names', allowed.status === 0, `exit ${allowed.status}\n${allowed.out}`);
check('the allowed count line', /^skipped: 3 tests, all on the allow list/m.test(allowed.out), allowed.out);

// An allowed skip names the checks that cover its behaviour in CI; an entry without one is refused.
const noTwin = report(twinless, 'true');
check('an allow-list entry without its twin is refused', noTwin.status !== 0 && noTwin.out.includes('an entry is NAME :: REASON :: TWIN'), `exit ${noTwin.status}\n${noTwin.out}`);

const outside = report(emptyAllow, '');
check('outside CI a skip stays a skip', outside.status === 0, `exit ${outside.status}\n${outside.out}`);
check('the count line outside CI', /^skipped: 3 tests, 3 not on the allow list \([^)]*\)$/m.test(outside.out), outside.out);

console.log(failures ? `${failures} check(s) failed` : 'the runner counts, logs and reports every skip');
process.exit(failures ? 1 : 0);
