// A private s3rver for the window's S3 pictures (window.sh with CALDERIX_SMOKE_SCENES): a few
// buckets and one folder holding a text file, a Markdown file, a Parquet file, an image and two
// sub-folders. Prints "listening URL" once seeded and runs until it is stopped.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startS3rver } from '../pages/s3rver.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

async function parquetBytes() {
  const duck = createRequire(import.meta.url)(join(root, 'node_modules', '@duckdb', 'node-bindings-linux-x64', 'duckdb.node'));
  const dir = mkdtempSync(join(tmpdir(), 'calderix-parquet-'));
  const file = join(dir, 'sales.parquet');
  const con = await duck.connect(await duck.open(':memory:'));
  await duck.query(
    con,
    `COPY (SELECT i AS order_id, DATE '2026-01-01' + (i % 300)::INTEGER AS order_date, 'customer-' || (i % 97) AS customer, ` +
      `round(i * 1.37, 2)::DOUBLE AS amount, i % 3 = 0 AS refunded, '{"channel":"web","items":' || (i % 5) || '}' AS details ` +
      `FROM range(1, 2501) t(i)) TO '${file}' (FORMAT parquet)`,
  );
  const bytes = readFileSync(file);
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

const peer = await startS3rver('calderix-smoke-s3-');
if (!peer) {
  console.log('unavailable');
  process.exit(1);
}
const put = async (path, body = '') => {
  const r = await fetch(`${peer.url}/${path}`, { method: 'PUT', body });
  if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
};
for (const b of ['media', 'archive-2025', 'team-shared-documents']) await put(b);
const summary = [
  'Quarterly summary',
  '=================',
  '',
  'Revenue grew 12% against the previous quarter; the raw orders are in',
  's3://media/reports/sales.parquet and the chart in reports/chart.png.',
  '',
  ...Array.from({ length: 30 }, (_, i) => `line ${String(i + 1).padStart(2, '0')}: region ${['north', 'south', 'east', 'west'][i % 4]} closed ${100 + i * 7} orders`),
].join('\n');
await put('media/reports/summary.txt', summary);
await put('media/reports/notes.md', '# Notes\n\n- check the refunds column\n');
await put('media/reports/sales.parquet', await parquetBytes());
await put('media/reports/chart.png', readFileSync(join(root, 'data', 'icons', 'hicolor', '256x256', 'apps', 'dev.calderix.Calderix.png')));
await put('media/reports/2025/', '');
await put('media/reports/2025/q4.csv', 'month,total\noct,10\nnov,12\ndec,15\n');
await put('media/reports/2026/', '');
await put('media/reports/2026/jan.csv', 'month,total\njan,9\n');
await put('media/inbox/readme.txt', 'drop files here');
await put('media/index.html', '<h1>media</h1>');
await put('archive-2025/old.txt', 'old');
console.log(`listening ${peer.url}`);
process.on('SIGTERM', () => process.exit(0));
setInterval(() => undefined, 1 << 30);
