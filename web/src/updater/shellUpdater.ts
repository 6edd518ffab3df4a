import { Channel, invoke, isInsideShell } from '../bridge';
import type { DownloadEvent, UpdateChannel, UpdateInfo, UpdaterClient } from './updaterClient';

// The shell's updater and relaunch calls; outside the shell, a simulation for the browser
// preview of the pages.

interface UpdateResource {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export function shellUpdaterClient(): UpdaterClient {
  let rid: number | null = null;
  return {
    async channel(): Promise<UpdateChannel> {
      const answer = await invoke<string>('update_channel');
      return answer === 'packageManager' || answer === 'packageFile' || answer === 'none' ? answer : 'server';
    },
    async check(): Promise<UpdateInfo | null> {
      const found = await invoke<UpdateResource | null>('plugin:updater|check');
      if (!found) {
        rid = null;
        return null;
      }
      rid = found.rid;
      return {
        version: found.version,
        currentVersion: found.currentVersion,
        notes: (found.body ?? '').trim(),
        date: found.date ?? null,
      };
    },
    async downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
      if (rid === null) throw new Error('No update to install.');
      const channel = new Channel<DownloadEvent>(onEvent);
      await invoke('plugin:updater|download_and_install', { onEvent: channel, rid });
    },
    async relaunch(): Promise<void> {
      await invoke('plugin:process|restart');
    },
  };
}

const pageLoaded = Date.now();

export function simulatedUpdaterClient(): UpdaterClient {
  return {
    async channel(): Promise<UpdateChannel> {
      return 'server';
    },
    async check(): Promise<UpdateInfo | null> {
      if (!new URLSearchParams(window.location.search).has('update')) return null;
      return {
        version: '1.0.7-beta.202610071630',
        currentVersion: '1.0.6',
        notes: 'Faster tunnel start.\nClearer S3 transfer progress.\nFixes for the alarm watch.',
        date: new Date(pageLoaded - 2 * 3_600_000).toISOString(),
      };
    },
    async downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
      const total = 18_400_000;
      onEvent({ event: 'Started', data: { contentLength: total } });
      for (let i = 0; i < 20; i++) {
        await new Promise((r) => setTimeout(r, 140));
        onEvent({ event: 'Progress', data: { chunkLength: total / 20 } });
      }
      onEvent({ event: 'Finished' });
    },
    async relaunch(): Promise<void> {
      await new Promise((r) => setTimeout(r, 900));
      window.location.replace(`${window.location.pathname}?service=s3`);
    },
  };
}

export function defaultUpdaterClient(): UpdaterClient {
  return isInsideShell() ? shellUpdaterClient() : simulatedUpdaterClient();
}
