// The S3 workspace against calderix-headless, whose S3 client talks path-style to a private s3rver
// (AWS_ENDPOINT_URL_S3) seeded over plain HTTP before the host starts.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { listKeys, startS3rver } from './s3rver.mjs';
import { assert, assertEqual, assertNear, box } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const FOLDER_KEYS = 1_050;

async function put(url, path, body = '') {
  const r = await fetch(`${url}/${path}`, { method: 'PUT', body });
  if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
}

/** A Parquet file written by DuckDB: 300 rows of id, price (a decimal), name and payload (JSON text). */
async function parquetBytes() {
  const duck = createRequire(import.meta.url)(join(root, 'node_modules', '@duckdb', 'node-bindings-linux-x64', 'duckdb.node'));
  const dir = mkdtempSync(join(tmpdir(), 'calderix-parquet-'));
  const file = join(dir, 't.parquet');
  const con = await duck.connect(await duck.open(':memory:'));
  await duck.query(con, `COPY (SELECT i AS id, i * 1.5 AS price, 'n' || i AS name, '{"a":' || i || ',"b":"x"}' AS payload FROM range(1, 301) t(i)) TO '${file}' (FORMAT parquet)`);
  const bytes = readFileSync(file);
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

async function seed(url) {
  await put(url, 'photos');
  await put(url, 'reports');
  await put(url, 'photos/readme.md', '# Photos\n\nSee s3://photos/docs/a.txt\n');
  await put(url, 'photos/docs/a.txt', 'hello from a');
  await put(url, 'photos/logs/2024/one.gz', 'x');
  await put(url, 'photos/logs/two.gz', 'xy');
  await put(url, 'photos/logs/three.txt', 'xyz');
  await put(url, 'photos/.trash/old.txt', 'old');
  await put(url, 'reports/data/t.parquet', await parquetBytes());
  const keys = Array.from({ length: FOLDER_KEYS }, (_, i) => `photos/bulk/k${String(i).padStart(4, '0')}`);
  for (let i = 0; i < keys.length; i += 50) await Promise.all(keys.slice(i, i + 50).map((k) => put(url, k, 'b')));
}

let peer = null;

async function openS3(page, host) {
  assert(peer, 's3rver is installed');
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { ws: await openWorkspace(page, host, 's3'), errors };
}

export const tests = [
  {
    name: 'S3: buckets, listing, glob address, viewer, folder, delete and rename against s3rver',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors } = await openS3(page, host);
      const pane = ws.getByRole('listbox', { name: 'Buckets' });
      await pane.getByRole('option', { name: 'photos' }).waitFor();
      assertEqual(await pane.getByRole('option').allTextContents(), ['photos', 'reports'], 'one row per bucket');
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      const names = () => list.locator('tbody tr[data-key]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-key')));
      await list.locator('tr[data-key="docs/"]').waitFor();
      assertEqual(await names(), ['bulk/', 'docs/', 'logs/', 'readme.md'], 'folders first, the trash hidden at the root');
      const p = await box(pane, 'bucket pane');
      const l = await box(list, 'object table');
      assert(l.x >= p.x + p.width - 1, 'the table sits right of the bucket pane');
      assert(l.width > 700, `the table fills the main area (${l.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-list.png') });

      // A glob in the address bar lists matching keys under its literal folder.
      const addressBar = ws.getByRole('textbox', { name: 'S3 URI' });
      await addressBar.fill('s3://photos/logs/*.gz');
      await addressBar.press('Enter');
      await list.locator('tr[data-key="logs/two.gz"]').waitFor();
      assertEqual(await names(), ['logs/two.gz'], 'one level only');
      await addressBar.fill('logs/**.gz');
      await addressBar.press('Enter');
      await list.locator('tr[data-key="logs/2024/one.gz"]').waitFor();
      assertEqual((await names()).sort(), ['logs/2024/one.gz', 'logs/two.gz'], '** crosses folders');

      // An object address opens its folder and the viewer.
      await addressBar.fill('docs/a.txt');
      await addressBar.press('Enter');
      const viewer = ws.getByRole('region', { name: 'File: a.txt' });
      await viewer.getByText('hello from a').waitFor();
      await viewer.getByRole('button', { name: 'Show file details' }).click();
      const details = viewer.getByRole('complementary', { name: 'File details' });
      await details.getByText('s3://photos/docs/a.txt').waitFor();
      const d = await box(details, 'details');
      const v = await box(viewer, 'viewer');
      assertNear(d.x + d.width, v.x + v.width, 'the details pane sits at the viewer’s right edge', 2);
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-viewer.png') });
      await viewer.getByRole('button', { name: 'Close file and return to list' }).click();
      await list.locator('tr[data-key="docs/a.txt"]').waitFor();

      // Create a folder, rename the file, delete it after the confirmation.
      await ws.getByRole('button', { name: 'New Folder' }).click();
      const create = page.getByRole('dialog', { name: 'Create folder' });
      await create.getByLabel('Folder name').fill('made');
      await create.getByRole('button', { name: 'Create' }).click();
      await list.locator('tr[data-key="docs/made/"]').waitFor();

      const del = page.getByRole('dialog', { name: 'Delete items' });
      await list.locator('tr[data-key="docs/a.txt"]').click();
      await list.locator('tr[data-key="docs/a.txt"]').press('Delete');
      await del.getByText('Are you sure you want to delete "a.txt"? This cannot be undone.').waitFor();
      assertEqual((await listKeys(peer.url, 'photos', 'docs/')).length, 2, 'nothing deleted before the confirmation');
      await del.getByRole('button', { name: 'Delete' }).click();
      // The toast comes once the delete has answered; the row can leave earlier, while the
      // list shows its busy state.
      await page.getByText('Deleted "a.txt" from "photos"').waitFor();
      await list.locator('tr[data-key="docs/a.txt"]').waitFor({ state: 'detached' });
      assertEqual(await listKeys(peer.url, 'photos', 'docs/'), ['docs/made/'], 'deleted in the bucket');

      await ws.getByRole('button', { name: 'Go to parent folder' }).click();
      await list.locator('tr[data-key="readme.md"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Rename' }).click();
      const rename = page.getByRole('dialog', { name: 'Rename item' });
      await rename.getByLabel('New name').fill('notes.md');
      await rename.getByRole('button', { name: 'Rename' }).click();
      await list.locator('tr[data-key="notes.md"]').waitFor();
      assertEqual(await listKeys(peer.url, 'photos', 'notes'), ['notes.md'], 'renamed in the bucket');

      // A folder of more keys than one listing page is deleted whole.
      await list.locator('tr[data-key="bulk/"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Delete' }).click();
      await del.getByRole('button', { name: 'Delete' }).click();
      await page.getByText('Deleted "bulk" from "photos"').waitFor({ timeout: 120_000 });
      await list.locator('tr[data-key="bulk/"]').waitFor({ state: 'detached' });
      assertEqual((await listKeys(peer.url, 'photos', 'bulk/')).length, 0, 'no key left behind');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'S3: a Parquet object as a filtered table with JSON columns',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      const { ws, errors } = await openS3(page, host);
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'reports' }).click();
      const addressBar = ws.getByRole('textbox', { name: 'S3 URI' });
      await addressBar.fill('data/t.parquet');
      await addressBar.press('Enter');
      const viewer = ws.getByRole('region', { name: 'File: t.parquet' });
      await viewer.getByText('Rows 1–100 of 300').waitFor();
      await viewer.getByText('300 matching rows').waitFor();

      await viewer.getByLabel('Column', { exact: true }).selectOption('price');
      await viewer.getByLabel('Match', { exact: true }).selectOption('lt');
      await viewer.getByLabel('Value', { exact: true }).fill('abc');
      await viewer.getByRole('button', { name: 'Apply filters' }).click();
      await viewer.getByText('price must be a number.').waitFor();
      assertEqual(await viewer.getByText('300 matching rows').count(), 1, 'nothing sent for an invalid value');
      await viewer.getByLabel('Value', { exact: true }).fill('15');
      await viewer.getByRole('button', { name: 'Apply filters' }).click();
      await viewer.getByText('Rows 1–9 of 9').waitFor();
      await viewer.getByText('Active filters').waitFor();

      const grid = viewer.getByRole('grid', { name: 'Parquet data rows' });
      await grid.getByRole('button', { name: 'payload column', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Expand JSON into columns' }).click();
      await grid.locator('[role="columnheader"]', { hasText: 'payload.a' }).waitFor();
      await grid.locator('[role="columnheader"]', { hasText: 'payload.b' }).waitFor();
      const v = await box(viewer, 'viewer');
      const g = await box(grid, 'grid');
      assert(g.width > v.width * 0.8, `the grid spans the viewer (${g.width} of ${v.width})`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-parquet.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

peer = await startS3rver().catch(() => null);
if (peer) await seed(peer.url);
const profile = testProfile('S3RVER', 'S3RVER');
process.on('exit', () => profile.remove());
for (const t of tests) t.host = { env: { ...profile.env, ...(peer ? { AWS_ENDPOINT_URL_S3: peer.url } : {}) } };
