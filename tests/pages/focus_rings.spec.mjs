// Every Tab stop shows where the focus is, in the default theme and the light one: the focus-ring
// sweep (focus_rings.mjs) over the welcome dialog, the title bar and the rail, every workspace's
// list and one opened resource of each, an ECS service's tasks, Lambda › Invoke, Step Functions ›
// Start, Settings and the network panel; then the PostgreSQL console connected to the local test
// server, DynamoDB's tables and a Scan on dynalite, S3's buckets and objects, a VPC's flow log
// analysis with its flow map (also in Nord), an ECS service's network graph and a Step Functions
// execution's graph. Each place is
// swept in both themes, the page put in the other one in place; the other themes sweep a part of
// this in focus_rings_themes.spec.mjs. First, the sweep's own judgement on stops drawn for it.
// calderix-headless talks to the fake AWS endpoint (profile "test"), to tools/services.d's
// PostgreSQL server and dynalite; a case whose server is not running is skipped.
import { THEME_KEY } from './accessibility_walk.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { inThemes, judgeStop, PLACES, placesFlow, postgresEnv, sweepPostgresConsole, tabStops } from './focus_rings.mjs';
import { assert, assertEqual, skipFlow } from './harness.mjs';
import { dynamoCase, EXAMPLE, keyboardWorld, openScan } from './keyboard_world.mjs';

const THEMES = ['graphite', 'github-light'];
const { fake, envFor } = await keyboardWorld();
const pgEnv = postgresEnv(fake?.url);
/** "the a, b and c themes" */
const themesText = (themes) => `the ${themes.length < 3 ? themes.join(' and ') : `${themes.slice(0, -1).join(', ')} and ${themes.at(-1)}`} themes`;
const named = themesText(THEMES);

/** Workspaces whose lists hold nothing under the walk's keys, each in a world of its own. */
const worlds = [
  {
    what: "DynamoDB's tables and a Scan of \"orders\" on dynalite",
    ...dynamoCase,
    async open(ws) {
      await (await openScan(ws)).click();
      await ws.getByRole('grid', { name: 'Items read' }).locator('tbody tr').nth(2).waitFor();
    },
  },
  {
    what: "S3's buckets and the objects of media-bucket",
    workspace: 's3',
    keyId: 'AKIDMAPDEV',
    async open(ws) {
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'media-bucket' }).waitFor();
      await ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="notes.txt"]').waitFor({ timeout: 30_000 });
    },
  },
  {
    // The flow map's nodes are SVG groups that draw their own ring; Nord is in the list because
    // its accent, the colour nearest to hand for such a ring, is under 3:1 on its panes.
    what: "the VPC shop's flow log analysis and its flow map",
    workspace: 'vpc',
    keyId: 'AKIDFAKENET',
    themes: [...THEMES, 'nord'],
    async open(ws) {
      await ws.getByRole('listbox', { name: 'VPCs' }).getByRole('option', { name: /^shop\b/ }).click();
      await ws.getByRole('button', { name: 'Run analysis' }).click();
      await ws.getByRole('group', { name: 'Flow map' }).locator('[data-node="src:load-balancer:ALB shop-alb"]').waitFor({ timeout: 30_000 });
    },
  },
  {
    what: "an ECS service's Network tab and its graph",
    workspace: 'ecs',
    keyId: 'AKIDFAKENET',
    async open(ws) {
      const tree = ws.locator('.ecs__tree');
      await tree.getByRole('treeitem', { name: /\bshop\b/ }).first().click();
      await tree.getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      await ws.getByRole('tab', { name: 'Network' }).click();
      await ws.locator('.ecs-net [data-node]').first().waitFor({ timeout: 30_000 });
    },
  },
  {
    what: 'a Step Functions execution and its graph',
    workspace: 'sfn',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-machine="Orders"]').click();
      await ws.locator('[data-run="run-ok"]').click();
      await ws.locator('.sfn__graph [data-node]').first().waitFor({ timeout: 15_000 });
    },
  },
];

// What the sweep makes of stops drawn on purpose, on a dark page with the graphite accent: [case,
// the stop's focused style (#s), more style, whether it shows a ring].
const ACCENT = '#3e7ff2';
const DRAWN = [
  ['an outline in the accent', `#s:focus { outline: 2px solid ${ACCENT}; }`, '', true],
  ['no outline and nothing else', '#s:focus { outline: none; }', '', false],
  ['an outline of the accent at 38%', `#s:focus { outline: 2px solid ${ACCENT}61; }`, '', false],
  ['the accent filling its background', `#s:focus { outline: none; background: ${ACCENT}; }`, '', true],
  ['a background a shade lighter', '#s:focus { outline: none; background: #2a2c31; }', '', false],
  ['an inset ring of box-shadow', `#s:focus { outline: none; box-shadow: inset 0 0 0 2px ${ACCENT}; }`, '', true],
  ['a border that turns the accent', `#s:focus { outline: none; border-color: ${ACCENT}; }`, '#s { border: 2px solid #1a1b1e; }', true],
  ['a border that turns a shade lighter', '#s:focus { outline: none; border-color: #33363c; }', '#s { border: 2px solid #2a2c31; }', false],
  ['a ring its box two up draws over it', `#s:focus { outline: none; } .up2:focus-within::after { content: ''; position: absolute; inset: 0; border: 2px solid ${ACCENT}; }`, '.up2 { position: relative; }', true],
  ['a ring three up', `#s:focus { outline: none; } .up3:focus-within { outline: 2px solid ${ACCENT}; }`, '', false],
];

// The same for a focusable SVG group (#s, with a body shape and maybe a ring shape .r): [case, its
// style, whether it shows a ring]. WebKitGTK paints no outline on SVG elements.
const SHAPES = '<rect class="r" x="-3" y="-3" width="46" height="26" /><rect width="40" height="20" fill="#2a2c31" stroke="#33363c" />';
const DRAWN_SVG = [
  ['an outline on the group', `#s:focus { outline: 2px solid ${ACCENT}; } .r { display: none; }`, false],
  ['a ring shape in the accent shown on focus', `.r { display: none; fill: none; stroke: ${ACCENT}; stroke-width: 2px; } #s:focus > .r { display: inline; }`, true],
  ['a ring shape a shade lighter shown on focus', '.r { display: none; fill: none; stroke: #2a2c31; stroke-width: 2px; } #s:focus > .r { display: inline; }', false],
  ['a ring shape shown all the time', `.r { fill: none; stroke: ${ACCENT}; stroke-width: 2px; }`, false],
];

export const tests = [
  {
    name: 'Focus rings: the sweep tells a ring from none, and from a faint one, on stops drawn for it',
    host: {},
    async run({ page }) {
      const found = [];
      for (const [what, focused, more] of DRAWN) {
        await page.setContent(`<style>body { background: #1a1b1e; color: #e6e8eb; } button { background: none; color: inherit; border: 0; } ${more} ${focused}</style><main><div class="up3"><div class="up2"><div><button id="s">stop</button></div></div></div><button>next</button></main>`);
        const { stops } = await tabStops(page, 'main', { limit: 1 });
        found.push([what, judgeStop(stops[0].focused, stops[0].blurred).ok]);
      }
      assertEqual(found, DRAWN.map(([what, , , ring]) => [what, ring]), 'which drawn stops show a ring');
      const svgFound = [];
      for (const [what, style] of DRAWN_SVG) {
        await page.setContent(`<style>body { background: #1a1b1e; } ${style}</style><main><svg width="80" height="40"><g transform="translate(10 10)"><g id="s" tabindex="0">${SHAPES}</g></g></svg><button>next</button></main>`);
        const { stops } = await tabStops(page, 'main', { limit: 1 });
        svgFound.push([what, judgeStop(stops[0].focused, stops[0].blurred).ok]);
      }
      assertEqual(svgFound, DRAWN_SVG.map(([what, , ring]) => [what, ring]), 'which drawn SVG stops show a ring');
    },
  },
  placesFlow(`Focus rings: every Tab stop of the frame, the workspaces and the main dialogs shows a ring in ${named}`, { fake, envFor }, THEMES, PLACES, { welcome: true }),
  {
    name: `Focus rings: every Tab stop of the PostgreSQL console on the test server shows a ring in ${named}`,
    host: { env: pgEnv ?? {} },
    browser: { viewport: { width: 1366, height: 768 } },
    skip: pgEnv ? null : 'PostgreSQL is not running (tools/services.d/postgres.sh)',
    async run({ page, host }) {
      await sweepPostgresConsole(page, host, THEMES);
    },
  },
  ...worlds.map((w) => ({
    name: `Focus rings: every Tab stop of ${w.what} shows a ring in ${themesText(w.themes ?? THEMES)}`,
    host: { env: envFor(w.keyId, w.env) },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      if (w.skip) skipFlow(w.skip);
      assert(fake, 'the fake AWS endpoint started');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, w.workspace, { [THEME_KEY]: THEMES[0] });
      await w.open(ws);
      const { check, finish } = inThemes(page, w.themes ?? THEMES);
      await check(w.what, '#workspace');
      finish();
      if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
    },
  })),
];
