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
