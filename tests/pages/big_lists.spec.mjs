// Workspaces on an account with 50,000 alarms, 50,000 buckets or 6,000 log groups: the lists draw
// only the rows in view, so the page stays small; the keyboard reaches the list from the window's
// first Tab stop and its last row with End; the log groups keep their bound of 5,000 and its sentence. The big listings are answered in the browser (bridge_answers.mjs);
// everything else is the real host.
import { awsProfiles, openWorkspace } from './aws_scope.mjs';
import { answerInBrowser, bigListAnswers, logGroupsAnswer } from './bridge_answers.mjs';
import { assert, assertEqual, until } from './harness.mjs';

const COUNT = 50_000;
// The page's whole DOM with one of these workspaces open; drawing every row took over 250,000.
const NODE_BOUND = 30_000;
const profile = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDEXAMPLE' } }, 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY');
process.on('exit', () => profile.remove());

const nodes = (page) => page.evaluate(() => document.getElementsByTagName('*').length);
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return { alarm: el?.getAttribute('data-alarm') ?? null, at: Number(el?.getAttribute('aria-posinset') ?? 0), role: el?.getAttribute('role') ?? null };
});

/** Whether the element is inside the visible part of its scrolling list. */
const inView = (locator) => locator.evaluate((el) => {
  const list = el.closest('.virtual-list').getBoundingClientRect();
  const row = el.getBoundingClientRect();
  return row.top >= list.top - 1 && row.bottom <= list.bottom + 1 && row.height > 0;
});

export const tests = [
  {
    name: 'Big lists: 50,000 alarms, a bounded page, the list reached by the skip link and its end by End',
    host: { env: profile.env },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await answerInBrowser(page, bigListAnswers(COUNT));
      const ws = await openWorkspace(page, host, 'alarms');
      const list = ws.getByRole('listbox', { name: 'CloudWatch alarms' });
      await list.locator('[data-alarm]').first().waitFor();
      assertEqual(await list.locator('[role="option"]').first().getAttribute('aria-setsize'), String(COUNT), 'the list knows every alarm');
      const drawn = await list.locator('[role="option"]').count();
      assert(drawn > 5 && drawn < 100, `rows drawn: ${drawn}`);
      const before = await nodes(page);
      assert(before < NODE_BOUND, `DOM nodes: ${before}`);

      // The window's first Tab stop skips the title bar and the rail to the list's Tab stop.
      await page.locator('body').focus();
      await page.keyboard.press('Tab');
      assertEqual(await page.evaluate(() => document.activeElement?.textContent), 'Skip to workspace', 'the first Tab stop');
      await page.keyboard.press('Enter');
      const first = await focused(page);
      assertEqual([first.role, first.at], ['option', 1], 'the skip lands on the first alarm');

      await page.keyboard.press('End');
      const last = await focused(page);
      assertEqual(last.at, COUNT, 'End reaches the last alarm');
      const lastRow = list.locator(`[data-alarm="${last.alarm}"]`);
      // The focus moves at once; the list scrolls to it on its next frame.
      await until(() => inView(lastRow), 'the last alarm is scrolled into view');
      assert((await nodes(page)) < NODE_BOUND, 'still a bounded page at the end');
      assertEqual(await list.locator('[tabindex="0"]').count(), 1, 'one Tab stop');

      await page.keyboard.press('PageUp');
      const up = await focused(page);
      assert(up.at < COUNT && up.at > COUNT - 40, `PageUp moves a page up: ${up.at}`);
      await page.keyboard.press('Home');
      assertEqual((await focused(page)).at, 1, 'Home goes back to the first');
      await until(() => inView(list.locator('[aria-posinset="1"]')), 'the first alarm is in view again');
    },
  },
  {
    name: 'Big lists: 50,000 buckets in the pane and in the title bar picker, counted and filtered',
    host: { env: profile.env },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await answerInBrowser(page, bigListAnswers(COUNT));
      const ws = await openWorkspace(page, host, 's3');
      const list = ws.getByRole('listbox', { name: 'Buckets' });
      await list.locator('.s3-bucket').first().waitFor();
      assert((await nodes(page)) < NODE_BOUND, 'a bounded page with every bucket listed');

      const picker = page.getByRole('combobox', { name: 'Bucket' });
      await picker.click();
      const options = page.locator('.select-content').getByRole('option');
      await options.first().waitFor();
      const shown = await options.count();
      assert(shown > 5 && shown < 100, `picker options drawn: ${shown}`);
      assert((await nodes(page)) < NODE_BOUND, 'a bounded page with the picker open');
      await page.locator('.select-content').getByRole('searchbox', { name: 'Filter' }).fill('bucket-049999');
      await page.locator('.select-content').getByRole('option', { name: 'bucket-049999' }).waitFor();
      assertEqual(await options.count(), 1, 'the filter narrows the picker to one bucket');
      await page.keyboard.press('Escape');
      await page.locator('.select-content').waitFor({ state: 'detached' });

      // The pane counts its buckets and filters them.
      await ws.getByText('50,000 buckets', { exact: true }).waitFor();
      await ws.getByRole('searchbox', { name: 'Filter buckets' }).fill('bucket-04999');
      await ws.getByText('10 of 50,000 buckets', { exact: true }).waitFor();
      assertEqual(await list.locator('.s3-bucket').count(), 10, 'the pane lists the ten buckets that match');
      await ws.getByRole('searchbox', { name: 'Filter buckets' }).fill('no-such-bucket');
      await ws.getByText('No matching buckets.').waitFor();
    },
  },
  {
    name: 'Big lists: log groups stop at 5,000 with their sentence at the end of the list, and no Load more',
    host: { env: profile.env },
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      await answerInBrowser(page, logGroupsAnswer(6_000));
      const ws = await openWorkspace(page, host, 'logs');
      const list = ws.getByRole('listbox', { name: 'Log groups' });
      const first = list.locator('[data-group]').first();
      await first.waitFor();
      assertEqual(await first.getAttribute('aria-setsize'), '5000', 'the list stops at 5,000 groups');
      assert((await nodes(page)) < NODE_BOUND, 'a bounded page');
      await first.focus();
      await page.keyboard.press('End');
      assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('data-group')), '/app/group-04999', 'End reaches the last group kept');
      const sentence = ws.getByText('Showing the first 5,000 groups. Search by prefix to narrow.');
      await sentence.scrollIntoViewIfNeeded();
      assert(await sentence.isVisible(), 'the bound says so below the last group');
      assertEqual(await ws.getByRole('button', { name: 'Load more log groups' }).count(), 0, 'no Load more at the bound');
    },
  },
];
