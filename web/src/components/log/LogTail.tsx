import { Eraser, Pause, Play } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { useWorkspaceActive } from '../../lib/workspaceActive';
import { Button, IconButton, Notice, StatusChip } from '../../kit';
import { LogLine } from './LogLine';
import { tailSource, tailStatus } from './liveTail';
import { useLogTail, type LogTailTarget } from './useLogTail';
import './log.css';

// The live-tail panel: the caller's controls, start and stop, pause of the display, and the
// tailed lines oldest first with a status line.

const START_HINT = 'Stream new events as they are written. CloudWatch Live Tail is billed per minute.';

export function LogTail({ target, active, blocked = null, controls, showSource = false, showGroup = false, compact = false, autoStart = false, label }: {
  target: LogTailTarget | null;
  active: boolean;
  blocked?: string | null;
  controls?: ReactNode;
  showSource?: boolean;
  showGroup?: boolean;
  compact?: boolean;
  autoStart?: boolean;
  label: string;
}) {
  const visible = useWorkspaceActive() && active;
  const tail = useLogTail(target, visible);
  const on = tail.state !== 'off';
  const started = useRef(false);
  useEffect(() => {
    if (!autoStart || started.current || !visible || !target || blocked) return;
    started.current = true;
    void tail.start();
  }, [autoStart, visible, target, blocked]);

  let chip = null;
  if (on) {
    chip = tail.connecting ? <StatusChip tone="warning" live>Connecting</StatusChip>
      : tail.state === 'paused' ? <StatusChip tone="neutral" live>Paused</StatusChip>
      : <StatusChip tone="success" live>Live</StatusChip>;
  }
  return (
    <section className={`log-tail${compact ? ' log-tail--compact' : ''}`} aria-label={label}>
      <div className="log-tail__toolbar">
        {controls}
        <span className="spacer" />
        {on ? (
          <>
            {chip}
            <IconButton
              label={tail.state === 'paused' ? 'Resume display' : 'Pause display'}
              icon={tail.state === 'paused' ? <Play size={14} /> : <Pause size={14} />}
              onClick={() => (tail.state === 'paused' ? tail.resume() : tail.pause())}
              disabled={tail.state === 'starting'}
            />
            <Button onClick={() => tail.stop()}>Stop</Button>
          </>
        ) : (
          <Button variant="primary" disabled={!target || !!blocked} title={blocked ?? START_HINT} onClick={() => void tail.start()}>Start tail</Button>
        )}
        <IconButton label="Clear lines" icon={<Eraser size={14} />} disabled={tail.rows.length === 0} onClick={() => tail.clear()} />
      </div>
      {tail.error && <Notice>{tail.error}</Notice>}
      {tail.notice && <Notice tone="warning">{tail.notice}</Notice>}
      <div className="log-tail__lines" role="log" aria-live={on ? 'polite' : 'off'} aria-label={`${label} lines`}>
        {tail.rows.length === 0 && <div className="log-tail__empty">{on ? 'Waiting for log events…' : blocked ?? 'Start the tail to stream new log events.'}</div>}
        {tail.rows.map((line, i) => (
          <LogLine key={`${line.timestamp}-${line.ingestionTime}-${i}`} timestamp={line.timestamp} message={line.message.trimEnd()} source={tailSource(line, showGroup)} showSource={showSource} />
        ))}
      </div>
      <div className="status-bar log-tail__status">
        <span>{tailStatus(tail.rows.length, tail.dropped, tail.rate, on)}</span>
        {!compact && (
          <>
            <span className="spacer" />
            <span>Kept in memory only · billed per minute while running</span>
          </>
        )}
      </div>
    </section>
  );
}
