import { assert, assertEqual, clippedTexts } from './harness.mjs';

function entries(count, actionType, status = 'success') {
  return Array.from({ length: count }, (_, i) => [
    'log_activity_entry',
    {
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
    },
  ]);
}

// All but the last row go through one bridge connection; the last one through `--invoke`, a
// second process on the same data folder.
async function writeEntries(host, calls) {
  const answers = await host.invokeAll(calls.slice(0, -1));
  assertEqual(answers.length, calls.length - 1, 'every entry answered');
  answers.forEach((answer, i) => assertEqual(answer, true, `log_activity_entry accepted entry ${i}`));
  const [name, args] = calls[calls.length - 1];
  assertEqual(await host.invoke(name, args), true, 'log_activity_entry from --invoke accepted the entry');
}

// The time column in the desktop's time format: the host hands the page LC_TIME (LC_ALL first).
const TIME_FORMATS = [
  ['en_GB.UTF-8', /^\d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2}$/, 'a 24-hour British date'],
  ['en_US.UTF-8', /^[A-Z][a-z]{2} \d{1,2}, \d{4}, \d{2}:\d{2} (AM|PM)$/, 'a 12-hour American date'],
  ['de_DE.UTF-8', /^\d{1,2}\. [A-Z][a-z]{2}\.? \d{4}, \d{2}:\d{2}$/, 'a 24-hour German date'],
];

const timeFormatFlows = TIME_FORMATS.map(([lcTime, shape, what]) => ({
  name: `activity times read as ${what} under LC_TIME=${lcTime}`,
  host: { env: { LC_ALL: '', LC_TIME: lcTime, LANG: 'C.UTF-8' } },
  async run({ page, host }) {
    await writeEntries(host, entries(2, 'upload'));
    await page.goto(host.url);
    await page.getByRole('button', { name: 'Close dialog' }).click();
    await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('button', { name: 'Open activity log' }).click();
    await page.getByText('2 rows', { exact: true }).waitFor();
    const cells = await page.locator('[role="row"] [role="cell"], [role="row"] [role="gridcell"], tbody td').allTextContents();
    const times = cells.map((t) => t.trim()).filter((t) => /\d{2}:\d{2}/.test(t));
    assertEqual(times.length, 2, `one time per row (${cells.join(' | ')})`);
    for (const t of times) assert(shape.test(t), `${t} is ${what}`);
  },
}));

export const tests = [
  ...timeFormatFlows,
  {
    name: 'the activity log view pages and filters real rows',
    async run({ page, host }) {
      await writeEntries(host, [...entries(95, 'upload'), ...entries(12, 'download', 'unknown')]);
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
  {
    name: 'the activity log shows whole times and no size for entries without one',
    browser: { viewport: { width: 1200, height: 800 } },
    async run({ page, host }) {
      const entry = (path, fileSize) => ['log_activity_entry', {
        connectionId: 'conn-1', provider: 'aws', bucketName: 'pages-bucket', actionType: 'create_folder',
        objectPathBefore: path, objectPathAfter: null, status: 'success', errorMessage: null, fileSize, enableActivityLog: true,
      }];
      assertEqual(await host.invokeAll([entry('sized.txt', 2048), entry('folder/', null)]), [true, true], 'entries accepted');
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('button', { name: 'Open activity log' }).click();
      await page.getByText('2 rows', { exact: true }).waitFor();
      const column = (index) => page.locator(`[role="gridcell"][aria-colindex="${index}"]`);
      const sizes = await column(5).evaluateAll((cells) => Object.fromEntries(cells.map((c) => [c.closest('[role="row"]').textContent.includes('sized.txt') ? 'sized' : 'folder', c.textContent])));
      assertEqual(sizes, { folder: '', sized: '2.0 KB' }, 'a size where there is one, nothing where there is none');
      assertEqual(await clippedTexts(column(1)), [], 'no time is cut off');
    },
  },
];
