// Shared pieces of the page flows: start calderix-headless on a fresh data folder, give each flow
// a fresh context of Debian's Chromium (driven through playwright-core), and tidy both up.
import { execFile, spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import WebSocket from 'ws';

export const CHROMIUM = process.env.CALDERIX_CHROMIUM || '/usr/bin/chromium';
// The flows drive Chromium's headless shell (Debian's chromium-headless-shell) where it is
// installed: the same engine without the full browser's window machinery, at about half the CPU a
// flow takes in the full browser on two cores. CALDERIX_CHROMIUM names another browser.
const HEADLESS_SHELL = '/usr/lib/chromium/chromium-headless-shell';
export const FLOW_CHROMIUM =
  process.env.CALDERIX_CHROMIUM ||
  (() => {
    try {
      accessSync(HEADLESS_SHELL, constants.X_OK);
      return HEADLESS_SHELL;
    } catch {
      return CHROMIUM;
    }
  })();
export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const URL_LINE = /(http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64})/;

// Every host a flow starts, so that whatever ends the run (a pass, a failure, a signal) ends them
// too. Each host leads its own process group, which takes anything it started with it; setpriv
// gives it a parent-death signal, so a runner killed outright does not leave it behind either.
const liveHosts = new Set();
const SETPRIV = '/usr/bin/setpriv';
const haveSetpriv = (() => {
  try {
    accessSync(SETPRIV, constants.X_OK);
    return true;
  } catch {
    return false;
  }
})();

function killGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    try {
      child.kill(signal);
    } catch {
      // already gone
    }
  }
}

/** Ends every host still running (synchronous, so it also works from an 'exit' handler). */
export function stopAllHosts() {
  for (const child of liveHosts) killGroup(child, 'SIGKILL');
  liveHosts.clear();
}

/** Hosts end with the runner, also when a signal or an uncaught failure ends it. */
export function endHostsWithTheRunner() {
  process.on('exit', stopAllHosts);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      stopAllHosts();
      process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 })[signal]);
    });
  }
}

/** The environment of a host whose folders are all below home, with env on top. */
export function hostEnvironment(home, env = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_STATE_HOME: join(home, 'state'),
    // A service a flow does not fake is refused on loopback at once, never looked up on the
    // machine's network: the frame's background reads stay quick and the same everywhere.
    AWS_ENDPOINT_URL: 'http://127.0.0.1:1',
    // Dates read the same on every machine: a 24-hour day-month-year format unless a flow sets
    // its own (an empty LC_ALL counts as unset).
    LC_ALL: '',
    LC_TIME: 'en_GB.UTF-8',
    ...env,
  };
}

/** Starts the headless host on its own folders and answers {url, home, stop}. */
export async function startHost(binary, { timeoutMs = 20_000, env = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'calderix-pages-'));
  const hostEnv = hostEnvironment(home, env);
  const [command, args] = haveSetpriv ? [SETPRIV, ['--pdeathsig', 'KILL', binary, '--serve']] : [binary, ['--serve']];
  const child = spawn(command, args, { env: hostEnv, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  liveHosts.add(child);
  child.on('exit', () => liveHosts.delete(child));
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((r) => child.once('exit', r));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      killGroup(child, 'SIGTERM');
      const t = setTimeout(() => killGroup(child, 'SIGKILL'), 5000);
      await exited;
      clearTimeout(t);
    }
    // Anything the host started and left in its group.
    killGroup(child, 'SIGKILL');
    liveHosts.delete(child);
    rmSync(home, { recursive: true, force: true });
  };
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no URL from ${binary} within ${timeoutMs} ms\n${stderr}`)), timeoutMs);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = URL_LINE.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${binary} exited with ${code}\n${stderr}`));
    });
  }).catch(async (error) => {
    await stop();
    throw error;
  });
  return {
    url,
    home,
    origin: new URL(url).origin,
    /** The host's process id, and a promise of its exit (for flows that signal it themselves). */
    pid: child.pid,
    exited,
    /** Runs one command with `--invoke` on the same data folder; answers the parsed JSON answer. */
    invoke(name, args = {}) {
      return new Promise((resolve, reject) => {
        execFile(binary, ['--invoke', name, JSON.stringify(args)], { env: hostEnv, timeout: 60_000, killSignal: 'SIGKILL' }, (error, stdout, stderr) => {
          if (error) reject(new Error(`${name}: ${stdout}${stderr}`));
          else {
            try {
              resolve(JSON.parse(stdout));
            } catch {
              resolve(stdout.trim());
            }
          }
        });
      });
    },
    /**
     * Runs several commands over one bridge connection, as the pages do (close it before a page
     * connects: the host keeps one page connection). Answers the answers in order; a refused call throws.
     */
    async invokeAll(calls) {
      const url = new URL(this.url);
      const token = new URLSearchParams(url.hash.slice(1)).get('token');
      const socket = new WebSocket(`ws://${url.host}/bridge?token=${token}`, { headers: { Origin: url.origin } });
      const pending = new Map();
      socket.on('message', (data) => {
        const frame = JSON.parse(String(data));
        if (frame.kind !== 'reply' || !pending.has(frame.id)) return;
        const { name, resolve, reject } = pending.get(frame.id);
        pending.delete(frame.id);
        if (frame.ok) resolve(frame.value);
        else reject(new Error(`${name}: ${JSON.stringify(frame.value)}`));
      });
      await new Promise((resolve, reject) => {
        socket.once('open', resolve);
        socket.once('error', reject);
      });
      socket.on('close', () => {
        for (const { name, reject } of pending.values()) reject(new Error(`${name}: the bridge connection closed`));
        pending.clear();
      });
      try {
        const answers = [];
        for (let id = 1; id <= calls.length; id++) {
          const [name, args = {}] = calls[id - 1];
          answers.push(
            await new Promise((resolve, reject) => {
              pending.set(id, { name, resolve, reject });
              socket.send(JSON.stringify({ kind: 'call', id, cmd: name, args }));
            }),
          );
        }
        return answers;
      } finally {
        socket.close();
        await new Promise((r) => (socket.readyState === WebSocket.CLOSED ? r() : socket.once('close', r)));
      }
    },
    stop,
  };
}

// One Chromium serves every flow of a runner; each flow gets a context of its own (its own
// storage, cookies and cache), which is as fresh as a new profile and costs a fraction of a launch.
let sharedBrowser = null;

async function launchedBrowser() {
  if (sharedBrowser) {
    const browser = await sharedBrowser.catch(() => null);
    if (browser?.isConnected()) return browser;
  }
  sharedBrowser = chromium.launch({ executablePath: FLOW_CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  return sharedBrowser;
}

/** Ends the shared browser (the runner calls it once, after the last flow). */
export async function closeBrowsers() {
  const pending = sharedBrowser;
  sharedBrowser = null;
  const browser = await pending?.catch(() => null);
  if (!browser) return;
  let timer;
  await Promise.race([browser.close().catch(() => {}), new Promise((r) => (timer = setTimeout(r, 15_000)))]);
  clearTimeout(timer);
}

/** A fresh browser context and its page; answers {context, page, close}. */
export async function openBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const browser = await launchedBrowser();
  const context = await browser.newContext({ viewport });
  // The endless animations (spinners, the loading shimmer, the live dot) redraw the page sixty
  // times a second in software; no flow looks at them, so they stand still. Nothing in the pages
  // waits on an animation's end. The blur behind an open dialog is drawn again in software for
  // every change under it (a long delete's count took half a core), and no flow looks at it
  // either; the screenshots for people to look at keep it.
  const unblurred = process.env.CALDERIX_SCREENSHOTS ? '' : ' *, *::before, *::after, ::backdrop { backdrop-filter: none !important; }';
  await context.addInitScript((more) => {
    const still = () => {
      const style = document.createElement('style');
      style.textContent = `*, *::before, *::after { animation-play-state: paused !important; animation-delay: 0s !important; }${more}`;
      document.documentElement.append(style);
    };
    if (document.documentElement) still();
    else document.addEventListener('DOMContentLoaded', still, { once: true });
  }, unblurred);
  const page = await context.newPage();
  return {
    context,
    page,
    async close() {
      // A wedged context does not hold up the next flow: the browser is dropped and the next
      // flow launches another (Playwright ends the old one when the runner exits).
      let timer;
      const late = new Promise((r) => {
        timer = setTimeout(() => r('late'), 15_000);
      });
      const outcome = await Promise.race([context.close().catch(() => {}), late]);
      clearTimeout(timer);
      if (outcome === 'late') {
        console.log("     the browser did not close the flow's context within 15 s; starting another");
        if (sharedBrowser) {
          const old = sharedBrowser;
          sharedBrowser = null;
          old.then((b) => b.close()).catch(() => {});
        }
      }
    },
  };
}

/**
 * Waits until `check()` holds, looking again every 20 ms (a poll, so it holds no core while the
 * host works); fails with `what` after `limitMs`. For outcomes outside the page, such as a file
 * the host writes.
 */
export async function until(check, what, limitMs = 15_000) {
  const deadline = Date.now() + limitMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`${what}: not within ${limitMs} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Thrown by a flow that cannot run here (a peer is missing): the runner counts it as skipped, with the reason. */
export class FlowSkipped extends Error {}

/**
 * Ends the flow as skipped, saying why; tools/test.sh lists the reason, and CI fails on a skip it does not allow.
 * The skip holds even where the flow catches what this throws and returns: the runner asks takeSkip().
 */
let skipAsked = null;
export function skipFlow(reason) {
  skipAsked ??= String(reason);
  throw new FlowSkipped(reason);
}

/** The reason of the first skipFlow since the last call, or null; the runner asks after each flow. */
export function takeSkip() {
  const reason = skipAsked;
  skipAsked = null;
  return reason;
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, message) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${message}: expected ${e}, got ${a}`);
}

/** The layout box of the first element a locator finds ({x, y, width, height}); fails when it has none. */
export async function box(locator, what) {
  const b = await locator.first().boundingBox();
  if (!b) throw new Error(`${what}: not laid out`);
  return b;
}

/**
 * The page's own zoom: the headless host leaves the display zoom to the page, which applies it
 * as CSS zoom on the root element, so boxes come in window pixels and lengths the page set in
 * CSS pixels are that many times larger.
 */
export async function pageZoom(page) {
  return page.evaluate(() => parseFloat(getComputedStyle(document.documentElement).zoom) || 1);
}

/** [r, g, b, a] of a computed CSS colour (rgb(), rgba(), or the color(srgb …) form color-mix gives). */
export function parseColour(css) {
  const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.e-]+))?\)$/.exec(css);
  if (srgb) return [+srgb[1] * 255, +srgb[2] * 255, +srgb[3] * 255, srgb[4] === undefined ? 1 : +srgb[4]];
  const v = (css.match(/[\d.]+/g) ?? []).map(Number);
  if (css === 'transparent' || v.length < 3) return [0, 0, 0, 0];
  return [v[0], v[1], v[2], v.length > 3 ? v[3] : 1];
}

/** `top` laid over the opaque colour `under`. */
export function over(top, under) {
  const a = top[3];
  return [top[0] * a + under[0] * (1 - a), top[1] * a + under[1] * (1 - a), top[2] * a + under[2] * (1 - a), 1];
}

/** The opaque colour of a stack of backgrounds, nearest first (as the page's `behind` lists them). */
export function flatten(layers) {
  let colour = [255, 255, 255, 1];
  for (const layer of [...layers].reverse()) colour = over(parseColour(layer), colour);
  return colour;
}

function luminance([r, g, b]) {
  const lin = (v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

/** The WCAG 2 contrast ratio of two opaque colours. */
export function contrastRatio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/**
 * The contrast ratio of an element's text colour against what is behind it: its own background
 * laid over its ancestors' (a translucent badge is read against the pane it sits on).
 */
export async function contrast(locator) {
  const [fg, layers] = await locator.evaluate((e) => {
    const out = [];
    for (let at = e; at; at = at.parentElement) {
      out.push(getComputedStyle(at).backgroundColor);
      if (/^rgb\(/.test(out[out.length - 1])) break;
    }
    return [getComputedStyle(e).color, out];
  });
  const bg = flatten(layers);
  return contrastRatio(over(parseColour(fg), bg), bg);
}

export function assertNear(actual, expected, message, tolerance = 1) {
  if (Math.abs(actual - expected) > tolerance) throw new Error(`${message}: expected ${expected} ± ${tolerance}, got ${actual}`);
}

/** The texts of the elements under the locator whose content is wider or taller than their box. */
export async function clippedTexts(locator) {
  return locator.evaluateAll((els) =>
    els.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1).map((e) => e.textContent),
  );
}

// axe-core, read once and evaluated in the page (through the debugging protocol, so the page's own
// script policy does not apply).
let axeSource = null;
// WCAG 2.0 and 2.1, levels A and AA; the accessibility walk adds WCAG 2.2 AA (target sizes).
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
export const AXE_TAGS_WCAG22 = [...AXE_TAGS, 'wcag22aa'];

/**
 * What axe-core finds against WCAG 2 A and AA in the page as it is now (or only below `include`, a
 * CSS selector; `tags` another set of axe's tags): [{id, impact, help, targets}] with at most five
 * targets each.
 */
export async function axeViolations(page, { include = null, tags = AXE_TAGS } = {}) {
  if (!axeSource) {
    const { createRequire } = await import('node:module');
    const { readFileSync } = await import('node:fs');
    axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  }
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return page.evaluate(
    async ([selector, tags]) => {
      const result = await window.axe.run(selector ? { include: [selector] } : document, {
        runOnly: { type: 'tag', values: tags },
        resultTypes: ['violations'],
      });
      return result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        targets: v.nodes.slice(0, 5).map((n) => `${n.target.join(' ')}${n.failureSummary ? ` (${n.failureSummary.split('\n').slice(1).join(' ').trim()})` : ''}`),
      }));
    },
    [include, tags],
  );
}

/** Fails on any critical or serious axe violation, naming where; answers the lesser ones. */
export async function assertAccessible(page, where, options = {}) {
  const found = await axeViolations(page, options);
  const grave = found.filter((v) => v.impact === 'critical' || v.impact === 'serious');
  if (grave.length) {
    throw new Error(`${where}: axe finds ${grave.map((v) => `\n  ${v.impact} ${v.id}: ${v.help}\n    ${v.targets.join('\n    ')}`).join('')}`);
  }
  return found;
}
