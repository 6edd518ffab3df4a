// Copies to other buckets and profiles as jobs of the Transfers panel: each job runs in the back
// end, reports progress through "transfer-progress", and can be retried or cleared.
import { useRef, useState } from 'react';
import { listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { s3 } from './commands';
import { m } from './messages';
import type { S3Account } from './s3Model';
import {
  applyProgress,
  clearAll as clearFinished,
  copyActivityEntry,
  finishJob,
  makeJobs,
  retried,
  type Destination,
  type FolderTransferDone,
  type TransferItem,
  type TransferJob,
  type TransferProgress,
} from './transfersModel';

/** How often the Transfers panel takes in the progress heard since it last drew. */
const PROGRESS_EVERY_MS = 100;

export function useCopyJobs({ allAccounts, done, fail, onFinished }: {
  allAccounts: readonly S3Account[];
  done: (text: string) => void;
  fail: (text: string) => void;
  onFinished: (destinations: S3Account[]) => void;
}) {
  const [jobs, setJobs] = useState<TransferJob[]>([]);
  // A folder job reports an event or two an object: they are applied together, at most ten times
  // a second, so a folder of thousands of small objects does not draw the workspace thousands of
  // times. Whatever is waiting is applied before a reply ends its job, and when the jobs end.
  const waiting = useRef<{ events: TransferProgress[]; timer: ReturnType<typeof setTimeout> | null }>({ events: [], timer: null });
  const applyWaiting = () => {
    const w = waiting.current;
    if (w.timer !== null) clearTimeout(w.timer);
    w.timer = null;
    const events = w.events;
    w.events = [];
    if (events.length) setJobs((js) => events.reduce((at, e) => applyProgress(at, e), js));
  };
  const heard = (e: TransferProgress) => {
    const w = waiting.current;
    w.events.push(e);
    w.timer ??= setTimeout(applyWaiting, PROGRESS_EVERY_MS);
  };

  const runJob = async (job: TransferJob) => {
    const from = allAccounts.find((a) => a.id === job.sourceAccount);
    const to = allAccounts.find((a) => a.id === job.destAccount);
    if (!from || !to) throw new Error(m.unknownBucket);
    setJobs((js) => js.map((j) => (j.id === job.id && j.status === 'pending' ? { ...j, status: 'active' } : j)));
    // The reply ends the job, whatever events came before it or come after it.
    let done: FolderTransferDone | null = null;
    try {
      if (from.awsProfile === to.awsProfile) {
        if (job.isFolder) await s3.copyFolderJob(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, job.destBucket, job.destKey);
        else await s3.copyFileJob(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, job.destBucket, job.destKey);
      } else if (job.isFolder) {
        // The back end lists the folder to its end, sub-folders included, and ends the job once.
        done = await s3.streamTransferFolder(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, to.awsProfile, job.destBucket, job.destKey);
      } else {
        await s3.streamTransferObject(job.id, from.awsProfile, job.sourceBucket, job.sourceKey, to.awsProfile, job.destBucket, job.destKey);
      }
    } catch (error) {
      const text = errorText(error, m.listFailed);
      applyWaiting();
      setJobs((js) => finishJob(js, job.id, { error: text }));
      throw error;
    }
    applyWaiting();
    setJobs((js) => finishJob(js, job.id, { done }));
    try {
      await s3.logActivity(copyActivityEntry(job));
    } catch (error) {
      console.warn('Failed to log activity:', error);
    }
  };

  const runJobs = async (run: TransferJob[]) => {
    if (run.length === 0) return;
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listen<TransferProgress>('transfer-progress', (e) => heard(e.payload));
    } catch (error) {
      console.warn(error);
    }
    try {
      for (const job of run) await runJob(job);
      onFinished(run.map((job) => allAccounts.find((a) => a.id === job.destAccount)).filter((a): a is S3Account => !!a));
      done('Transfer completed successfully');
    } catch (error) {
      console.warn('Transfer failed:', error);
      fail(`Transfer failed: ${errorText(error, '')}`);
    } finally {
      unlisten?.();
      applyWaiting();
    }
  };

  const start = (source: S3Account, items: readonly TransferItem[], destinations: Destination[]) => {
    const made = makeJobs(items, destinations, source);
    setJobs((js) => [...js, ...made]);
    void runJobs(made);
  };

  return {
    jobs,
    start,
    retry: (job: TransferJob) => {
      const again = retried(job);
      setJobs((js) => js.map((j) => (j.id === job.id ? again : j)));
      void runJobs([again]);
    },
    clear: (job: TransferJob) => setJobs((js) => js.filter((j) => j.id !== job.id)),
    clearAll: () => setJobs((js) => clearFinished(js)),
  };
}
