import { AlertCircle, CheckCircle2, ChevronDown, ChevronUp, Loader2, RotateCcw, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button, IconButton } from '../../kit';
import { completedText, doneText, formatBytes, objectsText, panelHeader, totalSpeed, type TransferJob } from './transfersModel';
import { uploadRate, type UploadJob } from './uploadJobs';

// The floating panel of copy jobs and uploads at the bottom right: progress, rate, retry, cancel and clear.

function UploadRow({ job, onCancel, onClear }: { job: UploadJob; onCancel: () => void; onClear: () => void }) {
  return (
    <li className="s3-transfers__job" data-status={job.status} aria-label={`Upload ${job.name}`}>
      <div className="s3-transfers__row">
        <span className="s3-transfers__name" title={job.key}>{job.name}</span>
        <span className="chip chip--neutral">upload</span>
        <span className="s3-transfers__actions">
          {job.status === 'uploading' ? <IconButton label={`Cancel upload of ${job.name}`} icon={<X size={12} />} onClick={onCancel} /> : <IconButton label="Clear" icon={<X size={12} />} onClick={onClear} />}
        </span>
      </div>
      <div className="s3-transfers__progress">
        <span>{`${formatBytes(job.loaded)} of ${formatBytes(job.total)}`}</span>
        <span>{`${formatBytes(uploadRate(job))}/s`}</span>
        <span>{`${job.progress}%`}</span>
        <progress max={100} value={job.progress} aria-label={`${job.name} progress`} />
      </div>
      {job.status === 'completed' && <div className="s3-transfers__done">Completed</div>}
      {(job.status === 'error' || job.status === 'cancelled') && (
        <div className="s3-transfers__failed">
          <span>{job.status === 'cancelled' ? 'Cancelled' : 'Failed'}</span> <span>{job.error}</span>
        </div>
      )}
    </li>
  );
}

/** Room the floating panel takes at the bottom of the window: its height and its 16 px margin, 0 when it is absent. */
function usePanelRoom(onRoom: ((px: number) => void) | undefined, shown: boolean) {
  const ref = useRef<HTMLElement>(null);
  const report = useRef(onRoom);
  report.current = onRoom;
  useEffect(() => {
    const el = ref.current;
    if (!el) {
      report.current?.(0);
      return;
    }
    const tell = () => report.current?.(el.offsetHeight + 24);
    tell();
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(tell);
    watch?.observe(el);
    return () => {
      watch?.disconnect();
      report.current?.(0);
    };
  }, [shown]);
  return ref;
}

export function TransfersPanel({ jobs, uploads = [], onRetry, onClear, onClearAll, onCancelUpload, onClearUpload, onRoom }: {
  jobs: readonly TransferJob[];
  uploads?: readonly UploadJob[];
  onRetry: (job: TransferJob) => void;
  onClear: (job: TransferJob) => void;
  onClearAll: () => void;
  onCancelUpload?: (job: UploadJob) => void;
  onClearUpload?: (job: UploadJob) => void;
  /** The height the panel covers at the bottom of the window, so the views above it can end there. */
  onRoom?: (px: number) => void;
}) {
  const [minimised, setMinimised] = useState(false);
  const ref = usePanelRoom(onRoom, jobs.length > 0 || uploads.length > 0);
  if (jobs.length === 0 && uploads.length === 0) return null;
  const header = panelHeader(jobs, uploads);
  const completed = jobs.some((j) => j.status === 'completed') || uploads.some((u) => u.status !== 'uploading');
  return (
    <aside className="s3-transfers" aria-label="Transfers" ref={ref}>
      <div className="s3-transfers__head" onClick={() => setMinimised((v) => !v)}>
        {header.icon === 'busy' ? <Loader2 size={14} className="spin" aria-hidden /> : header.icon === 'error' ? <AlertCircle size={14} aria-hidden className="s3-transfers__error" /> : <CheckCircle2 size={14} aria-hidden className="s3-transfers__ok" />}
        <span className="s3-transfers__title">{header.title}</span>
        {completed && !minimised && (
          <Button title="Clear Completed" onClick={(e) => { e.stopPropagation(); onClearAll(); }}>Clear All</Button>
        )}
        <IconButton label={minimised ? 'Expand transfers' : 'Minimize transfers'} icon={minimised ? <ChevronUp size={14} /> : <ChevronDown size={14} />} onClick={(e) => { e.stopPropagation(); setMinimised((v) => !v); }} />
      </div>
      {!minimised && (
        <>
          <ul className="s3-transfers__list">
            {uploads.map((u) => (
              <UploadRow key={u.id} job={u} onCancel={() => onCancelUpload?.(u)} onClear={() => onClearUpload?.(u)} />
            ))}
            {jobs.map((j) => (
              <li key={j.id} className="s3-transfers__job" data-status={j.status}>
                <div className="s3-transfers__row">
                  <span className="s3-transfers__name" title={j.sourceKey}>{j.fileName}</span>
                  <span className="chip chip--neutral">{j.type}</span>
                  <span className="s3-transfers__actions">
                    {j.status === 'error' && <IconButton label="Retry" icon={<RotateCcw size={12} />} onClick={() => onRetry(j)} />}
                    <IconButton label="Clear" icon={<X size={12} />} onClick={() => onClear(j)} />
                  </span>
                </div>
                <div className="s3-transfers__route">{`${j.sourceBucket} → ${j.destBucket}`}</div>
                {j.status === 'active' && (
                  <div className="s3-transfers__progress">
                    <span>{`${formatBytes(j.speed)}/s`}</span>
                    {objectsText(j) && <span>{objectsText(j)}</span>}
                    <span>{`${j.progress}%`}</span>
                    <progress max={100} value={j.progress} aria-label={`${j.fileName} progress`} />
                  </div>
                )}
                {j.status === 'completed' && <div className="s3-transfers__done">{completedText(j)}</div>}
                {j.status === 'error' && (
                  <div className="s3-transfers__failed">
                    <span>Failed</span> <span>{j.error}</span>
                  </div>
                )}
              </li>
            ))}
          </ul>
          <div className="s3-transfers__foot">
            <span>{`Total Speed ${formatBytes(totalSpeed(jobs) + uploads.filter((u) => u.status === 'uploading').reduce((sum, u) => sum + uploadRate(u), 0))}/s`}</span>
            {jobs.length > 0 && <span>{doneText(jobs)}</span>}
          </div>
        </>
      )}
    </aside>
  );
}
