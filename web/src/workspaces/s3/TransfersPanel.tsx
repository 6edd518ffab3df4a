import { AlertCircle, CheckCircle2, ChevronDown, ChevronUp, Loader2, RotateCcw, X } from 'lucide-react';
import { useState } from 'react';
import { Button, IconButton } from '../../kit';
import { doneText, formatBytes, panelHeader, totalSpeed, type TransferJob } from './transfersModel';

// The floating panel of copy jobs at the bottom right: progress, retry and clear.

export function TransfersPanel({ jobs, onRetry, onClear, onClearAll }: {
  jobs: readonly TransferJob[];
  onRetry: (job: TransferJob) => void;
  onClear: (job: TransferJob) => void;
  onClearAll: () => void;
}) {
  const [minimised, setMinimised] = useState(false);
  if (jobs.length === 0) return null;
  const header = panelHeader(jobs);
  const completed = jobs.some((j) => j.status === 'completed');
  return (
    <aside className="s3-transfers" aria-label="Transfers">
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
                    <span>{`${j.progress}%`}</span>
                    <progress max={100} value={j.progress} aria-label={`${j.fileName} progress`} />
                  </div>
                )}
                {j.status === 'completed' && <div className="s3-transfers__done">Completed</div>}
                {j.status === 'error' && (
                  <div className="s3-transfers__failed">
                    <span>Failed</span> <span>{j.error}</span>
                  </div>
                )}
              </li>
            ))}
          </ul>
          <div className="s3-transfers__foot">
            <span>{`Total Speed ${formatBytes(totalSpeed(jobs))}/s`}</span>
            <span>{doneText(jobs)}</span>
          </div>
        </>
      )}
    </aside>
  );
}
