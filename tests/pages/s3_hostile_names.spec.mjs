// Object keys that try to pass for something else, against moto (an AWS emulator written apart
// from this program; it keeps objects in memory, so a key "../../../etc/passwd" is only a key):
// bidirectional controls, a parent-looking "..", ANSI escapes and HTML in names show as marks and
// text in the list, the viewer's title and its S3 URI, never reordered and never as markup.
import { assertNoLogErrors } from './applog.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, skipFlow } from './harness.mjs';
import { MOTO_KEYS, startMoto } from './moto.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
const KEYS = [
  'docs/invoice\u202Efdp.exe',
  'docs/report-\u2067txt.exe\u2069.pdf',
  'docs/ansi-\u001b[31mred\u001b[0m.log',
  'docs/<img src=x onerror="window.__hostile=1">.html',
  '../../../etc/passwd',
];

const moto = await startMoto([{ bucket: 'hostile', prefix: '', count: 0 }]);
process.on('exit', () => moto?.stop());
if (moto) await moto.run('put', 'hostile', ...KEYS);
const profile = testProfile(MOTO_KEYS.keyId, MOTO_KEYS.secret);
process.on('exit', () => profile.remove());

async function openPath(ws, path) {
  const address = ws.getByRole('textbox', { name: 'S3 URI' });
  await address.fill(path);
  await address.press('Enter');
}

export const tests = [
  {
    name: 'S3: hostile object names show as marks and text in the list, the viewer title and the URI, and ".." as a quoted name',
    browser: { viewport: { width: 1024, height: 640 } },
    host: { env: { ...profile.env, ...(moto ? { AWS_ENDPOINT_URL_S3: moto.url } : {}), CALDERIX_TEST_PAGE_ZOOM: '1' } },
    async run({ page, host }) {
      if (!moto) skipFlow('moto_server is not installed: the S3 flows against moto are skipped');
      const ws = await openWorkspace(page, host, 's3');
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'hostile' }).click();
      const list = ws.getByRole('grid', { name: 'S3 objects' });

      // The root: the folder the key "../../../etc/passwd" makes is a name in quotes, not the parent.
      const dots = list.locator('tr[data-key="../"] .s3-list__name');
      await dots.waitFor();
      assertEqual(await dots.textContent(), '“..”', 'a folder named ".." reads as a name');

      await openPath(ws, 's3://hostile/docs/');
      const names = list.locator('tbody tr[data-key] .s3-list__name');
      await list.locator('tr[data-key="docs/invoice\u202Efdp.exe"]').waitFor();
      const shown = (await names.allTextContents()).sort();
      assertEqual(shown, [
        '<img src=x onerror="window.__hostile=1">.html',
        'ansi-ESC[31mredESC[0m.log',
        'invoice⟨RLO⟩fdp.exe',
        'report-⟨RLI⟩txt.exe⟨PDI⟩.pdf',
      ], 'every hidden character shows as a mark, markup as its text');
      const leaks = await page.evaluate(() => ({
        images: document.querySelectorAll('.s3-list__table img').length,
        ran: window.__hostile ?? null,
        // no text node in the list holds a bidirectional control
        bidi: [...document.querySelectorAll('.s3-list__table td')].some((td) => /[\u202A-\u202E\u2066-\u2069]/.test(td.textContent)),
      }));
      assertEqual(leaks, { images: 0, ran: null, bidi: false }, 'no markup, no script, no reordering');
      for (const size of [{ width: 1024, height: 640 }, { width: 1366, height: 768 }]) {
        await page.setViewportSize(size);
        if (SHOTS) await page.screenshot({ path: `${SHOTS}/s3-hostile-names-${size.width}.png` });
      }

      // The viewer: its title, its details and its status bar.
      await list.locator('tr[data-key="docs/invoice\u202Efdp.exe"] .s3-list__name').dblclick();
      const viewer = ws.getByRole('region', { name: 'File: invoice⟨RLO⟩fdp.exe' });
      await viewer.waitFor();
      assertEqual(await viewer.locator('.s3-viewer__name').textContent(), 'invoice⟨RLO⟩fdp.exe', 'the title');
      await viewer.getByText('s3://hostile/docs/invoice⟨RLO⟩fdp.exe', { exact: true }).first().waitFor();
      await viewer.getByRole('button', { name: 'Show file details' }).click();
      const details = viewer.getByRole('complementary', { name: 'File details' });
      await details.getByText('s3://hostile/docs/invoice⟨RLO⟩fdp.exe', { exact: true }).waitFor();
      const bidiLeft = await page.evaluate(() => /[\u202A-\u202E\u2066-\u2069]/.test(document.querySelector('.s3-viewer').textContent));
      assert(!bidiLeft, 'no bidirectional control in the viewer');
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/s3-hostile-viewer-1366.png` });
      assertNoLogErrors(host);
    },
  },
];
