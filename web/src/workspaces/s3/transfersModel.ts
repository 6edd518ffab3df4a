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
  /** A folder job's objects, done so far and in all, as the back end counts them. */
  objectsTransferred?: number;
  totalObjects?: number;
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
  objectsTransferred?: number;
  totalObjects?: number;
}

/** What a folder job's command answers when it has copied its last object. */
export interface FolderTransferDone {
  objects: number;
  bytes: number;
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

const ended = (j: TransferJob) => j.status === 'completed' || j.status === 'error';

/**
 * An event moves its job's bytes and objects on. A job that has ended (by its last event or by
 * its command's reply) stays as it ended: events that arrive late never reopen it.
 */
export function applyProgress(jobs: readonly TransferJob[], e: TransferProgress): TransferJob[] {
  return jobs.map((j) =>
    j.id !== e.jobId || ended(j)
      ? j
      : {
          ...j,
          bytesTransferred: e.bytesTransferred,
          totalBytes: e.totalBytes,
          progress: e.totalBytes > 0 ? Math.round((e.bytesTransferred / e.totalBytes) * 100) : e.status === 'completed' ? 100 : 0,
          speed: e.speed,
          status: e.status === 'completed' ? 'completed' : 'active',
          error: e.error ?? undefined,
          ...(e.objectsTransferred !== undefined ? { objectsTransferred: e.objectsTransferred } : {}),
          ...(e.totalObjects !== undefined ? { totalObjects: e.totalObjects } : {}),
        },
  );
}

/** The job as its command's reply ends it: whole with its count, or failed with the sentence. */
export function finishJob(jobs: readonly TransferJob[], id: string, outcome: { done: FolderTransferDone | null } | { error: string }): TransferJob[] {
  return jobs.map((j) => {
    if (j.id !== id) return j;
    if ('error' in outcome) return { ...j, status: 'error', error: outcome.error, speed: 0 };
    const done = outcome.done;
    const bytes = done ? done.bytes : Math.max(j.totalBytes, j.bytesTransferred);
    return {
      ...j,
      status: 'completed',
      progress: 100,
      speed: 0,
      bytesTransferred: bytes,
      totalBytes: bytes,
      error: undefined,
      ...(done ? { objectsTransferred: done.objects, totalObjects: done.objects } : {}),
    };
  });
}

/** "Completed", with a folder job's count: "Completed · 2,500 objects, 1.2 MB". */
export function completedText(job: TransferJob): string {
  if (job.totalObjects === undefined) return 'Completed';
  const n = job.totalObjects;
  return `Completed · ${n.toLocaleString('en-US')} ${n === 1 ? 'object' : 'objects'}, ${formatBytes(job.bytesTransferred)}`;
}

/** A running folder job's count so far: "120 of 2,500 objects"; empty for a single object. */
export function objectsText(job: TransferJob): string {
  if (job.totalObjects === undefined) return '';
  return `${(job.objectsTransferred ?? 0).toLocaleString('en-US')} of ${job.totalObjects.toLocaleString('en-US')} objects`;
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

/** What the header needs of an upload row. */
export interface UploadState {
  status: 'uploading' | 'completed' | 'error' | 'cancelled';
}

/**
 * The panel's header over copy jobs and uploads together: busy while anything runs, then failed
 * when any job or upload failed (never "Transfers Complete" over a failure), else complete.
 */
export function panelHeader(jobs: readonly TransferJob[], uploads: readonly UploadState[] = []): { icon: PanelIcon; title: string } {
  const running = jobs.filter((j) => j.status === 'active' || j.status === 'pending').length;
  const uploading = uploads.filter((u) => u.status === 'uploading').length;
  const failed = jobs.filter((j) => j.status === 'error').length + uploads.filter((u) => u.status === 'error').length;
  if (running > 0) return { icon: 'busy', title: `Transferring ${running} ${running === 1 ? 'item' : 'items'}...` };
  if (uploading > 0) return { icon: 'busy', title: `Uploading ${uploading} ${uploading === 1 ? 'file' : 'files'}...` };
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

export const itemsText = (n: number) => `${n} ${n === 1 ? 'item' : 'items'}`;
export const destinationsText = (n: number) => `${n} ${n === 1 ? 'destination' : 'destinations'} selected`;

/** Destinations the dialog offers: every loaded account but the source, by name or bucket. */
export function destinationChoices(accounts: readonly S3Account[], sourceId: string | null, search: string): S3Account[] {
  const needle = search.trim().toLowerCase();
  return accounts.filter((a) => a.id !== sourceId && (!needle || a.name.toLowerCase().includes(needle) || a.bucketName.toLowerCase().includes(needle)));
}
