// Uploads as the Transfers panel shows them: bytes sent, rate and state. The clock is the
// caller's: every change carries the time it was made.

export type UploadStatus = 'uploading' | 'completed' | 'error' | 'cancelled';

export interface UploadJob {
  id: string;
  name: string;
  key: string;
  loaded: number;
  total: number;
  progress: number;
  startedAt: number;
  updatedAt: number;
  status: UploadStatus;
  error?: string;
}

/** Bytes a second since the upload started, up to its last change. */
export function uploadRate(job: Pick<UploadJob, 'loaded' | 'startedAt' | 'updatedAt'>): number {
  const seconds = (job.updatedAt - job.startedAt) / 1000;
  return seconds > 0 ? job.loaded / seconds : 0;
}

export function updateUpload(jobs: readonly UploadJob[], id: string, change: Partial<UploadJob>): UploadJob[] {
  return jobs.map((j) => (j.id === id ? { ...j, ...change } : j));
}

/** "Clear All" keeps the uploads still running. */
export function clearFinishedUploads(jobs: readonly UploadJob[]): UploadJob[] {
  return jobs.filter((j) => j.status === 'uploading');
}

/** One "upload-progress" event of a drop: which file, and how it stands. */
export interface UploadEvent {
  fileName: string;
  progress: number;
  status: string;
  size?: number;
}

const finished = (j: UploadJob) => j.status !== 'uploading';

/**
 * An event of a drop applied to its row (made on the file's first event). A row that has ended
 * stays as it ended: an event that arrives after the command's reply never reopens it.
 */
export function applyUploadEvent(jobs: readonly UploadJob[], id: string, make: () => UploadJob, e: UploadEvent, now: number): UploadJob[] {
  const row = jobs.find((j) => j.id === id);
  const list = row ? jobs : [...jobs, make()];
  const current = row ?? list[list.length - 1];
  if (finished(current)) return list as UploadJob[];
  const size = e.size ?? current.total;
  if (e.status === 'completed') return updateUpload(list, id, { status: 'completed', progress: 100, loaded: size, total: size, updatedAt: now });
  if (e.status === 'error') return updateUpload(list, id, { status: 'error', progress: e.progress, updatedAt: now });
  return updateUpload(list, id, { total: size, updatedAt: now });
}

/**
 * The rows of one drop as its command's reply ends them: on success every row still running
 * is done; on failure each such row failed with the command's sentence. So no order of events
 * can leave a row at 0 % after the command has answered.
 */
export function settleUploads(jobs: readonly UploadJob[], ids: ReadonlySet<string>, outcome: { ok: true } | { error: string }, now: number): UploadJob[] {
  return jobs.map((j) => {
    if (!ids.has(j.id) || finished(j)) return j;
    if ('error' in outcome) return { ...j, status: 'error', error: outcome.error, updatedAt: now };
    return { ...j, status: 'completed', progress: 100, loaded: j.total, updatedAt: now };
  });
}
