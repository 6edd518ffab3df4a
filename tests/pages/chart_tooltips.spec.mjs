// The hover tooltips of the charts, read in a dark theme and in the light one: the box takes the
// theme's colours (its label and values at 4.5:1 or more against it) and nothing of it is cut
// off by the panel around the chart: a CloudWatch dashboard's metric widget, Lambda's insight
// tiles, an RDS database's metric cards and a VPC's traffic timeline, against calderix-headless
// and the fake AWS endpoint.
import { switchTheme, THEME_KEY } from './accessibility_walk.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, contrastRatio, flatten, parseColour } from './harness.mjs';
import { EXAMPLE, keyboardWorld } from './keyboard_world.mjs';

const { fake, envFor } = await keyboardWorld();
const THEMES = ['graphite', 'github-light'];

/**
 * Where each chart is: its workspace, the keys whose world holds it, how it comes on screen and
 * the selector of the chart's drawing.
 */
const CHARTS = [
  {
    // Its one series has the colour the dashboard gives it, an orange that is no text colour.
    what: "a CloudWatch dashboard's metric widget",
    workspace: 'cloudwatch',
    keyId: 'AKIDFAKECW',
    async open(ws) {
      await ws.locator('[data-dashboard="Alpha"]').click();
    },
    chart: '.cw-grid [data-widget="metric"] .recharts-surface',
  },
  {
    what: "Lambda's Invocations tile",
    workspace: 'lambda',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-function="orders-api"]').click();
    },
    chart: '.lambda__chart .recharts-surface',
  },
  {
    what: "an RDS database's CPU card",
    workspace: 'rds',
    keyId: 'AKIDEXAMPLE',
    async open(ws) {
      await ws.locator('[data-target="db-b"]').click();
      await ws.getByRole('tab', { name: 'Metrics' }).click();
    },
    chart: '[data-metric="CPUUtilization"] .recharts-surface',
  },
  {
    what: "the VPC shop's traffic timeline",
    workspace: 'vpc',
    keyId: 'AKIDFAKENET',
    async open(ws) {
      await ws.getByRole('listbox', { name: 'VPCs' }).getByRole('option', { name: /^shop\b/ }).click();
      // The page keeps the last analysis of the VPC: it is run only when none is shown.
      const run = ws.getByRole('button', { name: 'Run analysis' });
      await Promise.race([run.waitFor(), ws.locator('.vpc__chart').waitFor()]);
      if (await run.isVisible()) await run.click();
    },
    chart: '.vpc__chart .recharts-surface',
  },
];

/**
 * In the page: the tooltip's colours and whether each of its lines shows whole where it is drawn
 * (with `whole`, nothing until every line does).
 */
function readTooltip(whole) {
  const tip = document.querySelector('.recharts-tooltip-wrapper .recharts-default-tooltip');
  if (!tip || tip.getBoundingClientRect().width === 0 || getComputedStyle(tip.parentElement).visibility === 'hidden') return null;
  const layers = [];
  for (let at = tip; at; at = at.parentElement) {
    const bg = getComputedStyle(at).backgroundColor;
    layers.push(bg);
    if (/^rgb\(/.test(bg)) break;
  }
  // What the boxes around it let show: the window, cut by every box that clips what leaves it.
  let view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  for (let at = tip.parentElement; at && at !== document.documentElement; at = at.parentElement) {
    const cs = getComputedStyle(at);
    if (cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
    const r = at.getBoundingClientRect();
    view = { left: Math.max(view.left, r.left), top: Math.max(view.top, r.top), right: Math.min(view.right, r.right), bottom: Math.min(view.bottom, r.bottom) };
  }
  const lines = [...tip.querySelectorAll('.recharts-tooltip-label, .recharts-tooltip-item')].map((line) => {
    const r = line.getBoundingClientRect();
    const shows = r.left >= view.left - 1 && r.right <= view.right + 1 && r.top >= view.top - 1 && r.bottom <= view.bottom + 1;
    // A line's texts are read where they are drawn: its parts may take colours of their own.
    const parts = [...line.children].filter((part) => part.textContent.trim());
    const colours = (parts.length ? parts : [line]).map((part) => getComputedStyle(part).color);
    return { text: line.textContent.trim(), colours, shows };
  });
  if (whole && !lines.every((l) => l.shows)) return null;
  return { layers, lines };
}

export const tests = CHARTS.map((c) => ({
  name: `Chart tooltips: ${c.what} shows its tooltip whole and readable in the ${THEMES.join(' and ')} themes`,
  host: { env: envFor(c.keyId) },
  browser: { viewport: { width: 1366, height: 768 } },
  async run({ page, host }) {
    assert(fake, 'the fake AWS endpoint started');
    const problems = [];
    const ws = await openWorkspace(page, host, c.workspace, { [THEME_KEY]: THEMES[0] });
    await c.open(ws);
    const chart = ws.locator(c.chart).first();
    await chart.waitFor({ timeout: 30_000 });
    for (const theme of THEMES) {
      if (theme !== THEMES[0]) await switchTheme(page, theme);
      const b = await chart.boundingBox();
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      // The box is placed once its size is known: it is read once it shows whole, or as it is.
      const whole = await page.waitForFunction(readTooltip, true, { timeout: 3_000 }).then((h) => h.jsonValue(), () => null);
      const tip = whole ?? (await page.waitForFunction(readTooltip, false, { timeout: 5_000 }).then((h) => h.jsonValue()));
      const behind = flatten(tip.layers);
      for (const line of tip.lines) {
        const ratio = Math.min(...line.colours.map((colour) => contrastRatio(parseColour(colour), behind)));
        if (ratio < 4.5) problems.push(`${theme}: "${line.text}" at ${ratio.toFixed(2)}:1`);
        if (!line.shows) problems.push(`${theme}: "${line.text}" is cut off`);
      }
      assert(tip.lines.length >= 2, `${theme}: the tooltip has a label and a value (${JSON.stringify(tip.lines)})`);
      await page.mouse.move(0, 0);
    }
    assert(!problems.length, `the tooltip of ${c.what}: ${problems.join('; ')}`);
  },
}));
