// What the update store asks of an updater: the shell's, or the browser preview's simulation.

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string;
  date: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/**
 * Where updates come from: the update server, the package manager (an apt source offers the
 * package), a newer package file (installed from a file no apt source offers), or nowhere (no
 * signing key).
 */
export type UpdateChannel = 'server' | 'packageManager' | 'packageFile' | 'none';

export interface UpdaterClient {
  channel(): Promise<UpdateChannel>;
  /** The update found, or null when there is none. */
  check(): Promise<UpdateInfo | null>;
  /** Downloads, verifies and installs the update of the last check. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}
