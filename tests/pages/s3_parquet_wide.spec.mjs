// A Parquet object of 10,000 columns in the S3 viewer, against calderix-headless and a private
// s3rver: the table opens at its first columns with a line that says so, and the chooser brings
// any other column in.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { startS3rver } from './s3rver.mjs';
import { assert, assertEqual } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const COLUMNS = 10_000;

/** Twenty rows of c0 .. c9999, each value its row number times 10,000 plus its column. */
async function wideParquet() {
  const duck = createRequire(import.meta.url)(join(root, 'node_modules', '@duckdb', 'node-bindings-linux-x64', 'duckdb.node'));
  const dir = mkdtempSync(join(tmpdir(), 'calderix-parquet-wide-'));
  const file = join(dir, 'wide.parquet');
  const con = await duck.connect(await duck.open(':memory:'));
  const list = Array.from({ length: COLUMNS }, (_, c) => `i * ${COLUMNS} + ${c} AS c${c}`).join(', ');
  await duck.query(con, `COPY (SELECT ${list} FROM range(0, 20) t(i)) TO '${file}' (FORMAT parquet)`);
  const bytes = readFileSync(file);
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

let peer = null;

export const tests = [
  {
    name: 'S3: a Parquet file of 10,000 columns opens at its first 100, and the chooser shows any other',
    browser: { viewport: { width: 1400, height: 860 } },
    async run({ page, host }) {
      assert(peer, 's3rver is installed');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 's3');
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'wide' }).click();
      const address = ws.getByRole('textbox', { name: 'S3 URI' });
      await address.fill('wide.parquet');
      await address.press('Enter');
      const viewer = ws.getByRole('region', { name: 'File: wide.parquet' });
      await viewer.getByText('Showing 100 of 10,000 columns.').waitFor({ timeout: 60_000 });
      const grid = viewer.getByRole('grid', { name: 'Parquet data rows' });
      const headers = () => grid.locator('[role="columnheader"]').allTextContents();
      await grid.locator('[role="columnheader"]', { hasText: 'c99' }).first().waitFor();
      const first = await headers();
      assert(first.some((h) => h.includes('c0')) && !first.some((h) => /\bc100\b/.test(h)), `the first 100 columns only (${first.length} headers)`);
      assert((await page.evaluate(() => document.querySelectorAll('*').length)) < 20_000, 'the page holds no table of every column');

      await viewer.getByRole('button', { name: 'Choose columns…' }).click();
      const chooser = viewer.getByRole('group', { name: 'Columns to show' });
      await chooser.getByRole('checkbox', { name: 'c5', exact: true }).uncheck();
      await chooser.getByRole('searchbox', { name: 'Find a column' }).fill('c9999');
      await chooser.getByRole('checkbox', { name: 'c9999', exact: true }).check();
      await chooser.getByRole('button', { name: 'Show these columns' }).click();
      await grid.locator('[role="columnheader"]', { hasText: 'c9999' }).waitFor();
      const chosen = await headers();
      assert(!chosen.some((h) => /\bc5\b/.test(h)), 'the column left out is gone');
      // The first row's value of the far column reached the page: row 0, column 9999.
      await grid.getByText('9999', { exact: true }).first().waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
];

peer = await startS3rver().catch(() => null);
if (peer) {
  const put = async (path, body = '') => {
    const r = await fetch(`${peer.url}/${path}`, { method: 'PUT', body });
    if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
  };
  await put('wide');
  await put('wide/wide.parquet', await wideParquet());
}
const profile = testProfile('S3RVER', 'S3RVER');
process.on('exit', () => profile.remove());
for (const t of tests) t.host = { env: { ...profile.env, ...(peer ? { AWS_ENDPOINT_URL_S3: peer.url } : {}) } };
