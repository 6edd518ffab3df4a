// The DynamoDB workspace against calderix-headless and dynalite (tools/services.d/dynalite.sh,
// CALDERIX_DYNALITE_URL), seeded by tests/dynamodb/seed_dynalite.sh. Skipped without dynalite
// (tools/test.sh fails a CI run that skips them).
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual } from './harness.mjs';

const dynalite = process.env.CALDERIX_DYNALITE_URL;
const profile = testProfile('AKIDDYNALITE', 'dynalite-secret');
process.on('exit', () => profile.remove());
const env = { ...profile.env, AWS_ENDPOINT_URL_DYNAMODB: dynalite ?? '' };

const openDynamo = (page, host, favourites = []) => openWorkspace(page, host, 'dynamodb', { calderix_dynamodb_favourites: JSON.stringify(favourites) });

const flows = [
  {
    name: 'DynamoDB: a GSI query without strong consistency, then an empty filtered page that has a next page',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openDynamo(page, host);
      await ws.locator('[data-table="orders"]').click();
      await ws.getByText('status, createdAt').or(ws.getByText('byStatus, byTotal')).first().waitFor();
      await ws.getByRole('button', { name: 'Query', exact: true }).click();
      await ws.getByLabel('Table or index').selectOption('byStatus');
      assertEqual(await ws.getByText('Strongly consistent').count(), 0, 'a global index hides strong consistency');
      await ws.getByLabel('Partition key status').fill('open');
      await ws.getByRole('button', { name: 'Run query' }).click();
      await ws.getByText(/^Page 1 · 17 returned · 17 evaluated/).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-dynamodb-query.png') });
      await ws.locator('.ddb__table tbody tr, table tbody tr').first().click();
      const item = ws.getByRole('region', { name: 'Selected item' });
      await item.getByRole('button', { name: 'Typed JSON' }).click();
      assert((await item.locator('.cm-content').textContent()).includes('"S"'), 'the item as typed JSON');
      await item.getByRole('button', { name: 'Attributes' }).click();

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
      const ws = await openDynamo(page, host, [{ id: 'f1', profile: 'test', region: 'us-west-2', table: 'users', form, label: 'Ada' }]);
      await ws.locator('[data-table]').first().waitFor();
      await ws.getByRole('button', { name: 'Get item Ada' }).click();
      // Switching the scope and the read in the other region: a bound for a loaded machine.
      await ws.getByText(/^Page 1 · 1 returned/).waitFor({ timeout: 60_000 });
      assert(await ws.getByRole('gridcell', { name: 'Ada' }).isVisible(), 'the item read in the other region');
      assertEqual(await page.getByTestId('title-resource').textContent(), 'users', 'the title names the table');
    },
  },
];

for (const t of flows) {
  t.host = { env };
  if (!dynalite) t.skip = 'dynalite is not running (tools/services.d/dynalite.sh)';
}
export const tests = flows;
