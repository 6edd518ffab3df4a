#!/usr/bin/env node
// Runs the page flows (tests/pages/*.spec.mjs) in headless Chromium.
// Each flow file exports `tests`: [{ name, fixture?, run({ page, host, fixture, context }) }]. A test
// runs against a fresh calderix-headless (own data folder), or with `fixture: true` against the
// page fixtures (single components, no host). Every test gets a fresh browser context.
// A flow that cannot run here is skipped, never passed: a test with `skip: 'reason'` is not run,
// and one that calls skipFlow(reason) (harness.mjs) ends there, and stays skipped if it catches that
// and returns. Each skip prints one line, and with CALDERIX_SKIP_LOG set (tools/test.sh) appends
// "name<TAB>reason" to that file. `--flows DIR` runs the flow files of another folder (the runner's
// own test, tests/tools/page_runner_skips.mjs, uses it).
// `--shard k/n` runs the k-th (1-based) of n groups of flow files, so CTest can run the flows as
// several entries, each under its own time limit. The groups are balanced by what each file took
// on a busy two-core machine (shard_costs.json; a file it does not name counts as its default), so
// that no entry is left running long after the others.
// After each file's flows it prints what the file took (`time FILE: N ms`), its import included.
// Exit 0: all passed; 1: a failure; 77: nothing could run (no host and no Chromium).
import { accessSync, appendFileSync, constants } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { assertNoLogErrors, logTail } from './applog.mjs';
import { shardCosts, shardOf, flowFiles } from './shards.mjs';
import { closeFixtures, fixtureServer } from './fixture.mjs';
import { closeBrowsers, endHostsWithTheRunner, FLOW_CHROMIUM, FlowSkipped, openBrowser, startHost, takeSkip } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
endHostsWithTheRunner();
// Every flow module may add its own exit handler for the fakes it starts.
process.setMaxListeners(100);
const argv = process.argv.slice(2);
let binary = process.env.CALDERIX_HEADLESS || '';
const filters = [];
let shard = null;
let flowDir = here;
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--headless') binary = argv[++i] ?? '';
  else if (argv[i] === '--flows') flowDir = resolve(argv[++i] ?? '.');
  else if (argv[i] === '--shard') {
    const m = /^(\d+)\/(\d+)$/.exec(argv[++i] ?? '');
    if (!m || +m[1] < 1 || +m[1] > +m[2]) {
      console.error('--shard takes k/n with 1 <= k <= n');
      process.exit(2);
    }
    shard = { index: +m[1] - 1, count: +m[2] };
  } else filters.push(argv[i]);
}

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

if (!executable(FLOW_CHROMIUM)) {
  console.log(`skipped: no Chromium at ${FLOW_CHROMIUM}`);
  process.exit(77);
}
const haveHost = Boolean(binary) && executable(binary);
if (!haveHost) console.log(`calderix-headless is not built (${binary || 'no path given'}): host flows are skipped`);
else binary = resolve(binary);

// A flow module starts its fakes when it is imported, which takes a second or two: a filter that
// names a flow file (`frame.spec.mjs › theme`) imports only the files it can match.
function mayMatch(file) {
  if (!filters.length) return true;
  return filters.some((f) => {
    const named = /([\w.-]*\.spec\.mjs)/.exec(f);
    return !named || file.endsWith(named[1]);
  });
}
const allSpecs = flowFiles(flowDir);
const specs = (shard ? shardOf(allSpecs, shard, shardCosts()) : allSpecs).filter(mayMatch);
const FLOW_LIMIT_MS = Number(process.env.CALDERIX_FLOW_LIMIT_MS || 240_000);
let failed = 0;
let passed = 0;
let skipped = 0;
function skip(name, reason) {
  skipped++;
  const why = String(reason).replace(/\s+/g, ' ').trim() || 'no reason given';
  console.log(`skip ${name}: ${why}`);
  // One line in one write: the runners of the other shards append to the same file.
  if (process.env.CALDERIX_SKIP_LOG) appendFileSync(process.env.CALDERIX_SKIP_LOG, `${name}\t${why}\n`);
}
for (const file of specs) {
  const fileStarted = Date.now();
  const { tests = [] } = await import(pathToFileURL(join(flowDir, file)).href);
  const loadedMs = Date.now() - fileStarted;
  let ran = 0;
  for (const test of tests) {
    const name = `${file} › ${test.name}`;
    if (filters.length && !filters.some((f) => name.includes(f))) continue;
    if (test.skip) {
      skip(name, test.skip);
      continue;
    }
    if (!test.fixture && !haveHost) {
      skip(name, `calderix-headless is not built (${binary || 'no path given'})`);
      continue;
    }
    const started = Date.now();
    ran++;
    let host = null;
    let browser = null;
    takeSkip();
    try {
      const fixture = test.fixture ? await fixtureServer() : null;
      if (!test.fixture) host = await startHost(binary, test.host ?? {});
      browser = await openBrowser(test.browser ?? {});
      // One flow that hangs fails alone, with its name, instead of taking the shard's whole limit.
      const limitMs = test.timeoutMs ?? FLOW_LIMIT_MS;
      let timer;
      const limit = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`the flow did not finish within ${limitMs} ms`)), limitMs);
      });
      try {
        await Promise.race([test.run({ page: browser.page, context: browser.context, host, fixture }), limit]);
      } finally {
        clearTimeout(timer);
      }
      // It asked to be skipped and caught the throw on its way out: still a skip, not a pass.
      const asked = takeSkip();
      if (asked !== null) {
        skip(name, asked);
        continue;
      }
      // A flow that provokes faults on purpose says which log lines it expects.
      if (host && !test.logErrorsExpected) assertNoLogErrors(host);
      passed++;
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      if (error instanceof FlowSkipped) {
        skip(name, error.message);
        continue;
      }
      failed++;
      console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split('\n').join('\n     ')}`);
      const tail = host ? logTail(host) : [];
      if (tail.length) console.log(`     the host's application log ends:\n       ${tail.join('\n       ')}`);
    } finally {
      await browser?.close();
      await host?.stop();
    }
  }
  // What the file took, its import (the fakes it starts) included: the figures shard_costs.json records.
  if (ran) console.log(`time ${file}: ${Date.now() - fileStarted} ms (${ran} flows; ${loadedMs} ms to load)`);
}
await closeFixtures();
await closeBrowsers();
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed ? 1 : passed ? 0 : 77);
