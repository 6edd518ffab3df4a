import { PanelRightClose, PanelRightOpen } from 'lucide-react';
import { useState } from 'react';
import { prettyJson } from '../../components/log/logText';
import { Banner, Button, DetailGrid, IconButton, LoadingLine, Notice, StatusChip } from '../../kit';
import { formatMoment, formatTimeOfDay } from '../../lib/format';
import { DEEP_NOTE, tooDeep } from '../../lib/jsonDepth';
import { visibleLines } from '../../lib/visibleText';
import { chooseInvocation, OTHER, recordLevel, summaryOf, type InvocationLog } from './invocationLog';
import { m } from './messages';
import type { InvokeResult } from './useInvocations';

// The invocation view: the records of one invocation (live from the tail, or read from a
// stream), the invoke's response, and the chosen invocation's details beside them.

function timeOfDay(ms: number): string {
  return formatTimeOfDay(ms);
}

export function InvocationView({ log, state, sampled, error, response, logGroup, stream, loading, onBack }: {
  log: InvocationLog;
  state: string;
  sampled: boolean;
  error: string | null;
  response: InvokeResult | null;
  logGroup: string;
  stream: string | null;
  loading: boolean;
  onBack: (() => void) | null;
}) {
  const [chosen, setChosen] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [detailsShown, setDetailsShown] = useState(true);
  const idle = state === 'idle';
  const selected = chooseInvocation(log, idle, chosen);
  const group = selected ? log.groups.get(selected) ?? null : null;
  const needle = filter.trim().toLowerCase();
  const records = (group?.records ?? []).filter((r) => !needle || r.message.toLowerCase().includes(needle));
  const summary = group ? summaryOf(group) : null;
  const ids = log.order.filter((k) => k !== OTHER);
  const pretty = response ? prettyJson(response.payload) ?? response.payload : '';
  const newest = [...log.order].reverse().map((k) => log.groups.get(k)!.records).find((r) => r.length)?.slice(-1)[0];
  let empty = m.noRecords;
  if (needle && group && group.records.length) empty = m.noFilterMatch;
  else if (state === 'tailing') empty = m.waiting;
  return (
    <div className="lambda__invocations">
      <div className="lambda__view grow" role="region" aria-label={m.invocationLogs}>
        <div className="lambda__form">
          {onBack && <Button variant="ghost" onClick={onBack}>{m.backToStreams}</Button>}
          <strong>{m.invocationLogs}</strong>
          {stream && <span className="mono lambda__note">{stream}</span>}
          {!idle && <StatusChip tone={state === 'tailing' ? 'success' : 'warning'} live>{state === 'tailing' ? m.live : state}</StatusChip>}
          <span className="spacer" />
          <select className="input" aria-label={m.invocationSelect} value={selected ?? ''} disabled={log.order.length === 0} onChange={(e) => setChosen(e.target.value)}>
            {log.order.length === 0 && <option value="">{m.noInvocations}</option>}
            {ids.map((id) => <option key={id} value={id}>{id}</option>)}
            {log.groups.has(OTHER) && <option value={OTHER}>{m.otherRecords}</option>}
          </select>
          <input className="input" aria-label={m.filterInvocation} placeholder={m.filterPlaceholder} value={filter} onChange={(e) => setFilter(e.target.value)} />
        </div>
        {error && <Notice>{error}</Notice>}
        {log.dropped > 0 && <Banner>{m.droppedRecords(log.dropped)}</Banner>}
        {sampled && <Notice tone="warning">{m.sampledUpdate}</Notice>}
        {response && (
          <details open className="lambda__response" aria-label={m.response}>
            <summary className={response.functionError ? 'lambda__response--error' : undefined}>{m.responseTitle(response.statusCode, response.executedVersion, response.functionError)}</summary>
            {response.payload && tooDeep(response.payload) && <div className="lambda__note">{DEEP_NOTE}</div>}
            {response.payload ? <pre className="lambda__payload-out mono">{pretty}</pre> : <div className="lambda__note">{m.noPayload}</div>}
            {response.payloadTruncated && <div className="lambda__note">{m.responseTruncated}</div>}
          </details>
        )}
        {loading ? (
          <LoadingLine label={m.loadingStream} />
        ) : records.length === 0 ? (
          <div className="lambda__empty">{empty}</div>
        ) : (
          <table className="lambda__records" aria-label="Invocation records">
            <thead><tr><th>{m.columns.time}</th><th>{m.columns.level}</th><th>{m.columns.message}</th></tr></thead>
            <tbody>
              {records.map((r, i) => {
                const level = recordLevel(r.message);
                return (
                  <tr key={`${r.timestamp}-${i}`}>
                    <td className="mono">{r.timestamp ? timeOfDay(r.timestamp) : '—'}</td>
                    <td className={`lambda__level lambda__level--${level.toLowerCase() || 'none'}`}>{level}</td>
                    <td className="mono lambda__message">{visibleLines(r.message)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
      {!detailsShown && (
        <div className="lambda__details lambda__details--hidden">
          <IconButton label={m.showDetails} icon={<PanelRightOpen size={14} />} onClick={() => setDetailsShown(true)} />
        </div>
      )}
      {detailsShown && (
      <aside className="lambda__details" aria-label={m.detailsTitle}>
        <div className="lambda__details-head">
          <h3>{m.detailsTitle}</h3>
          <IconButton label={m.hideDetails} icon={<PanelRightClose size={14} />} onClick={() => setDetailsShown(false)} />
        </div>
        <DetailGrid items={[
          { label: 'Request ID', value: summary?.requestId ?? '—', mono: true },
          { label: 'Status', value: summary ? <StatusChip tone={summary.completed ? 'success' : 'info'}>{summary.completed ? m.statusCompleted : m.statusRunning}</StatusChip> : '—' },
          { label: 'Started', value: formatMoment(summary?.startedAt, 'numericDateTime') },
          { label: 'Duration', value: summary?.durationMs != null ? `${summary.durationMs} ms` : '—' },
          { label: 'Billed', value: summary?.billedDurationMs != null ? `${summary.billedDurationMs} ms` : '—' },
          { label: 'Memory', value: summary?.maxMemoryUsedMb != null ? `${summary.maxMemoryUsedMb} / ${summary.memorySizeMb ?? '—'} MB` : '—' },
          { label: 'Log group', value: logGroup, mono: true },
          { label: 'Log stream', value: stream ?? newest?.logStreamName ?? 'Live Tail', mono: true },
        ]} />
        <p className="lambda__note">{m.detailsNote}</p>
      </aside>
      )}
    </div>
  );
}
