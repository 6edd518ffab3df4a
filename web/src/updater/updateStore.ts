import { useSyncExternalStore } from 'react';
import { readSetting, writeSetting } from '../lib/storage';
import { updateMessages as m } from './messages';
import type { UpdateChannel, UpdateInfo, UpdaterClient } from './updaterClient';

export type { DownloadEvent, UpdateChannel, UpdateInfo, UpdaterClient } from './updaterClient';

// The page-wide update state: checks, download and installation, and the dialog. The shell's
// updater (or the browser-preview simulation) sits behind an UpdaterClient.

export type UpdatePhase = 'idle' | 'checking' | 'available' | 'downloading' | 'installing' | 'error';

export interface UpdateState {
  phase: UpdatePhase;
  info: UpdateInfo | null;
  downloaded: number;
  total: number | null;
  error: string;
  lastChecked: number | null;
  lastResult: 'available' | 'upToDate' | 'failed' | null;
  seen: boolean;
  dialogOpen: boolean;
  /** Where updates come from; null until the program has said. Only 'server' is ever checked. */
  channel: UpdateChannel | null;
}

export const UPDATE_TIMING = {
  firstCheckMs: 5_000,
  intervalMs: 14_400_000,
};

export const SEEN_KEY = 'calderix.update.seen';

const initial: UpdateState = {
  phase: 'idle',
  info: null,
  downloaded: 0,
  total: null,
  error: '',
  lastChecked: null,
  lastResult: null,
  seen: false,
  dialogOpen: false,
  channel: null,
};

let state: UpdateState = initial;
const subscribers = new Set<() => void>();
let client: UpdaterClient | null = null;
let clientLoader: () => Promise<UpdaterClient> = async () => (await import('./shellUpdater')).defaultUpdaterClient();

function publish(next: Partial<UpdateState>): void {
  state = { ...state, ...next };
  for (const s of subscribers) s();
}

async function updater(): Promise<UpdaterClient> {
  if (!client) client = await clientLoader();
  return client;
}

export function getUpdateState(): UpdateState {
  return state;
}

export function subscribeUpdateState(listener: () => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

export function useUpdateState(): UpdateState {
  return useSyncExternalStore(subscribeUpdateState, getUpdateState, getUpdateState);
}

/** Tests: a fresh state and the client to use. */
export function resetUpdateStore(next?: UpdaterClient): void {
  state = initial;
  client = next ?? null;
  if (next) clientLoader = async () => next;
  scheduleStarted = false;
  channelLoad = null;
  for (const s of subscribers) s();
}

/** The update checker holds an update and is not checking: the sidebar marks its settings button. */
export function isUpdateReady(s: UpdateState): boolean {
  return s.info !== null && s.phase !== 'checking';
}

/** "-beta" followed by a word boundary, in any letter case. */
export function isBetaVersion(version: string): boolean {
  return /-beta\b/i.test(version);
}

/** The user's sentence for a failed check or installation: each known failure keeps its own. */
export function updateErrorText(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error ?? '');
  if (/signature/i.test(text)) return m.badSignature;
  if (/updated by your package manager/i.test(text)) return m.updatedByPackageManager;
  if (/no update channel/i.test(text)) return m.noUpdateChannel;
  if (/cannot replace its own files/i.test(text)) return m.cannotReplaceFiles;
  if (/has no build for/i.test(text)) return m.noBuildForComputer;
  if (/valid release JSON/i.test(text)) return m.nothingPublished;
  const status = /\bHTTP (\d{3})\b/.exec(text);
  if (status) return m.serverStatus(status[1]);
  if (/network|connect|dns|offline|fetch|sending request|timed? ?out/i.test(text)) return m.unreachable;
  return m.unexpected;
}

let channelLoad: Promise<UpdateChannel> | null = null;

/** Asks once where updates come from; a program that cannot say is taken to use the server. */
export function loadUpdateChannel(): Promise<UpdateChannel> {
  if (!channelLoad) {
    channelLoad = (async () => {
      let channel: UpdateChannel = 'server';
      try {
        channel = await (await updater()).channel();
      } catch {
        channel = 'server';
      }
      publish({ channel });
      return channel;
    })();
  }
  return channelLoad;
}

export function progressPercent(downloaded: number, total: number | null): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

function seenVersion(): string | null {
  return readSetting(SEEN_KEY);
}

export async function checkForUpdates(manual = false): Promise<void> {
  if (state.phase === 'checking' || state.phase === 'downloading' || state.phase === 'installing') return;
  // Off the server channel nobody is asked (the program would refuse with the channel's sentence).
  if (state.channel !== null && state.channel !== 'server') return;
  const before = state.phase;
  publish({ phase: 'checking', error: '' });
  try {
    const info = await (await updater()).check();
    if (info) {
      publish({
        phase: 'available',
        info,
        lastChecked: Date.now(),
        lastResult: 'available',
        seen: seenVersion() === info.version,
      });
    } else {
      publish({ phase: 'idle', info: null, lastChecked: Date.now(), lastResult: 'upToDate' });
    }
  } catch (error) {
    if (manual) {
      publish({ phase: 'error', error: updateErrorText(error), lastChecked: Date.now(), lastResult: 'failed' });
    } else {
      publish({ phase: before === 'available' ? 'available' : 'idle', lastChecked: Date.now(), lastResult: 'failed' });
    }
  }
}

export async function installUpdate(): Promise<void> {
  if (!state.info || state.phase === 'downloading' || state.phase === 'installing') return;
  publish({ phase: 'downloading', downloaded: 0, total: null, error: '' });
  try {
    const u = await updater();
    await u.downloadAndInstall((event) => {
      if (event.event === 'Started') {
        publish({ total: typeof event.data?.contentLength === 'number' ? event.data.contentLength : null });
      } else if (event.event === 'Progress') {
        publish({ downloaded: state.downloaded + (event.data?.chunkLength ?? 0) });
      } else if (event.event === 'Finished') {
        publish({ phase: 'installing' });
      }
    });
    await u.relaunch();
  } catch (error) {
    publish({ phase: 'error', error: updateErrorText(error) });
  }
}

export function openUpdateDialog(): void {
  if (state.info) writeSetting(SEEN_KEY, state.info.version);
  publish({ dialogOpen: true, seen: true });
}

export function closeUpdateDialog(): void {
  publish({ dialogOpen: false });
}

let scheduleStarted = false;

/**
 * Starts the checks once per page: soon after start, every 4 hours, and on return to the window;
 * none at all when updates do not come from the update server.
 */
export function startUpdateSchedule(): void {
  if (scheduleStarted) return;
  scheduleStarted = true;
  void loadUpdateChannel().then((channel) => {
    if (channel === 'server' && scheduleStarted) scheduleChecks();
  });
}

function scheduleChecks(): void {
  setTimeout(() => {
    void checkForUpdates(false);
    setInterval(() => void checkForUpdates(false), UPDATE_TIMING.intervalMs);
  }, UPDATE_TIMING.firstCheckMs);
  const onReturn = () => {
    if (document.visibilityState !== 'visible') return;
    if (state.lastChecked === null || Date.now() - state.lastChecked > UPDATE_TIMING.intervalMs) {
      void checkForUpdates(false);
    }
  };
  document.addEventListener('visibilitychange', onReturn);
  window.addEventListener('focus', onReturn);
}
