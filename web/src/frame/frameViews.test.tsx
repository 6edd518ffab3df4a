import { cleanup, render } from '../testing/render';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { checkForUpdates, resetUpdateStore, UPDATE_TIMING, type UpdateChannel, type UpdateInfo } from '../updater/updateStore';
import { AboutSection } from './SystemSections';
import { ServiceRail } from './ServiceRail';
import { TitleBar } from './TitleBar';


const info: UpdateInfo = { version: '1.0.7-beta.1', currentVersion: '1.0.6', notes: '', date: null };
const firstCheck = UPDATE_TIMING.firstCheckMs;

beforeEach(() => {
  localStorage.clear();
  // The schedule's own first check stays out of these tests.
  UPDATE_TIMING.firstCheckMs = 3_600_000;
});

afterEach(async () => {
  await cleanup();
  resetUpdateStore();
  UPDATE_TIMING.firstCheckMs = firstCheck;
});

async function withUpdate(found: UpdateInfo | null) {
  resetUpdateStore({ channel: async () => 'server', check: async () => found, downloadAndInstall: async () => {}, relaunch: async () => {} });
  await checkForUpdates();
}

const titleBar = (
  <TitleBar page={null} name="EC2" resource="EC2 instances" showRegion={false} regionText={null} region="" contextRegion={null}
    profiles={[]} profile="" onRegion={() => {}} onProfile={() => {}} zoomFactor={1} insideShell={false} />
);
const rail = (
  <ServiceRail active="ec2" hidden={[]} collapsed={{}} settingsOpen={false} networkOpen={false}
    onSelect={() => {}} onToggleNetwork={() => {}} onToggleSettings={() => {}} />
);

describe('a ready update in the frame', () => {
  it.each<[string, UpdateInfo | null, string[], boolean]>([
    ['an update is ready', info, ['Update'], true],
    ['no update', null, [], false],
  ])('%s: the title bar button and the sidebar mark', async (_name, found, buttons, dot) => {
    await withUpdate(found);
    const bar = await render(<>{titleBar}{rail}</>);
    const updateButtons = [...bar.querySelectorAll('.update-button')].map((b) => b.textContent?.replace('New', '').trim());
    expect(updateButtons).toEqual(buttons);
    expect(bar.querySelector('.rail__dot') !== null).toBe(dot);
  });
});

// Where updates come from decides the About line: a package or a build without a signing key
// asks nobody and promises no check; a real check that fails keeps its own sentence.
describe('the About section and the update channel', () => {
  it.each<[string, UpdateChannel, string | null, string, boolean]>([
    ['installed package', 'packageManager', null, 'Calderix is updated by your package manager.', false],
    ['package installed from a file', 'packageFile', null, 'Installed from a package file: install a newer calderix package to update.', false],
    ['no signing key', 'none', null, 'This build has no update channel, so it does not look for updates.', false],
    ['no build for this computer', 'server', 'The release has no build for linux-x86_64.', 'The new version has no build for this computer yet.', true],
    ['bad signature', 'server', 'The update failed its signature check and was not installed.', 'The update failed its signature check and was not installed.', true],
    ['permission', 'server', 'This copy of Calderix cannot replace its own files. Install the update through the package manager that installed it.',
      'Calderix cannot replace its own files here. Install the update the way you installed Calderix.', true],
  ])('%s', async (_name, channel, failure, line, checkButton) => {
    let checks = 0;
    resetUpdateStore({
      channel: async () => channel,
      check: async () => {
        checks++;
        throw new Error(failure ?? 'asked');
      },
      downloadAndInstall: async () => {},
      relaunch: async () => {},
    });
    const about = await render(<AboutSection />);
    const button = [...about.querySelectorAll('button')].find((b) => b.textContent === 'Check for updates');
    expect(button !== undefined).toBe(checkButton);
    if (button) {
      expect(about.querySelector('.settings-row__hint')?.textContent).toBe('Calderix checks for updates every few hours.');
      await act(async () => button.click());
      await act(async () => new Promise((r) => setTimeout(r, 0)));
    } else {
      await act(async () => checkForUpdates(true));
    }
    expect(about.querySelector('.settings-row__hint')?.textContent).toBe(line);
    expect(checks).toBe(checkButton ? 1 : 0);
  });
});
