// The PostgreSQL console against calderix-headless and the local PostgreSQL test server
// (tools/services.d/postgres.sh): the RDS list comes from the fake AWS endpoint, whose
// eu-central-1 cluster has the server certificate's name as its writer endpoint; the token comes
// from a stand-in `aws` on PATH; the server is reached on its own port (the user's own forward),
// over TLS checked against the test CA. Connect in write mode, run at the cursor after a non-BMP
// character, explain, a transaction committed for real, a pg_sleep cancelled on the server, two
// result sets, the object tree with a 201-row browse and a definition, the history. psql on the
// server's socket sets the schema up, checks what the console did and drops it again. A second
// flow connects read-only through a tunnel of the program instead (the fake Session Manager agent
// forwards the writer endpoint to the server): a write refused, a COPY … TO STDOUT answering its rows.
// Skipped when the server is not running.
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, box } from './harness.mjs';
import { assertGridFocus, pressOnRows, tabIntoGrid } from './row_keys.mjs';

const REGION = 'eu-central-1';
const TARGET_KEY = `test|${REGION}|calderix-test`;
const pg = {
  port: process.env.CALDERIX_PG_PORT,
  socket: process.env.CALDERIX_PG_SOCKET,
  name: process.env.CALDERIX_PG_TLS_NAME,
  ca: process.env.CALDERIX_PG_CA,
  database: process.env.CALDERIX_PG_DATABASE,
};
const PSQL = '/usr/lib/postgresql/15/bin/psql';
// A schema of this run's own, so parallel suites on the same server never meet it.
const tag = randomBytes(4).toString('hex');
const SCHEMA = `flow_${tag}`;
const TABLE = `orders_${tag}`;

/** psql as the superuser on the server's socket: the output of -Atc. */
function psql(sql) {
  return execFileSync(PSQL, ['-X', '-At', '-v', 'ON_ERROR_STOP=1', '-h', pg.socket, '-p', pg.port, '-U', 'postgres', '-d', pg.database, '-c', sql], { encoding: 'utf8', env: { ...process.env, PGOPTIONS: '-c client_min_messages=warning' } }).trim();
}

async function until(what, check, tries = 300) {
  for (let i = 0; i < tries; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`${what}: never happened`);
}

async function setUp() {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-pg-pages-'));
  const fake = await startFakeAws();
  const stop = () => {
    fake.stop();
    try {
      psql(`DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE`);
    } catch {
      // the server is gone already
    }
    rmSync(dir, { recursive: true, force: true });
  };
  process.on('exit', stop);
  writeFileSync(join(dir, 'config'), `[profile test]\nregion = ${REGION}\n`);
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\n');
  // The token: the test logins' password, as `aws rds generate-db-auth-token` prints a token.
  writeFileSync(join(dir, 'aws'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${join(dir, 'aws.args')}'\nprintf '%s\\n' "$CALDERIX_PG_PASSWORD"\n`);
  chmodSync(join(dir, 'aws'), 0o755);
  psql(`CREATE SCHEMA ${SCHEMA} AUTHORIZATION calderix_iam;
        CREATE TABLE ${SCHEMA}.${TABLE} (id int PRIMARY KEY, item text NOT NULL);
        INSERT INTO ${SCHEMA}.${TABLE} SELECT g, 'item ' || g FROM generate_series(1, 250) g;
        ALTER TABLE ${SCHEMA}.${TABLE} OWNER TO calderix_iam;`);
  // The tunnel's way in: the fake Session Manager agent forwards the writer endpoint to the server.
  const agent = await fake.control('GET', '/ssm/agent');
  await fake.control('POST', '/ssm/destinations', { [`${pg.name}:5432`]: `127.0.0.1:${pg.port}` });
  return {
    dir,
    agentCa: agent.caFile,
    env: {
      AWS_CONFIG_FILE: join(dir, 'config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'),
      AWS_ENDPOINT_URL: fake.url,
      CALDERIX_TEST_PG_CA: pg.ca,
      PATH: `${dir}:${process.env.PATH}`,
    },
  };
}

const world = pg.port && pg.socket ? await setUp().catch((e) => (console.log(`postgres_server.spec.mjs: ${e.message}`), null)) : null;

// The draft the console opens with, one statement a line (the first after a non-BMP character).
const DRAFT = [
  '-- 🐘 orders',
  `SELECT id, item FROM ${SCHEMA}.${TABLE} WHERE id <= 3 ORDER BY id;`,
  `INSERT INTO ${SCHEMA}.${TABLE} VALUES (1001, 'from the console');`,
  `SELECT pg_sleep(30) AS sleep_${tag};`,
  `SELECT count(*) AS n FROM ${SCHEMA}.${TABLE}; SELECT 'two' AS second;`,
].join('\n');

/** Puts the editor's cursor at the start of line `n` (1-based; a long line may wrap on screen). */
async function cursorToLine(page, n) {
  await page.locator('.cm-content .cm-line').nth(n - 1).click({ position: { x: 1, y: 4 } });
  await page.keyboard.press('Home');
}

/** Drags the element's centre by (dx, dy) with the mouse, in steps. */
async function drag(page, locator, dx, dy) {
  const b = await box(locator, 'drag handle');
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2 + dx, b.y + b.height / 2 + dy, { steps: 4 });
  await page.mouse.up();
}

/**
 * The RDS workspace on the cluster with a saved tunnel of the program to its writer endpoint and
 * `sql` as the console's draft; the connect form chosen for that tunnel, its login filled in.
 */
async function tunnelForm(page, host, sql) {
  await host.invokeAll([
    ['save_tunnel', { tunnel: { id: '', name: 'orders db', profile: 'test', region: REGION, instanceId: 'i-0123456789abcdef0', documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'rds', resource: 'calderix-test', forwards: [{ host: pg.name, port: 5432 }], keepOpen: true, localAccess: false, localPort: null } }],
    ['rds_draft_save', { targetKey: TARGET_KEY, sql }],
  ]);
  const ws = await openWorkspace(page, host, 'rds');
  const target = ws.locator('[data-target="calderix-test"]');
  await target.waitFor({ timeout: 20_000 });
  await target.click();
  const form = ws.getByRole('form', { name: 'Connect with IAM authentication' });
  await form.getByRole('button', { name: 'Calderix tunnel' }).click();
  await form.getByLabel('Database user').fill('calderix_iam');
  await form.getByLabel('Database', { exact: true }).fill(pg.database);
  return { ws, form };
}

const cells = (grid) => grid.locator('[role="row"]:not(.grid__header)').evaluateAll((rows) => rows.map((r) => Array.from(r.querySelectorAll('[role="gridcell"]')).map((c) => c.textContent)));

const flows = [
  {
    name: 'PostgreSQL console on the real server: connect, run, explain, commit, cancel, browse, source and history',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      assert(world, 'the fake AWS endpoint and the test schema are set up');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await host.invokeAll([['rds_draft_save', { targetKey: TARGET_KEY, sql: DRAFT }]]);
      const ws = await openWorkspace(page, host, 'rds');
      const target = ws.locator('[data-target="calderix-test"]');
      await target.waitFor({ timeout: 20_000 });
      await target.click();
      await ws.getByText(`${pg.name}:5432`, { exact: true }).waitFor();

      // The user's own forward: the server's port on the loopback address.
      const form = ws.getByRole('form', { name: 'Connect with IAM authentication' });
      await form.getByRole('button', { name: 'Write' }).click();
      await form.getByLabel('Local tunnel port').fill(pg.port);
      await form.getByLabel('Database user').fill('calderix_iam');
      await form.getByLabel('Database', { exact: true }).fill(pg.database);
      await form.getByRole('button', { name: 'Connect in write mode' }).click();
      const console_ = ws.getByTestId('postgres-console');
      await console_.waitFor({ timeout: 30_000 });
      assertEqual(
        readFileSync(join(world.dir, 'aws.args'), 'utf8').trim().split('\n').slice(-8),
        ['rds', 'generate-db-auth-token', '--hostname', pg.name, '--port', '5432', '--username', 'calderix_iam'],
        'the token is asked for the endpoint the certificate names',
      );
      await ws.getByRole('tab', { name: 'Query' }).waitFor();
      assert(await console_.getByText('Write', { exact: true }).isVisible(), 'the write chip');
      await console_.getByText(/objects · introspected/).waitFor({ timeout: 30_000 });

      // Layout: the editor above the results, the tool window beside them.
      const main = await box(console_.locator('.pg-console__main'), 'main column');
      const side = await box(console_.locator('.pg-console__side'), 'side pane');
      const editor = await box(console_.locator('.pg-console__editor'), 'editor');
      const results = await box(console_.locator('.pg-console__results-frame'), 'results');
      assert(side.x >= main.x + main.width - 1, 'the side pane is right of the main column');
      assert(editor.height >= 150, `the editor has room: ${editor.height}`);
      assert(results.y >= editor.y + editor.height, 'the results are below the editor');
      assertEqual(Math.round(results.height), 280, 'the results height');
      // The panes resize by dragging: the results handle up, the tool window's edge to the left.
      await drag(page, console_.getByRole('separator', { name: 'Resize results' }), 0, -40);
      assertEqual(Math.round((await box(console_.locator('.pg-console__results-frame'), 'results')).height), 320, 'results dragged taller');
      assertEqual(Math.round((await box(console_.locator('.pg-console__editor'), 'editor')).height), Math.round(editor.height) - 40, 'the editor gives way');
      const panel = await box(console_.locator('.pg-console__side-panel'), 'tool window');
      await drag(page, console_.getByRole('separator', { name: 'Resize tool window' }), -100, 0);
      assertEqual(Math.round((await box(console_.locator('.pg-console__side-panel'), 'tool window')).width), Math.round(panel.width) + 100, 'tool window dragged wider');
      assertEqual(Math.round((await box(console_.locator('.pg-console__main'), 'main column')).width), Math.round(main.width) - 100, 'the main column gives way');
      await console_.getByRole('separator', { name: 'Resize results' }).dblclick();

      // Run at the cursor: the line after the elephant, which counts two UTF-16 units.
      await cursorToLine(page, 2);
      await page.keyboard.press('Control+Enter');
      const first = console_.getByRole('grid', { name: 'SQL result 1' });
      await first.waitFor();
      assertEqual(await cells(first), [['1', 'item 1'], ['2', 'item 2'], ['3', 'item 3']], 'the rows of the statement at the cursor');
      assert(/^\d+ ms$/.test(await console_.getByTestId('elapsed').textContent()), 'the elapsed line');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-server-rows.png') });

      // Explain the same statement: the plan's summary and its diagram.
      await console_.getByRole('button', { name: 'Explain', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Explain plan (estimates, does not run)' }).click();
      await console_.getByTestId('plan-summary').waitFor();
      assert((await console_.getByTestId('plan-summary').textContent()).includes('EXPLAIN (estimates)'), 'an estimated plan');
      assert((await console_.locator('.pg-plan__node').count()) >= 1, 'the plan has nodes');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-server-plan.png') });

      // The star offers the statement under the cursor, as the grammar delimits it: the second of
      // the two on the last line.
      await cursorToLine(page, 5);
      await page.keyboard.press('End');
      await page.keyboard.press('ArrowLeft');
      await console_.getByRole('button', { name: 'Add statement to favourites' }).click();
      const adding = page.getByRole('dialog', { name: 'Add statement to favourites' });
      await adding.waitFor();
      assertEqual(await adding.locator('.rds__sql').textContent(), "SELECT 'two' AS second", 'the starred statement');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-server-star.png') });
      await page.keyboard.press('Escape');
      await adding.waitFor({ state: 'hidden' });

      // A transaction: the insert is invisible to others until the commit.
      await console_.getByRole('button', { name: 'Begin' }).click();
      await console_.getByText('Transaction started.').waitFor();
      await cursorToLine(page, 3);
      await console_.getByRole('button', { name: 'Run', exact: true }).click();
      await console_.getByText('1 affected rows').waitFor();
      assertEqual(await console_.getByTestId('transaction-badge').textContent(), 'Transaction open', 'the badge inside the transaction');
      assertEqual(psql(`SELECT count(*) FROM ${SCHEMA}.${TABLE} WHERE id = 1001`), '0', 'not visible before the commit');
      await console_.getByRole('button', { name: 'Commit' }).click();
      await console_.getByText('Commit completed.').waitFor();
      assertEqual(await console_.getByTestId('transaction-badge').textContent(), 'Auto-commit', 'the badge after the commit');
      assertEqual(psql(`SELECT item FROM ${SCHEMA}.${TABLE} WHERE id = 1001`), 'from the console', 'committed on the server');

      // Cancel a sleep once the server runs it: the server's sentence, and nothing left running.
      const sleeping = `SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%sleep_${tag}%' AND pid <> pg_backend_pid()`;
      await cursorToLine(page, 4);
      await page.keyboard.press('Control+Enter');
      await until('the sleep runs on the server', () => psql(sleeping) === '1');
      await console_.getByRole('button', { name: 'Cancel' }).click();
      await console_.getByText('canceling statement due to user request').waitFor({ timeout: 15_000 });
      assertEqual(psql(sleeping), '0', 'the sleep is gone from the server');
      assertEqual(await console_.getByTestId('transaction-badge').textContent(), 'Auto-commit', 'no transaction left open');

      // A selection of two statements: two result sets.
      await cursorToLine(page, 5);
      await page.keyboard.press('Shift+Control+End');
      await console_.getByRole('button', { name: 'Run', exact: true }).click();
      await console_.getByRole('heading', { name: 'Result 2' }).waitFor();
      assertEqual(await cells(console_.getByRole('grid', { name: 'SQL result 1' })), [['251']], 'the count after the commit');
      assertEqual(await cells(console_.getByRole('grid', { name: 'SQL result 2' })), [['two']], 'the second set');

      // The object tree: the table found by the filter, browsed 200 rows a page, its definition.
      await console_.getByLabel('Filter objects').fill(TABLE);
      const name = console_.locator('.pg-tree__name', { hasText: new RegExp(`^${TABLE}$`) });
      await name.waitFor();
      await name.click();
      await console_.getByTestId('rows-range').waitFor();
      assertEqual(await console_.getByTestId('rows-range').textContent(), 'Rows 1–200', 'the first page');
      const rowsGrid = console_.getByRole('grid', { name: `${SCHEMA}.${TABLE} rows` });
      assert(await console_.getByRole('button', { name: 'Next page' }).isEnabled(), 'a next page after 201 rows');
      assert(!(await console_.getByRole('button', { name: 'Previous page' }).isEnabled()), 'no previous page at the start');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-server-browse.png') });
      const frame = await box(console_.locator('.pg-console__results-frame'), 'results while browsing');
      const table = await box(console_.locator('.pg-console__table--fill'), 'rows table');
      assert(table.y + table.height <= frame.y + frame.height + 1 && table.height >= 120, `the rows fill the results area: ${JSON.stringify([table, frame])}`);
      assertEqual((await cells(rowsGrid))[0], ['1', 'item 1'], 'the first row');
      await console_.getByRole('button', { name: 'Next page' }).click();
      await until('the second page', async () => (await console_.getByTestId('rows-range').textContent()) === 'Rows 201–251');
      assert(!(await console_.getByRole('button', { name: 'Next page' }).isEnabled()), 'the last page');

      const row = console_.locator('.pg-tree__row', { has: page.locator('.pg-tree__name', { hasText: new RegExp(`^${TABLE}$`) }) });
      await row.click({ button: 'right' });
      await page.getByRole('menu').getByRole('menuitem', { name: 'View source' }).click();
      await console_.getByTestId('definition').waitFor();
      const source = await console_.getByTestId('definition').textContent();
      assert(source.startsWith(`CREATE TABLE ${SCHEMA}.${TABLE} (`), `the table's definition: ${source.slice(0, 80)}`);

      // The history: every run above, the cancelled one failed.
      await console_.getByRole('button', { name: 'Query history' }).click();
      const history = console_.getByRole('list', { name: 'Query history' });
      await history.waitFor();
      const lines = await history.locator('li').allTextContents();
      assert(lines.some((l) => l.includes(`sleep_${tag}`) && l.includes('Failed')), 'the cancelled sleep is recorded as failed');
      assert(lines.some((l) => l.includes('INSERT INTO') && l.includes('OK')), 'the insert is recorded');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-server-history.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'PostgreSQL console through a Calderix tunnel: start it from the form, connect read-only, run, a write refused',
    browser: { viewport: { width: 1400, height: 900 } },
    tunnel: true,
    async run({ page, host }) {
      assert(world, 'the fake AWS endpoint, the agent and the test schema are set up');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const { ws, form } = await tunnelForm(page, host, `SELECT current_setting('port') AS port, current_user AS who;\nINSERT INTO ${SCHEMA}.${TABLE} VALUES (2001, 'through the tunnel');\nCOPY (SELECT id, item FROM ${SCHEMA}.${TABLE} WHERE id <= 2 ORDER BY id) TO STDOUT;`);
      // The tunnel to the writer endpoint is offered; chosen, it replaces the local port.
      await form.getByText(`Connects through “orders db” inside Calderix; nothing listens on a local port. It reaches ${pg.name}:5432. Read sessions run every statement in a read-only transaction and roll it back, so nothing they run is written, on any endpoint.`).waitFor();
      assertEqual(await form.getByLabel('Local tunnel port').count(), 0, 'no local port with the Calderix tunnel');
      await form.getByRole('button', { name: 'Connect', exact: true }).click();
      await form.getByText('Start the tunnel “orders db” first.').waitFor();
      await form.getByRole('button', { name: 'Start tunnel' }).click();
      await form.locator('.rds__tunnel').getByText('Connected', { exact: true }).waitFor({ timeout: 20_000 });
      await form.getByRole('button', { name: 'Connect', exact: true }).click();

      const console_ = ws.getByTestId('postgres-console');
      await console_.waitFor({ timeout: 30_000 });
      assert(await console_.getByText('Read only', { exact: true }).isVisible(), 'the read chip');
      // In the console the metrics side panel is a tool window of the rail, not the connect tab's switch.
      assertEqual(await ws.getByRole('switch', { name: 'Metrics panel' }).count(), 0, 'no switch beside the console');
      const metricsTool = console_.getByRole('navigation', { name: 'Tool windows' }).getByRole('button', { name: 'Metrics' });
      await metricsTool.click();
      const sidePanel = ws.locator('.rds-metrics--side');
      await sidePanel.waitFor();
      assertEqual(await metricsTool.getAttribute('aria-pressed'), 'true', 'the rail shows the panel as open');
      const [consoleBox, panelBox] = [await box(console_, 'console'), await box(sidePanel, 'metrics panel')];
      assert(panelBox.x >= consoleBox.x + consoleBox.width - 1 && panelBox.width >= 280, `the panel stands beside the console: ${JSON.stringify([consoleBox, panelBox])}`);
      await metricsTool.click();
      await until('the panel closes', async () => (await sidePanel.count()) === 0);
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.rds.metricsPanel')), '0', 'the panel flag is stored');
      const saved = (await host.invoke('rds_connections_list', {})).find((c) => c.targetKey === TARGET_KEY);
      assertEqual([saved.mode, saved.endpoint, saved.port, saved.localPort], ['read', pg.name, 5432, 0], 'saved as a connection through a tunnel of the program');

      // The statement reaches the server behind the agent: its own port, as the IAM user.
      await cursorToLine(page, 1);
      await page.keyboard.press('Control+Enter');
      const grid = console_.getByRole('grid', { name: 'SQL result 1' });
      await grid.waitFor({ timeout: 20_000 });
      assertEqual(await cells(grid), [[String(pg.port), 'calderix_iam']], 'the server behind the tunnel answered');
      // A read session refuses the write, and nothing reaches the table.
      await cursorToLine(page, 2);
      await page.keyboard.press('Control+Enter');
      await console_.getByText(/read-only transaction/).waitFor({ timeout: 20_000 });
      assertEqual(psql(`SELECT count(*) FROM ${SCHEMA}.${TABLE} WHERE id = 2001`), '0', 'the write was refused');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-tunnel.png') });
      // COPY … TO STDOUT answers its rows: a line each, as the server writes them.
      await cursorToLine(page, 3);
      await page.keyboard.press('Control+Enter');
      await until('the copied rows', async () => JSON.stringify(await cells(grid)) === JSON.stringify([['1\titem 1'], ['2\titem 2']]));
      assert(await grid.getByText('COPY output').isVisible(), 'the column of the copied lines');
      await page.screenshot({ path: join(tmpdir(), 'calderix-postgres-copy.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'PostgreSQL Top SQL from pg_stat_statements through a Calderix tunnel: one Tab stop; arrows move; Enter opens the statement',
    browser: { viewport: { width: 1400, height: 900 } },
    tunnel: true,
    async run({ page, host }) {
      assert(world, 'the fake AWS endpoint, the agent and the test schema are set up');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // A few statements in the server's pg_stat_statements, so a fresh server has rows to move between.
      psql(`SELECT count(*) AS top_${tag} FROM ${SCHEMA}.${TABLE}; SELECT max(id) AS top_${tag} FROM ${SCHEMA}.${TABLE}`);
      const { ws, form } = await tunnelForm(page, host, 'SELECT 1;');
      await form.getByRole('button', { name: 'Start tunnel' }).click();
      await form.locator('.rds__tunnel').getByText('Connected', { exact: true }).waitFor({ timeout: 20_000 });
      await form.getByRole('button', { name: 'Connect', exact: true }).click();
      const console_ = ws.getByTestId('postgres-console');
      await console_.waitFor({ timeout: 30_000 });
      // The session reads one thing at a time: the objects first, then the statements.
      await console_.getByText(/objects · introspected/).waitFor({ timeout: 30_000 });

      const tab = ws.getByRole('tab', { name: 'Top SQL' });
      await tab.click();
      const view = ws.locator('[data-view="top-sql"]');
      const source = view.getByRole('button', { name: 'pg_stat_statements', exact: true });
      if ((await source.getAttribute('aria-pressed')) !== 'true') await source.click();
      const grid = view.getByRole('grid', { name: 'pg_stat_statements' });
      await grid.locator('tbody tr').nth(2).waitFor({ timeout: 20_000 });
      await tabIntoGrid(page, grid, view.getByRole('button', { name: 'Refresh pg_stat_statements' }), 'Top SQL from pg_stat_statements');
      await assertGridFocus(grid, 'Top SQL from pg_stat_statements');
      const keys = ['ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home', 'ArrowDown'];
      const at = await pressOnRows(page, grid, keys, 'Top SQL from pg_stat_statements');
      assertEqual(at.index, 1, 'Home and ArrowDown put the cursor on the second statement');
      // The row shows the statement shortened; its title holds it in full, as the detail does.
      const query = await grid.locator(`tbody tr[data-row="${at.index}"] td.mono`).getAttribute('title');
      await page.keyboard.press('Enter');
      const detail = view.getByRole('complementary', { name: 'Statement' });
      await until('the detail shows the focused statement', async () => (await detail.locator('.rds-topsql__sql').textContent().catch(() => '')) === query);
      assertEqual(await grid.locator('tbody tr[aria-selected="true"]').evaluateAll((rows) => rows.map((r) => Number(r.dataset.row))), [at.index], 'the opened row is the selected one');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of flows) t.host = { env: world ? { ...world.env, ...(t.tunnel ? { SSL_CERT_FILE: world.agentCa } : {}) } : {} };
if (!world) {
  for (const t of flows) t.skip = 'PostgreSQL is not running (tools/services.d/postgres.sh)';
}
export const tests = flows;
