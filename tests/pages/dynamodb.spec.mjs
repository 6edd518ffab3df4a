// The DynamoDB workspace against calderix-headless and dynalite (tools/services.d/dynalite.sh,
// CALDERIX_DYNALITE_URL), seeded by tests/dynamodb/seed_dynalite.sh. Skipped without dynalite.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual } from './harness.mjs';

const dynalite = process.env.CALDERIX_DYNALITE_URL;
const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
writeFileSync(join(dir, 'config'), '[profile test]\nregion = eu-west-1\n');
writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDDYNALITE\naws_secret_access_key = dynalite-secret\n');
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
const env = { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL_DYNAMODB: dynalite ?? '' };

async function openDynamo(page, host, favourites = []) {
  await page.addInitScript((favs) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'dynamodb');
    localStorage.setItem('calderix_last_aws_profile', 'test');
    localStorage.setItem('calderix_dynamodb_favourites', JSON.stringify(favs));
  }, favourites);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  await page.locator('[data-workspace="dynamodb"]').first().waitFor();
}

const flows = [
  {
    name: 'DynamoDB: a GSI query without strong consistency, then an empty filtered page that has a next page',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await openDynamo(page, host);
      const ws = page.locator('[data-workspace="dynamodb"]');
      await ws.locator('[data-table="orders"]').click();
      await ws.getByText('status, createdAt').or(ws.getByText('byStatus, byTotal')).first().waitFor();
      await ws.getByRole('button', { name: 'Query', exact: true }).click();
      await ws.getByLabel('Table or index').selectOption('byStatus');
      assertEqual(await ws.getByText('Strongly consistent').count(), 0, 'a global index hides strong consistency');
      await ws.getByLabel('Partition key status').fill('open');
      await ws.getByRole('button', { name: 'Run query' }).click();
      await ws.getByText(/^Page 1 · 17 returned · 17 evaluated/).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-dynamodb-query.png') });

      await ws.getByRole('button', { name: 'Scan', exact: true }).first().click();
      await ws.getByRole('button', { name: /^Filter & projection/ }).click();
      await ws.getByLabel('Filter expression').fill('#s = :s');
      await ws.getByLabel('Expression names').fill('{"#s":"status"}');
      await ws.getByLabel('Expression values (typed)').fill('{":s":{"S":"cancelled"}}');
      await ws.getByLabel('Page size').fill('5');
      await ws.locator('form button[type="submit"]').click();
      await ws.getByText('No items returned on this page. More pages are available.').waitFor();
      assert(!(await ws.getByRole('button', { name: 'Next page' }).isDisabled()), 'Next page is offered');
      await ws.getByRole('button', { name: 'Next page' }).click();
      await ws.getByText(/^Page 2 · 0 returned · 5 evaluated/).waitFor();
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'DynamoDB: a favourite of another region switches the scope and runs there',
    async run({ page, host }) {
      const form = { operation: 'get', indexName: '', partitionValue: 'u1', sortValue: '', sortEnd: '', sortCondition: '', filterExpression: '', projectionExpression: '', namesJson: '', valuesJson: '', limit: 50, scanForward: true, consistentRead: false };
      await openDynamo(page, host, [{ id: 'f1', profile: 'test', region: 'us-west-2', table: 'users', form, label: 'Ada' }]);
      const ws = page.locator('[data-workspace="dynamodb"]');
      await ws.locator('[data-table]').first().waitFor();
      await ws.getByRole('button', { name: 'Get item Ada' }).click();
      await ws.getByText(/^Page 1 · 1 returned/).waitFor({ timeout: 15000 });
      assert(await ws.getByRole('cell', { name: 'Ada' }).isVisible(), 'the item read in the other region');
      assertEqual(await page.getByTestId('title-resource').textContent(), 'users', 'the title names the table');
    },
  },
];

for (const t of flows) t.host = { env };
if (!dynalite) console.log('skip dynamodb.spec.mjs: dynalite is not running (tools/services.d/dynalite.sh)');
export const tests = dynalite ? flows : [];
