import { useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { EmptyState, LoadingLine, Notice, VirtualList } from '../../kit';
import { formatMoment } from '../../lib/format';
import { m } from './messages';
import type { LambdaFunction } from './useFunctionList';

// The streams tab: the log streams of the function's log group, each with its latest event;
// a chosen one opens in the invocation view.

// A stream row: its name and a line under it, until measured.
const STREAM_ROW_HEIGHT = 44;
const streamKey = (s: { name: string }) => s.name;

export function StreamsPanel({ profile, fn, reload, onOpen }: { profile: string; fn: LambdaFunction; reload: number; onOpen: (name: string) => void }) {
  const [streams, setStreams] = useState<{ name: string; lastEventTime: number | null }[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    invoke('list_lambda_log_streams', { profile, logGroup: fn.logGroup, forceRefresh: reload > 0 }).then(
      (r) => live && setStreams((r as { streams: { name: string; lastEventTime: number | null }[] }).streams),
      (e) => live && setError(errorText(e, m.streamsFailed)),
    );
    return () => {
      live = false;
    };
  }, [profile, fn.logGroup, reload]);
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone || 'local time';
  if (error) return <div className="lambda__view"><Notice>{error}</Notice></div>;
  if (!streams) return <LoadingLine label={m.loadingStreams} />;
  if (streams.length === 0) return <EmptyState title={m.noStreams} description={m.noStreamsHint} />;
  return (
    <div className="lambda__view">
      <div className="lambda__hint">{m.streamsHint(zone)}</div>
      <VirtualList
        items={streams}
        itemKey={streamKey}
        label={m.tabs.streams}
        rowHeight={STREAM_ROW_HEIGHT}
        className="lambda__streams"
        itemClassName="lambda__stream"
        itemProps={(s) => ({ 'data-stream': s.name })}
        onOpen={(s) => onOpen(s.name)}
        renderItem={(s) => (
          <>
            <span className="mono">{s.name}</span>
            <span className="lambda__item-sub">
              {m.cwStream} · {s.lastEventTime ? `${m.latestInvocation} ${formatMoment(s.lastEventTime, 'numericDateTime')}` : m.noEventsYet}
            </span>
          </>
        )}
      />
    </div>
  );
}
