import { assert, assertEqual } from './harness.mjs';

async function writeEntries(host, count, actionType, status = 'success') {
  for (let i = 0; i < count; i++) {
    const answer = await host.invoke('log_activity_entry', {
      connectionId: 'conn-1',
      provider: 'aws',
      bucketName: 'pages-bucket',
      actionType,
      objectPathBefore: `${actionType}/file-${i}.txt`,
      objectPathAfter: null,
      status,
      errorMessage: status === 'success' ? null : 'timeout',
      fileSize: 1024 * (i + 1),
      enableActivityLog: true,
    });
    assertEqual(answer, true, 'log_activity_entry accepted the entry');
  }
}

export const tests = [
  {
    name: 'the activity log view pages and filters real rows',
    async run({ page, host }) {
      await writeEntries(host, 95, 'upload');
      await writeEntries(host, 12, 'download', 'unknown');
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('button', { name: 'Open activity log' }).click();

      const status = page.locator('.data-table__status');
      await page.getByText('100 rows', { exact: true }).waitFor();
      assert(await page.getByText('Page 1').isVisible(), 'paging shown for a full page');
      assert(await page.getByRole('button', { name: 'Previous page' }).isDisabled(), 'no previous page on page 1');
      await page.getByRole('button', { name: 'Next page' }).click();
      await page.getByText('7 rows', { exact: true }).waitFor();
      assert(await page.getByText('Page 2').isVisible(), 'second page');
      assert(await page.getByRole('button', { name: 'Next page' }).isDisabled(), 'no next page after a short page');

      // A filter change goes back to the first page.
      await page.getByRole('combobox', { name: 'Action type' }).click();
      await page.getByRole('option', { name: 'Download', exact: true }).click();
      await page.getByText('12 rows', { exact: true }).waitFor();
      assertEqual(await page.getByText('Page 2').count(), 0, 'back on the first page, paging hidden');
      assert((await page.getByText('Unknown timeout').count()) > 0, 'the unknown outcome shows its chip with the message');
      assertEqual(await status.textContent(), '12 rows', 'row count');

      await page.getByRole('searchbox', { name: 'Search activity by filename or path' }).fill('file-3.txt');
      await page.getByText('1 row', { exact: true }).waitFor();
    },
  },
];
