// The focus-ring sweep (focus_rings.mjs) in every other theme, over the places that hold each kind
// of mark a stop shows: the title bar and the rail, the Lambda list and a function (tabs, buttons,
// a filter box), Lambda › Invoke (a code editor), Settings (theme cards, radios, check boxes) and
// the PostgreSQL console on the local test server (its editor, the results handle, a result table,
// the object tree). The whole walk runs in the default and the light theme (focus_rings.spec.mjs);
// the marks are the same there, only their colours are the theme's.
// calderix-headless talks to the fake AWS endpoint (profile "test") and to tools/services.d's
// PostgreSQL server; the console's flow is skipped when the server is not running.
import { THEMES } from './accessibility_walk.mjs';
import { PLACES, placesFlow, postgresEnv, sweepPostgresConsole } from './focus_rings.mjs';
import { keyboardWorld } from './keyboard_world.mjs';

const OTHERS = THEMES.filter((t) => t !== 'graphite' && t !== 'github-light');
const SOME = ['the title bar and rail', 'the lambda workspace', 'lambda › [data-function="orders-api"]', 'Lambda › Invoke', 'Settings'];
const places = PLACES.filter((p) => SOME.includes(p.where));
if (places.length !== SOME.length) throw new Error(`focus_rings_themes.spec.mjs: no place named ${SOME.filter((w) => !places.some((p) => p.where === w)).join(', ')}`);
const { fake, envFor } = await keyboardWorld();
const pgEnv = postgresEnv(fake?.url);

export const tests = [
  placesFlow(`Focus rings: the rail, Lambda, its Invoke dialog and Settings show a ring at every Tab stop in the ${OTHERS.join(', ')} themes`, { fake, envFor }, OTHERS, places),
  {
    name: `Focus rings: every Tab stop of the PostgreSQL console on the test server shows a ring in the ${OTHERS.join(', ')} themes`,
    host: { env: pgEnv ?? {} },
    browser: { viewport: { width: 1366, height: 768 } },
    skip: pgEnv ? null : 'PostgreSQL is not running (tools/services.d/postgres.sh)',
    async run({ page, host }) {
      await sweepPostgresConsole(page, host, OTHERS);
    },
  },
];
