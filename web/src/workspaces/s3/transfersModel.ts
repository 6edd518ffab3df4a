// Copies of objects to other buckets and profiles as the Transfers panel shows them: jobs made
// from a selection and its destinations, progress events applied to them, the panel's texts
// and byte amounts. Nothing here touches the page or the back end.
import type { S3Account } from './s3Model';

export type JobStatus = 'pending' | 'active' | 'completed' | 'error';

export interface TransferJob {
  id: string;
  type: 'copy';
  sourceAccount: string;
  sourceBucket: string;
  sourceKey: string;
  destAccount: string;
  destBucket: string;
  destKey: string;
  fileName: string;
  isFolder: boolean;
  status: JobStatus;
  progress: number;
  bytesTransferred: number;
  totalBytes: number;
  speed: number;
  error?: string;
}

export interface Destination {
  accountId: string;
  bucketName: string;
  targetFolder: string;
}

export interface TransferProgress {
  jobId: string;
  bytesTransferred: number;
  totalBytes: number;
  speed: number;
  status: JobStatus;
  error?: string | null;
}

export interface TransferItem {
  key: string;
  name: string;
  size: number;
  isFolder: boolean;
}

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

export function newJobId(random: () => number = Math.random): string {
  let id = '';
  for (let i = 0; i < 9; i++) id += BASE36[Math.floor(random() * 36) % 36];
  return id;
}

/** The folder (with "/" added when missing) then the name; "/" after a folder's name. */
export function destKeyOf(folder: string, name: string, isFolder: boolean): string {
  const base = folder ? (folder.endsWith('/') ? folder : `${folder}/`) : '';
  return `${base}${name}${isFolder ? '/' : ''}`;
}

/** One pending job per destination and item. */
export function makeJobs(items: readonly TransferItem[], destinations: readonly Destination[], source: S3Account, newId: () => string = newJobId): TransferJob[] {
  const jobs: TransferJob[] = [];
  for (const d of destinations) {
    for (const o of items) {
      jobs.push({
        id: newId(),
        type: 'copy',
        sourceAccount: source.id,
        sourceBucket: source.bucketName,
        sourceKey: o.key,
        destAccount: d.accountId,
        destBucket: d.bucketName,
        destKey: destKeyOf(d.targetFolder.trim(), o.name, o.isFolder),
        fileName: o.name,
        isFolder: o.isFolder,
        status: 'pending',
        progress: 0,
        bytesTransferred: 0,
        totalBytes: o.size,
        speed: 0,
      });
    }
  }
  return jobs;
}

/** The activity entry written for the source account after a job finishes (`log_activity_entry`'s arguments). */
export function copyActivityEntry(job: TransferJob) {
  return {
    connectionId: job.sourceAccount,
    provider: 'aws',
    bucketName: job.sourceBucket,
    actionType: 'copy',
    objectPathBefore: job.sourceKey,
    objectPathAfter: `${job.destBucket}/${job.destKey}`,
    status: 'success',
    errorMessage: null,
    fileSize: null,
    enableActivityLog: true,
  };
}

export function applyProgress(jobs: readonly TransferJob[], e: TransferProgress): TransferJob[] {
  return jobs.map((j) =>
    j.id !== e.jobId
      ? j
      : {
          ...j,
          bytesTransferred: e.bytesTransferred,
          totalBytes: e.totalBytes,
          progress: e.totalBytes > 0 ? Math.round((e.bytesTransferred / e.totalBytes) * 100) : e.status === 'completed' ? 100 : 0,
          speed: e.speed,
          status: e.status,
          error: e.error ?? undefined,
        },
  );
}

/** Whether a drop of items from `source` on `target` makes jobs. */
export function canDropOn(target: S3Account, sourceId: string | null): boolean {
  return target.accessMode !== 'read-only' && target.id !== sourceId;
}

/** "Clear All" keeps the jobs still to run or running. */
export function clearAll(jobs: readonly TransferJob[]): TransferJob[] {
  return jobs.filter((j) => j.status === 'active' || j.status === 'pending');
}

export function retried(job: TransferJob): TransferJob {
  return { ...job, status: 'pending', progress: 0, error: undefined };
}

export type PanelIcon = 'busy' | 'error' | 'done';

export function panelHeader(jobs: readonly TransferJob[]): { icon: PanelIcon; title: string } {
  const running = jobs.filter((j) => j.status === 'active' || j.status === 'pending').length;
  const failed = jobs.filter((j) => j.status === 'error').length;
  if (running > 0) return { icon: 'busy', title: `Transferring ${running} ${running === 1 ? 'item' : 'items'}...` };
  if (failed > 0) return { icon: 'error', title: `${failed} ${failed === 1 ? 'Transfer' : 'Transfers'} Failed` };
  return { icon: 'done', title: 'Transfers Complete' };
}

/** "0 B", else B, KB, MB, GB or TB in steps of 1024 with up to two decimals. */
export function formatBytes(bytes: number): string {
  if (!bytes) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${Number(value.toFixed(2))} ${units[unit]}`;
}

export function totalSpeed(jobs: readonly TransferJob[]): number {
  return jobs.filter((j) => j.status === 'active').reduce((sum, j) => sum + j.speed, 0);
}

export function doneText(jobs: readonly TransferJob[]): string {
  return `${jobs.filter((j) => j.status === 'completed').length} / ${jobs.length} Done`;
}

/** The file entries directly inside a folder, each with the key it is streamed to. */
export function streamedEntries(entries: readonly { key: string; is_folder: boolean }[], sourcePrefix: string, destKey: string): { from: string; to: string }[] {
  return entries.filter((e) => !e.is_folder && e.key !== sourcePrefix).map((e) => ({ from: e.key, to: destKey + e.key.slice(sourcePrefix.length) }));
}

export const itemsText = (n: number) => `${n} ${n === 1 ? 'item' : 'items'}`;
export const destinationsText = (n: number) => `${n} ${n === 1 ? 'destination' : 'destinations'} selected`;

/** Destinations the dialog offers: every loaded account but the source, by name or bucket. */
export function destinationChoices(accounts: readonly S3Account[], sourceId: string | null, search: string): S3Account[] {
  const needle = search.trim().toLowerCase();
  return accounts.filter((a) => a.id !== sourceId && (!needle || a.name.toLowerCase().includes(needle) || a.bucketName.toLowerCase().includes(needle)));
}
