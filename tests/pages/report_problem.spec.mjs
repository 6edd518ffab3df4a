import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { assert, assertEqual } from './harness.mjs';

const fakes = join(dirname(fileURLToPath(import.meta.url)), '..', 'fakes', 'bin');
const opened = join(mkdtempSync(join(tmpdir(), 'calderix-report-')), 'xdg-open.log');

export const tests = [
  {
    name: 'Report a problem with no mail app: the page says where the report was saved',
    // xdg-open as on a system where nothing takes mailto: links.
    host: { env: { PATH: `${fakes}:${process.env.PATH}`, FAKE_XDG_OPEN_LOG: opened, FAKE_XDG_OPEN_FAIL: '1' } },
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      const about = page.getByRole('group', { name: 'About' });
      await about.getByRole('button', { name: 'Report a problem' }).click();
      const alert = about.getByRole('alert');
      await alert.waitFor();
      const sentence = (await alert.textContent()) ?? '';
      const m = /^Could not open your mail app\. The report is saved in (\/\S+): attach it to a mail to \S+@\S+\.$/.exec(sentence);
      assert(m, `the sentence names the saved report (${sentence})`);
      const saved = readFileSync(m[1], 'utf8');
      assert(saved.includes('problem report') && saved.includes('Recent warnings and errors.'), 'the saved file holds the report');
      assertEqual(readFileSync(opened, 'utf8').split('\n')[0], '1', 'the opener was asked once, with one argument');
    },
  },
];
