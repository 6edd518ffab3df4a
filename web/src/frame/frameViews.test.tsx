import { cleanup, render } from '../testing/render';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { checkForUpdates, resetUpdateStore, UPDATE_TIMING, type UpdateInfo } from '../updater/updateStore';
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
  resetUpdateStore({ check: async () => found, downloadAndInstall: async () => {}, relaunch: async () => {} });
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
