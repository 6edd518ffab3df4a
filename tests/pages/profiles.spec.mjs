// The title bar's profile picker as the environment and the AWS files shape it: AWS_PROFILE
// chooses the profile when the page has none remembered, a broken line of the files is named in
// the picker's tooltip and on the settings page, and the empty picker names the files it searched.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual } from './harness.mjs';

const dir = mkdtempSync(join(tmpdir(), 'calderix-profiles-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
const config = join(dir, 'config');
writeFileSync(config, '[profile dev]\nregion = eu-west-1\n[profile ops]\nregion = eu-west-1\n[default\nregion = us-east-1\n');
const missing = join(dir, 'nowhere');

async function openPicker(page, host) {
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  await welcome.waitFor();
  await page.getByRole('button', { name: 'Close dialog' }).click();
  return page.getByRole('combobox', { name: 'AWS profile' });
}

export const tests = [
  {
    name: 'AWS_PROFILE chooses the profile, and a broken header is named with its file and line',
    host: { env: { AWS_CONFIG_FILE: config, AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_PROFILE: 'ops', AWS_DEFAULT_PROFILE: '' } },
    async run({ page, host }) {
      const picker = await openPicker(page, host);
      const note = `Line 5 of ${config} opens a section header without closing it with "]"; that section was skipped.`;
      await page.waitForFunction(() => document.querySelector('[aria-label="AWS profile"]')?.textContent?.includes('ops'));
      assertEqual(await picker.getAttribute('title'), `Switch AWS profile\n${note}`, 'the tooltip carries the note');
      await page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' }).click();
      const notes = page.getByRole('list', { name: 'Problems in the AWS files' });
      await notes.waitFor();
      assertEqual((await notes.innerText()).trim(), note, 'the settings page lists it');
      await page.getByText(`Calderix reads profiles from ${config} and ${join(dir, 'credentials')}.`, { exact: false }).waitFor();
    },
  },
  {
    name: 'the empty picker names the files it searched',
    host: { env: { AWS_CONFIG_FILE: missing, AWS_SHARED_CREDENTIALS_FILE: join(dir, 'no-credentials'), AWS_PROFILE: '', AWS_DEFAULT_PROFILE: '' } },
    async run({ page, host }) {
      const picker = await openPicker(page, host);
      await page.waitForFunction(() => (document.querySelector('[aria-label="AWS profile"]')?.getAttribute('title') ?? '').startsWith('No profiles found in /'));
      const title = await picker.getAttribute('title');
      assertEqual(title, `No profiles found in ${missing} or ${join(dir, 'no-credentials')}`, 'both files named');
      assert(!title.includes('~/.aws'), 'not the home folder it did not search');
    },
  },
];
