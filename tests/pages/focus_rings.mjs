// The focus-ring sweep the focus flows share (focus_rings*.spec.mjs): from the start of a place
// (the workspace area, a dialog, the frame), Tab goes through its stops, at most LIMIT of them,
// until the focus leaves the place or comes back to a stop it has been on. Each stop is drawn as
// the browser draws it focused, then again once the next Tab has taken the focus away, and the
// two are compared on the element and the two elements above it (with their ::before and ::after):
// outline, box-shadow, border and background. A stop has a ring when one of them, in focus, puts a
// mark there that stands out at RING_RATIO (WCAG's 3:1 for what shows a state) both from what was
// drawn there before and from the colour next to it; a faint ring that is there but hard to see
// counts as none. Every stop without one is gathered, with its role, name and classes, so that one
// run names them all.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadedState, switchTheme, THEME_KEY, WORKSPACES } from './accessibility_walk.mjs';
import { awsProfiles } from './aws_scope.mjs';
import { EXAMPLE_KEY } from './logs_steps.mjs';
import { contrastRatio, flatten, over, parseColour } from './harness.mjs';
import { EXAMPLE } from './keyboard_world.mjs';

/** The most Tab stops looked at in one place. */
export const LIMIT = 60;
/** The least contrast a focus mark needs against its neighbours (WCAG 1.4.11). */
export const RING_RATIO = 3;

// ---- What the page draws: run inside the page (page.evaluate sends the function's source).

/**
 * One Tab's worth in the page: the stop that had the focus before is drawn again, now blurred;
 * then the element that has it now is looked at. Answers {blurred, stop, end}: `end` says why the
 * sweep is over (the focus left the place, came back, or reached the limit), `stop` describes the
 * new stop and how it is drawn focused.
 */
async function tabStep([scopeSelector, leaveAt, limit]) {
  // A code editor marks its focus (.cm-focused) in a task after the focus moves: the step looks
  // once every editor shows its focus as it is, a frame at a time.
  const settled = () => [...document.querySelectorAll('.cm-editor')].every((e) => e.classList.contains('cm-focused') === (document.activeElement === e.querySelector('.cm-content')));
  for (let frames = 0; frames < 30 && !settled(); frames++) await new Promise((r) => requestAnimationFrame(r));
  const LEVELS = 3;
  const PSEUDOS = ['', '::before', '::after'];
  const NONE = { drawn: false };
  const state = (window.__focusRings ??= { stops: [] });
  /** The colour behind an element: its background over its ancestors', down to an opaque one. */
  const behind = (el) => {
    const layers = [];
    for (let at = el; at; at = at.parentElement) {
      const bg = getComputedStyle(at).backgroundColor;
      layers.push(bg);
      if (/^rgb\(/.test(bg)) break;
    }
    return layers;
  };
  const draw = (el, pseudo) => {
    // Inside an SVG drawing, WebKitGTK (the desktop window's engine) paints none of a box's
    // outline, shadow, border or background, nor a pseudo-element: what marks a focused element
    // there is a shape of its own, stroked in a colour it shows only then.
    if (el instanceof SVGElement && el.ownerSVGElement) {
      if (pseudo) return NONE;
      const strokes = [...el.children].filter((c) => c instanceof SVGGeometryElement).map((c) => {
        const cs = getComputedStyle(c);
        const shown = cs.display !== 'none' && cs.visibility !== 'hidden' && cs.stroke !== 'none' && (parseFloat(cs.strokeWidth) || 0) >= 1;
        return shown ? [cs.stroke, parseFloat(cs.strokeWidth)] : null;
      });
      const none = ['none', 0, 'rgba(0, 0, 0, 0)'];
      return { drawn: true, outline: ['none', 0, '', 0], shadow: 'none', border: [none, none, none, none], background: 'rgba(0, 0, 0, 0)', strokes, inside: behind(el), outside: behind(el) };
    }
    const cs = getComputedStyle(el, pseudo || null);
    if (pseudo && (cs.content === 'none' || cs.content === 'normal')) return NONE;
    if (cs.display === 'none' || cs.visibility === 'hidden') return NONE;
    const sides = ['Top', 'Right', 'Bottom', 'Left'].map((s) => [cs[`border${s}Style`], parseFloat(cs[`border${s}Width`]) || 0, cs[`border${s}Color`]]);
    // A pseudo-element lies over its element: both its sides are its element's background.
    const inside = pseudo ? [cs.backgroundColor, ...behind(el)] : behind(el);
    const outside = pseudo ? behind(el) : el.parentElement ? behind(el.parentElement) : ['rgb(255, 255, 255)'];
    return {
      drawn: true,
      outline: [cs.outlineStyle, parseFloat(cs.outlineWidth) || 0, cs.outlineColor, parseFloat(cs.outlineOffset) || 0],
      shadow: cs.boxShadow,
      border: sides,
      background: cs.backgroundColor,
      inside,
      outside,
    };
  };
  const snap = (el) => {
    const levels = [];
    for (let at = el, i = 0; at && at !== document.documentElement && i < LEVELS; at = at.parentElement, i++) {
      levels.push(Object.fromEntries(PSEUDOS.map((p) => [p || 'self', draw(at, p)])));
    }
    return levels;
  };
  const accessibleName = (el) => {
    const by = el.getAttribute('aria-labelledby');
    const label = el.getAttribute('aria-label') || (by && by.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' ')) || (el.labels?.[0]?.textContent) || el.getAttribute('title') || el.getAttribute('placeholder') || el.textContent || '';
    return label.replace(/\s+/g, ' ').trim().slice(0, 48);
  };
  const IMPLICIT = { BUTTON: 'button', A: 'link', SELECT: 'combobox', TEXTAREA: 'textbox', SUMMARY: 'button' };
  const role = (el) => el.getAttribute('role') || (el.tagName === 'INPUT' ? ({ checkbox: 'checkbox', radio: 'radio', range: 'slider', search: 'searchbox' })[el.type] ?? 'textbox' : IMPLICIT[el.tagName]) || (el.isContentEditable ? 'textbox' : el.tagName.toLowerCase());

  const previous = state.stops.at(-1);
  const blurred = previous && !previous.looked ? ((previous.looked = true), previous.el.isConnected ? snap(previous.el) : null) : undefined;
  let el = document.activeElement;
  while (el?.shadowRoot?.activeElement) el = el.shadowRoot.activeElement;
  const scope = document.querySelector(scopeSelector);
  let end = null;
  if (!el || el === document.body || el === document.documentElement) end = 'the focus left the page';
  else if (!scope || !scope.contains(el) || el === scope || (leaveAt && el.closest(leaveAt))) end = 'the focus left the place';
  else if (state.stops.some((s) => s.el === el)) end = 'the focus came back to a stop';
  else if (state.stops.length >= limit) end = `${limit} stops`;
  if (end) return { blurred, end };
  state.stops.push({ el, looked: false });
  const classes = typeof el.className === 'string' ? el.className.trim().split(/\s+/).filter(Boolean).slice(0, 3).join('.') : '';
  return {
    blurred,
    stop: { role: role(el), name: accessibleName(el), tag: el.tagName.toLowerCase(), classes, focused: snap(el) },
  };
}

// ---- Judging what was drawn (in the runner).


/** The shadows of a computed box-shadow: [{colour, x, y, blur, spread, inset, text}]. */
function parseShadows(css) {
  if (!css || css === 'none') return [];
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < css.length; i++) {
    if (css[i] === '(') depth++;
    else if (css[i] === ')') depth--;
    else if (css[i] === ',' && depth === 0) {
      parts.push(css.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(css.slice(start).trim());
  return parts.map((text) => {
    const colour = /(rgba?\([^)]*\)|color\([^)]*\))/.exec(text)?.[1] ?? 'rgb(0, 0, 0)';
    const [x = 0, y = 0, blur = 0, spread = 0] = (text.replace(colour, '').match(/-?[\d.]+px/g) ?? []).map(parseFloat);
    return { colour, x, y, blur, spread, inset: /\binset\b/.test(text), text };
  });
}

const NOTHING = { drawn: false };
const lines = (style, width) => width >= 1 && style !== 'none' && style !== 'hidden';

/**
 * The marks focus puts on one box (the element or one above it, or a pseudo-element of one):
 * [{what, ratio}], `ratio` the least of the mark's contrast with what was drawn there blurred and
 * with the colour beside it.
 */
function focusMarks(focused, blurred = NOTHING) {
  if (!focused?.drawn) return [];
  const b = blurred?.drawn ? blurred : null;
  const inside = flatten(focused.inside);
  const outside = flatten(focused.outside);
  const marks = [];
  const mark = (what, colour, before, beside) => {
    const c = over(parseColour(colour), beside);
    marks.push({ what, ratio: Math.min(contrastRatio(c, before), contrastRatio(c, beside)) });
  };

  const [style, width, colour, offset] = focused.outline;
  const same = b && JSON.stringify(b.outline) === JSON.stringify(focused.outline);
  if (lines(style, width) && !same) {
    const beside = offset < 0 ? inside : outside;
    const before = b && lines(b.outline[0], b.outline[1]) ? over(parseColour(b.outline[2]), beside) : beside;
    mark(`outline ${width}px ${colour}`, colour, before, beside);
  }

  const had = new Set(parseShadows(b?.shadow).map((s) => s.text));
  for (const s of parseShadows(focused.shadow)) {
    if (had.has(s.text) || (s.spread < 1 && Math.abs(s.x) < 1 && Math.abs(s.y) < 1)) continue;
    const beside = s.inset ? inside : outside;
    mark(`box-shadow ${s.text}`, s.colour, beside, beside);
  }

  focused.border.forEach(([bStyle, bWidth, bColour], i) => {
    if (!lines(bStyle, bWidth)) return;
    const was = b?.border[i];
    if (was && lines(was[0], was[1]) && was[2] === bColour) return;
    const before = was && lines(was[0], was[1]) ? over(parseColour(was[2]), inside) : inside;
    mark(`border-${['top', 'right', 'bottom', 'left'][i]} ${bWidth}px ${bColour}`, bColour, before, outside);
  });

  (focused.strokes ?? []).forEach((stroke, i) => {
    const was = b?.strokes?.[i];
    if (!stroke || (was && was[0] === stroke[0])) return;
    mark(`stroke ${stroke[1]}px ${stroke[0]}`, stroke[0], was ? over(parseColour(was[0]), outside) : outside, outside);
  });

  if (focused.background !== (b?.background ?? 'rgba(0, 0, 0, 0)')) {
    const before = b ? over(parseColour(b.background), outside) : outside;
    mark(`background ${focused.background}`, focused.background, before, outside);
  }
  return marks;
}

/**
 * Whether a stop shows a ring: the best mark focus puts on it or on the two boxes above it.
 * Answers {ok, best} (`best` the strongest mark, or null when focus draws nothing different).
 */
export function judgeStop(focused, blurred) {
  let best = null;
  focused.forEach((level, i) => {
    for (const [part, drawn] of Object.entries(level)) {
      for (const m of focusMarks(drawn, blurred?.[i]?.[part])) {
        const where = `${i === 0 ? 'itself' : i === 1 ? 'its parent' : 'two up'}${part === 'self' ? '' : part}`;
        if (!best || m.ratio > best.ratio) best = { ...m, where };
      }
    }
  });
  return { ok: !!best && best.ratio >= RING_RATIO, best };
}

/** A stop as a report names it: role, name, tag and classes. */
const stopName = (s) => `${s.role} "${s.name}" (${s.tag}${s.classes ? `.${s.classes}` : ''})`;

// ---- The sweep.

/**
 * Tabs through the place under `scope` (a CSS selector) from `start` (an element focused first,
 * by default the place itself), ending where the focus leaves it or enters `leaveAt` (a selector
 * of a part left to another sweep): answers the stops, each {role, name, tag, classes, focused,
 * blurred}, and why the sweep ended.
 */
export async function tabStops(page, scope, { start = scope, leaveAt = null, limit = LIMIT } = {}) {
  await page.evaluate((sel) => {
    window.__focusRings = { stops: [] };
    const el = document.querySelector(sel);
    if (!el) throw new Error(`nothing to start the sweep from at ${sel}`);
    // The place itself takes the focus for a moment (tabindex -1 keeps it out of the Tab order),
    // so the first Tab lands on its first stop.
    if (el.getAttribute('tabindex') === null) {
      el.setAttribute('tabindex', '-1');
      el.addEventListener('blur', () => el.removeAttribute('tabindex'), { once: true });
    }
    el.focus({ preventScroll: true });
  }, start);
  const stops = [];
  for (;;) {
    await page.keyboard.press('Tab');
    const { blurred, stop, end } = await page.evaluate(tabStep, [scope, leaveAt, limit]);
    if (stops.length && blurred !== undefined) stops.at(-1).blurred = blurred;
    if (end) return { stops, end };
    stops.push(stop);
  }
}

/**
 * A recorder of stops without a ring over a walk: `sweep(where, scope, options)` tabs through
 * the place in the page's theme; `finish()` fails naming every stop without a ring, each once
 * with the places it was found in. `log` gets one line a place, and with `verbose` one a stop.
 */
export function ringSweeps(page, { log = () => {}, verbose = false } = {}) {
  const missing = new Map();
  const counts = { stops: 0, uncompared: 0 };
  return {
    counts,
    async sweep(where, scope, options = {}) {
      const theme = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
      const { stops, end } = await tabStops(page, scope, options);
      if (!stops.length) throw new Error(`${where}: no Tab stop found (${end})`);
      let bad = 0;
      for (const s of stops) {
        counts.stops++;
        // Drawn anew once it lost the focus, it has no blurred self to compare with.
        if (!s.blurred) {
          counts.uncompared++;
          continue;
        }
        const { ok, best } = judgeStop(s.focused, s.blurred);
        if (verbose) log(`  ${ok ? 'ring' : 'NONE'} ${stopName(s)}: ${best ? `${best.ratio.toFixed(2)}:1 ${best.what} on ${best.where}` : 'nothing'}`);
        if (ok) continue;
        bad++;
        const key = `${theme}: ${stopName(s)}`;
        if (!missing.has(key)) missing.set(key, { best, places: new Set() });
        missing.get(key).places.add(where);
      }
      log(`${theme} ${where}: ${stops.length} stops (${end}), ${bad} without a ring`);
    },
    missing() {
      return [...missing].map(([key, { best, places }]) => `${key}: ${best ? `best ${best.ratio.toFixed(2)}:1, ${best.what} on ${best.where}` : 'nothing drawn differently'}; in ${[...places].join(', ')}`);
    },
    finish() {
      const found = this.missing();
      if (found.length) throw new Error(`${found.length} Tab stops show no focus ring of ${RING_RATIO}:1:\n    ${found.join('\n    ')}`);
    },
  };
}

/**
 * A recorder over several themes: `check(where, scope, options)` sweeps the place in each of
 * `themes` in turn, the page put in each in place (as a theme chosen in another window reaches
 * it); `finish()` prints what was looked at and fails as ringSweeps' does.
 * CALDERIX_FOCUS_RINGS_VERBOSE prints every place and every stop with its best mark.
 */
export function inThemes(page, themes) {
  const verbose = !!process.env.CALDERIX_FOCUS_RINGS_VERBOSE;
  const rings = ringSweeps(page, { log: verbose ? (line) => console.log(`     ${line}`) : undefined, verbose });
  let current = themes[0];
  return {
    async check(where, scope, options) {
      // Back and forth through the themes, so that each place costs one switch fewer.
      const order = themes[0] === current ? themes : [...themes].reverse();
      for (const theme of order) {
        if (theme !== current) await switchTheme(page, theme);
        current = theme;
        // The pointer rests where no stop is: a stop under it would look the same blurred.
        await page.mouse.move(0, page.viewportSize().height - 1);
        await rings.sweep(where, scope, options);
      }
    },
    finish() {
      console.log(`     ${rings.counts.stops} stops looked at in ${themes.join(', ')} (${rings.counts.uncompared} drawn anew when blurred)`);
      rings.finish();
    },
  };
}

// ---- The places a walk goes through.

/** Shows workspace `id` (a click on the rail's button of the workspace in view would fold its list). */
async function showService(page, id) {
  const shown = await page.locator(`[data-workspace="${id}"]`).first().isVisible().catch(() => false);
  if (!shown) await page.locator(`.rail [data-service="${id}"]`).click();
  await page.locator(`[data-workspace="${id}"]`).first().waitFor();
}

/** Puts a dialog away with Escape and waits until it is gone. */
async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

/**
 * The places of the walk over the fake AWS endpoint's world, in order; each `go` brings it on
 * screen from the place before and `leave` (if any) puts it away again. Every workspace's list
 * and the resource the accessibility walk opens in it, then an ECS service's tasks, the two
 * dialogs with a code editor, Settings and the network panel.
 */
export const PLACES = [
  { where: 'the title bar and rail', scope: '.app', options: { start: 'body', leaveAt: '#workspace' }, go: async () => {} },
  ...WORKSPACES.flatMap(({ id, loaded, open }) => [
    {
      where: `the ${id} workspace`,
      scope: '#workspace',
      async go(page) {
        await showService(page, id);
        await loadedState(page, id, loaded, `the ${id} workspace`);
      },
    },
    ...(open
      ? [
          {
            where: `${id} › ${open.row}`,
            scope: '#workspace',
            async go(page) {
              const ws = page.locator(`[data-workspace="${id}"]`);
              await ws.locator(open.row).first().click();
              await ws.locator(open.shows).first().waitFor({ timeout: 15_000 });
              await loadedState(page, id, open.shows, `the resource opened in ${id}`);
            },
          },
        ]
      : []),
  ]),
  {
    where: 'ECS › service › Tasks',
    scope: '#workspace',
    async go(page) {
      await showService(page, 'ecs');
      const ecs = page.locator('[data-workspace="ecs"]');
      await ecs.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      await ecs.locator('.ecs__main').getByRole('tab', { name: /^Tasks/ }).click();
      await ecs.locator('.ecs__task-row').first().waitFor();
    },
  },
  {
    where: 'Lambda › Invoke',
    scope: '[role="dialog"]',
    async go(page) {
      await showService(page, 'lambda');
      const lambda = page.locator('[data-workspace="lambda"]');
      await lambda.locator('[data-function="orders-api"]').click();
      await lambda.getByRole('button', { name: 'Invoke', exact: true }).click();
      await page.getByRole('dialog', { name: 'Invoke orders-api' }).locator('.cm-editor.cm-focused').waitFor();
    },
    leave: closeDialog,
  },
  {
    where: 'Step Functions › Start execution',
    scope: '[role="dialog"]',
    async go(page) {
      await showService(page, 'sfn');
      const sfn = page.locator('[data-workspace="sfn"]');
      await sfn.locator('[data-machine="Orders"]').click();
      await sfn.getByRole('button', { name: 'Start execution' }).first().click();
      await page.getByRole('dialog', { name: 'Start Orders' }).waitFor();
    },
    leave: closeDialog,
  },
  {
    where: 'Settings',
    scope: '#workspace',
    async go(page) {
      await page.locator('.rail').getByRole('button', { name: 'Settings', exact: true }).click();
      await page.getByRole('heading', { name: 'Settings' }).first().waitFor();
    },
    async leave(page) {
      await page.locator('.rail').getByRole('button', { name: 'Settings', exact: true }).click();
    },
  },
  {
    where: 'the network panel',
    scope: '.network-panel',
    async go(page) {
      await page.locator('.rail').getByRole('button', { name: 'Network requests' }).click();
      await page.locator('.network-panel').first().waitFor();
    },
    async leave(page) {
      await page.locator('.rail').getByRole('button', { name: 'Network requests' }).click();
    },
  },
];

/**
 * A flow that walks `places` in `themes` on the fake AWS endpoint's world (`world`, from
 * keyboardWorld: its fake and envFor), at 1366x768.
 */
export function placesFlow(name, world, themes, places, options = {}) {
  return {
    name,
    host: { env: world.envFor(EXAMPLE) },
    browser: { viewport: { width: 1366, height: 768 } },
    timeoutMs: 180_000,
    async run({ page, host }) {
      if (!world.fake) throw new Error('the fake AWS endpoint did not start');
      await world.fake.reset();
      await walkPlaces(page, host, themes, places, options);
    },
  };
}

/**
 * The walk over `places` (of PLACES, in its order) on a fresh page of `host`, each place swept in
 * every one of `themes`; with `welcome` the first run's welcome dialog is swept first. Fails
 * naming every stop without a ring, and on any error of the page.
 */
export async function walkPlaces(page, host, themes, places, { welcome = false } = {}) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const { check, finish } = inThemes(page, themes);
  // Without the welcome dialog the page opens as on a later run: the rail's choice already made.
  await page.addInitScript(([key, theme, later]) => {
    if (sessionStorage.getItem('calderix.flow.seeded')) return;
    sessionStorage.setItem('calderix.flow.seeded', '1');
    localStorage.setItem(key, theme);
    localStorage.setItem('calderix_last_aws_profile', 'test');
    if (later) localStorage.setItem('calderix.rail.hidden.v1', '[]');
  }, [THEME_KEY, themes[0], !welcome]);
  await page.goto(host.url);
  if (welcome) {
    const dialog = page.getByRole('dialog', { name: 'Welcome to Calderix' });
    await dialog.waitFor();
    await check('the welcome dialog', '[role="dialog"]');
    await dialog.getByRole('button', { name: 'Continue' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  await page.locator('[data-workspace]').first().waitFor();
  for (const place of places) {
    await place.go(page);
    await check(place.where, place.scope, place.options);
    await place.leave?.(page);
  }
  finish();
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
}

// ---- The PostgreSQL console on the local test server (tools/services.d/postgres.sh).

const pg = { port: process.env.CALDERIX_PG_PORT, ca: process.env.CALDERIX_PG_CA, database: process.env.CALDERIX_PG_DATABASE };
const PG_TARGET = 'test|eu-central-1|calderix-test';

/**
 * The host's environment for the console: the fake's eu-central-1 cluster has the test server's
 * certificate name as its writer endpoint, the IAM token comes from a stand-in `aws` on PATH.
 * Null when the server is not running.
 */
export function postgresEnv(fakeUrl) {
  if (!pg.port || !fakeUrl) return null;
  const profile = awsProfiles({ test: { region: 'eu-central-1', key: EXAMPLE_KEY[0] } }, EXAMPLE_KEY[1]);
  const bin = mkdtempSync(join(tmpdir(), 'calderix-focus-pg-'));
  writeFileSync(join(bin, 'aws'), `#!/bin/sh\nprintf '%s\\n' "$CALDERIX_PG_PASSWORD"\n`);
  chmodSync(join(bin, 'aws'), 0o755);
  process.on('exit', () => {
    profile.remove();
    rmSync(bin, { recursive: true, force: true });
  });
  return { ...profile.env, AWS_ENDPOINT_URL: fakeUrl, CALDERIX_TEST_PG_CA: pg.ca, PATH: `${bin}:${process.env.PATH}` };
}

/** Connects the console to the test server (read only, the server's port as the user's own forward), one result on screen; sweeps it in every one of `themes`. */
export async function sweepPostgresConsole(page, host, themes) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await host.invokeAll([['rds_draft_save', { targetKey: PG_TARGET, sql: 'SELECT 1 AS one;' }]]);
  await page.addInitScript(([key, theme]) => {
    if (sessionStorage.getItem('calderix.flow.seeded')) return;
    sessionStorage.setItem('calderix.flow.seeded', '1');
    localStorage.setItem(key, theme);
    localStorage.setItem('calderix_last_aws_profile', 'test');
    localStorage.setItem('calderix.lastService', 'rds');
  }, [THEME_KEY, themes[0]]);
  await page.goto(host.url);
  const ws = page.locator('[data-workspace="rds"]');
  const target = ws.locator('[data-target="calderix-test"]');
  await target.waitFor({ timeout: 20_000 });
  await target.click();
  const form = ws.getByRole('form', { name: 'Connect with IAM authentication' });
  await form.getByLabel('Local tunnel port').fill(pg.port);
  await form.getByLabel('Database user').fill('calderix_iam');
  await form.getByLabel('Database', { exact: true }).fill(pg.database);
  await form.getByRole('button', { name: 'Connect', exact: true }).click();
  const console_ = ws.getByTestId('postgres-console');
  await console_.getByText(/objects · introspected/).waitFor({ timeout: 30_000 });
  // A result on screen, so that its table and its header are stops too.
  await console_.getByRole('button', { name: 'Run all' }).click();
  await console_.getByRole('grid', { name: 'SQL result 1' }).waitFor({ timeout: 20_000 });
  const { check, finish } = inThemes(page, themes);
  await check('the PostgreSQL console', '[data-testid="postgres-console"]');
  finish();
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
}
