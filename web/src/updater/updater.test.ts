import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingTransport } from '../bridge/testTransport';
import { useTransport } from '../bridge';
import { shellUpdaterClient } from './shellUpdater';
import {
  SEEN_KEY,
  checkForUpdates,
  getUpdateState,
  installUpdate,
  isBetaVersion,
  openUpdateDialog,
  progressPercent,
  resetUpdateStore,
  updateErrorText,
  type DownloadEvent,
  type UpdateInfo,
  type UpdaterClient,
} from './updateStore';

const info: UpdateInfo = { version: '1.0.7-beta.1', currentVersion: '1.0.6', notes: 'Notes', date: null };

function fakeClient(overrides: Partial<UpdaterClient> = {}) {
  const c = {
    relaunched: 0,
    channel: vi.fn<UpdaterClient['channel']>(async () => 'server'),
    check: vi.fn<UpdaterClient['check']>(async () => info),
    downloadAndInstall: vi.fn<UpdaterClient['downloadAndInstall']>(async (on) => {
      on({ event: 'Started', data: { contentLength: 100 } });
      on({ event: 'Progress', data: { chunkLength: 40 } });
      on({ event: 'Progress', data: { chunkLength: 60 } });
      on({ event: 'Finished' });
    }),
    relaunch: vi.fn<UpdaterClient['relaunch']>(async () => {
      c.relaunched++;
    }),
  };
  return Object.assign(c, overrides) as typeof c;
}

beforeEach(() => window.localStorage.clear());
afterEach(() => resetUpdateStore());

describe('update texts', () => {
  it.each<[string, string]>([
    ['The update failed its signature check and was not installed.', 'The update failed its signature check and was not installed.'],
    ['Could not fetch a valid release JSON from the remote', 'No update has been published for this channel yet.'],
    ['Could not connect to the update server: Connection refused', 'Could not reach the update server. Check your connection and try again.'],
    ['operation Timed Out', 'Could not reach the update server. Check your connection and try again.'],
    ['timeout', 'Could not reach the update server. Check your connection and try again.'],
    ['The update server answered the download with HTTP 500.', 'The update server answered with an error (HTTP 500). Try again later.'],
    ['Calderix is updated by your package manager.', 'Calderix is updated by your package manager.'],
    ['This build has no update channel.', 'This build has no update channel, so it does not look for updates.'],
    ['The release has no build for linux-aarch64.', 'The new version has no build for this computer yet.'],
    ['This copy of Calderix cannot replace its own files. Install the update through the package manager that installed it.',
      'Calderix cannot replace its own files here. Install the update the way you installed Calderix.'],
    ['something else entirely', 'The update server did not answer as expected. Try again later.'],
  ])('%s', (raw, text) => expect(updateErrorText(new Error(raw))).toBe(text));

  it('recognises beta versions and computes progress', () => {
    expect(isBetaVersion('1.0.7-BETA.2')).toBe(true);
    expect(isBetaVersion('1.0.7-betamax')).toBe(false);
    expect(progressPercent(50, null)).toBeNull();
    expect(progressPercent(150, 100)).toBe(100);
    expect(progressPercent(1, 3)).toBe(33);
  });
});

describe('checks', () => {
  it('finds an update and remembers whether it was seen', async () => {
    resetUpdateStore(fakeClient());
    await checkForUpdates();
    expect(getUpdateState()).toMatchObject({ phase: 'available', info, lastResult: 'available', seen: false });
    openUpdateDialog();
    expect(window.localStorage.getItem(SEEN_KEY)).toBe('1.0.7-beta.1');
    resetUpdateStore(fakeClient());
    await checkForUpdates();
    expect(getUpdateState().seen).toBe(true);
  });

  it('an automatic failure stays quiet and keeps a known update; a manual one shows its error', async () => {
    const failing = fakeClient();
    resetUpdateStore(failing);
    await checkForUpdates();
    failing.check.mockRejectedValueOnce(new Error('dns failure'));
    await checkForUpdates(false);
    expect(getUpdateState()).toMatchObject({ phase: 'available', lastResult: 'failed', error: '' });
    failing.check.mockRejectedValueOnce(new Error('dns failure'));
    await checkForUpdates(true);
    expect(getUpdateState()).toMatchObject({
      phase: 'error',
      error: 'Could not reach the update server. Check your connection and try again.',
    });
  });

  it('a second check while one runs does nothing', async () => {
    let release: (v: UpdateInfo | null) => void = () => {};
    const c = fakeClient({ check: vi.fn(() => new Promise<UpdateInfo | null>((r) => (release = r))) });
    resetUpdateStore(c);
    const first = checkForUpdates();
    await Promise.resolve();
    await checkForUpdates();
    release(null);
    await first;
    expect(c.check).toHaveBeenCalledTimes(1);
    expect(getUpdateState()).toMatchObject({ phase: 'idle', lastResult: 'upToDate' });
  });
});

describe('installing', () => {
  it('tracks progress, then relaunches', async () => {
    const c = fakeClient();
    resetUpdateStore(c);
    await checkForUpdates();
    const phases: string[] = [];
    c.downloadAndInstall.mockImplementationOnce(async (on: (e: DownloadEvent) => void) => {
      on({ event: 'Started', data: { contentLength: null } });
      phases.push(`${getUpdateState().phase}:${getUpdateState().total}`);
      on({ event: 'Progress', data: { chunkLength: 10 } });
      phases.push(`${getUpdateState().downloaded}`);
      on({ event: 'Finished' });
      phases.push(getUpdateState().phase);
    });
    await installUpdate();
    expect(phases).toEqual(['downloading:null', '10', 'installing']);
    expect(c.relaunched).toBe(1);
  });

  it('a refused signature ends in the error phase without a relaunch', async () => {
    const c = fakeClient({
      downloadAndInstall: vi.fn(async () => {
        throw 'The update failed its signature check and was not installed.';
      }),
    });
    resetUpdateStore(c);
    await checkForUpdates();
    await installUpdate();
    expect(getUpdateState()).toMatchObject({
      phase: 'error',
      error: 'The update failed its signature check and was not installed.',
    });
    expect(c.relaunched).toBe(0);
  });
});

describe('shell calls', () => {
  it('check, download_and_install with a channel, restart', async () => {
    const transport = new RecordingTransport((cmd) =>
      cmd === 'plugin:updater|check'
        ? { rid: 7, currentVersion: '1.0.6', version: '1.0.7', date: null, body: '  Notes \n', rawJson: {} }
        : null,
    );
    useTransport(transport);
    const client = shellUpdaterClient();
    expect(await client.check()).toEqual({ version: '1.0.7', currentVersion: '1.0.6', notes: 'Notes', date: null });
    await client.downloadAndInstall(() => {});
    await client.relaunch();
    expect(transport.calls.map((c) => c.cmd)).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    const args = transport.calls[1].args as { rid: number; onEvent: string };
    expect(args.rid).toBe(7);
    expect(args.onEvent).toMatch(/^__CHANNEL__:\d+$/);
  });
});
