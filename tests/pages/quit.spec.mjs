// Quitting from the window, by keyboard and from Settings › About, and the sentence the window
// gives after an upgrade replaced the program under it. calderix-headless ends (status 0) on
// quit_app as the window does; a flow that quits waits for that end.
import { chmodSync, copyFileSync, mkdtempSync, readlinkSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, startHost, until } from './harness.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';
const FAKE_BIN = join(dirname(fileURLToPath(import.meta.url)), '..', 'fakes', 'bin');
const openerLog = join(tmpdir(), `calderix-opener-${process.pid}.log`);
const rail = (page) => page.getByRole('navigation', { name: 'Services' });

// The host's exit status, or 'still running' after the time allowed.
const exitOf = (host, ms = 10_000) => Promise.race([host.exited, new Promise((r) => setTimeout(() => r('still running'), ms))]);

async function openAbout(page, host) {
  await page.goto(host.url);
  await page.getByRole('button', { name: 'Close dialog' }).click();
  await rail(page).getByRole('button', { name: 'Settings' }).click();
  const about = page.getByRole('group', { name: 'About' });
  await about.getByRole('button', { name: 'Quit Calderix' }).waitFor();
  return about;
}

export const tests = [
  {
    name: 'Ctrl+Q quits from anywhere in the window: the host ends with status 0',
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await rail(page).getByRole('button', { name: 'SSM tunnels' }).click();
      await page.locator('[data-workspace="tunnels"]').waitFor();
      await page.keyboard.press('Control+q');
      assertEqual(await exitOf(host), 0, 'the program ended as its Quit ends it');
    },
  },
  {
    name: 'after an upgrade replaced the program under the window, About says a restart is due and Quit ends it',
    async run({ page, host }) {
      // A copy of the host in a folder of its own stands for the installed program.
      const dir = mkdtempSync(join(tmpdir(), 'calderix-upgrade-'));
      const installed = join(dir, 'calderix-headless');
      copyFileSync(readlinkSync(`/proc/${host.pid}/exe`), installed);
      chmodSync(installed, 0o755);
      const own = await startHost(installed);
      try {
        const about = await openAbout(page, own);
        assertEqual(await about.getByRole('button', { name: 'Restart now' }).count(), 0, 'nothing is due before the upgrade');
        assertEqual(await about.getByRole('button', { name: 'Quit Calderix' }).getAttribute('aria-keyshortcuts'), 'Control+Q', 'the button names its shortcut');

        // The upgrade, as dpkg makes it: the new program written beside the old one, renamed over it.
        writeFileSync(join(dir, 'calderix-headless.dpkg-new'), '#!/bin/sh\necho "calderix 9.9.9"\n', { mode: 0o755 });
        renameSync(join(dir, 'calderix-headless.dpkg-new'), installed);
        // The user comes back to the window.
        await page.evaluate(() => window.dispatchEvent(new Event('focus')));
        const line = about.getByText(/^Calderix 9\.9\.9 is installed; this window still runs \S+\. Restart Calderix to use the new version\.$/);
        await line.waitFor();
        assert(!(await about.textContent()).includes('install a newer calderix package'), 'no offer to install what is installed');
        assert(await about.getByRole('button', { name: 'Restart now' }).isVisible(), 'a restart is offered');
        if (SHOTS) {
          await line.scrollIntoViewIfNeeded();
          await page.screenshot({ path: `${SHOTS}/about-restart-due.png` });
        }

        await about.getByRole('button', { name: 'Quit Calderix' }).click();
        assertEqual(await exitOf(own), 0, 'Quit ended the program');
      } finally {
        await own.stop();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'Settings say when the menu-bar item could not be shown and when no file manager opened the data folder',
    // A desktop with no file manager: xdg-open says so and ends at once with status 3.
    host: { env: { PATH: `${FAKE_BIN}:${process.env.PATH}`, FAKE_XDG_OPEN_FAIL: '1', FAKE_XDG_OPEN_LOG: openerLog } },
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      const box = page.getByRole('checkbox', { name: 'Show Calderix in the menu bar' });
      await box.waitFor();
      await until(async () => !(await box.isDisabled()), 'the setting read');
      // calderix-headless has no place for the item: switching it on is refused, and said so.
      // The box shows the back end's answer, so it changes once the answer is in.
      const checked = () => box.isChecked();
      if (await checked()) {
        await box.click();
        await until(async () => !(await checked()), 'the item switched off');
      }
      await box.click();
      await page.getByText(/^Could not add the menu bar item: the desktop has no place for a menu-bar item$/).waitFor();
      await page.getByText(/^The menu-bar item could not be shown \(the desktop has no place for a menu-bar item\), so Calderix runs without it\./).waitFor();
      assert(await checked(), 'the setting stays as the user chose it');
      if (SHOTS) {
        await box.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${SHOTS}/settings-menu-bar.png` });
      }

      await page.getByRole('button', { name: 'Show in file manager' }).click();
      const notice = page.getByText(/^Could not open the data folder \(xdg-open ended at once with a failure\)\. It is \/.+\.$/);
      await notice.waitFor();
      rmSync(openerLog, { force: true });
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/settings-opener.png` });
    },
  },
];
