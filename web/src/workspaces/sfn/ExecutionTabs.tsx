import { tooDeep, viewJson, VIEW_DEPTH_LIMIT } from '../../lib/jsonDepth';
import { useMemo, useState } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { JsonView } from '../../components/code/CodeView';
import { ColumnList, SearchField, SegmentedControl, type ListColumn } from '../../kit';
import { formatDateTime, formatInteger } from '../../lib/format';
import { SFN_ROW } from './ExecutionsTab';
import { m } from './messages';
import type { RunModel } from './runModel';
import { eventDetails, eventTime, formatDuration, formatPayload, type HistoryEvent } from './sfnModel';

// The execution view's Timeline, Events and Input & output tabs.

const MAX_SEGMENTS = 500;

export function eventTone(type: string): 'danger' | 'success' | 'info' | 'neutral' {
  if (/Failed|TimedOut|Aborted/.test(type)) return 'danger';
  if (type.endsWith('Succeeded')) return 'success';
  if (/(Started|Scheduled|Submitted|Redriven)$/.test(type)) return 'info';
  return 'neutral';
}

export function Timeline({ run, now, selected = null, onSelect }: { run: RunModel; now: number; selected?: string | null; onSelect: (name: string) => void }) {
  const start = run.start ?? 0;
  const end = run.end ?? now;
  const total = Math.max(1, end - start);
  const pct = (t: number) => `${((t - start) / total) * 100}%`;
  const states = Object.values(run.states).sort((a, b) => a.firstAt - b.firstAt);
  const keys = useRowKeys({ count: states.length, label: m.timelineLabel, selected: states.findIndex((s) => s.name === selected), onOpen: (i) => onSelect(states[i].name) });
  if (states.length === 0) return <p className="tone-muted">{m.noStatesRun}</p>;
  const nested = states.some((s) => s.type === 'Parallel' || s.type === 'Map');
  return (
    <div className="sfn__timeline">
      <table className="sfn__table" {...keys.tableProps}>
        <thead>
          <tr>
            <th>{m.timelineColumns[0]}</th>
            <th className="sfn__scale"><span>0</span><span>{formatDuration(total / 2)}</span><span>{formatDuration(total)}</span></th>
            <th>{m.timelineColumns[2]}</th>
            <th>{m.timelineColumns[3]}</th>
          </tr>
        </thead>
        <tbody>
          {run.redrives.length > 0 && (
            <tr className="sfn__redriven-row">
              <td>{m.redrivenRow}</td>
              <td>
                <div className="sfn__bar">
                  {run.redrives.map((r) => <span key={r.id} className="sfn__redrive-mark" style={{ left: pct(r.at) }} title={m.redriveAt(r.count, formatDateTime(r.at))}>{`#${r.count}`}</span>)}
                </div>
              </td>
              <td>{`${run.redrives.length}×`}</td>
              <td>{run.redrives.map((r) => m.rerunCount(r.count, run.visits.filter((v) => v.redrive === r.count).length)).join(' · ')}</td>
            </tr>
          )}
          {states.map((s, i) => {
            const visits = run.visits.filter((v) => v.name === s.name).slice(0, MAX_SEGMENTS);
            return (
              <tr key={s.name} data-timeline={s.name} aria-selected={s.name === selected} {...keys.rowProps(i)}>
                <td className="mono">{s.name}</td>
                <td>
                  <div className="sfn__bar">
                    {run.redrives.map((r) => <span key={`r${r.id}`} className="sfn__redrive-line" style={{ left: pct(r.at) }} />)}
                    {visits.map((v) => {
                      const exit = v.exitedAt ?? end;
                      const title = `${v.iteration !== null ? `Iteration ${v.iteration}: ` : ''}${formatDuration(exit - v.enteredAt)} from +${formatDuration(v.enteredAt - start)}${v.redrive ? ` (after redrive #${v.redrive})` : ''}`;
                      return (
                        <span key={v.id}>
                          <span className={`sfn__seg sfn__seg--${v.status}`} title={title} style={{ left: pct(v.enteredAt), width: `max(2px, ${((exit - v.enteredAt) / total) * 100}%)` }} />
                          {v.attempts.filter((a) => a.outcome === 'failed' && a.endedAt !== null).map((a, i) => (
                            <span key={i} className="sfn__tick" style={{ left: pct(a.endedAt as number) }} title={`Attempt failed: ${a.error ?? 'Error'}`} />
                          ))}
                        </span>
                      );
                    })}
                  </div>
                </td>
                <td>{formatDuration(s.totalMs)}</td>
                <td>{`${Math.round((s.totalMs / total) * 100)}%`}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <p className="tone-muted sfn__footnote">{m.timelineFootnote(run.redrives.length > 0, nested)}</p>
    </div>
  );
}

type EventFilter = 'all' | 'failures' | 'transitions' | 'tasks';

const isTransition = (type: string) => /State(Entered|Exited)$/.test(type) || type === 'ExecutionRedriven';
const isTask = (type: string) => /^(Task|LambdaFunction|Activity)/.test(type);

export function eventDetailText(event: HistoryEvent, run: RunModel): string {
  const d = eventDetails(event);
  const parts: string[] = [];
  if (typeof d.error === 'string') parts.push(d.error);
  if (typeof d.name === 'string' && !/(Entered|Exited)$/.test(event.type)) parts.push(d.name);
  if (typeof d.resourceType === 'string' && typeof d.resource === 'string') parts.push(`${d.resourceType}:${d.resource}`);
  if (typeof d.index === 'number') parts.push(`index ${d.index}`);
  if (event.type === 'ExecutionRedriven') {
    const r = run.redrives.find((x) => x.id === event.id);
    if (r) parts.push(`redrive #${r.count}`);
  }
  return parts.join(' · ');
}

// The events are a list that draws only the rows in view; a row opens its event.
const eventKey = (e: HistoryEvent) => String(e.id);
const [idColumn, timeColumn, typeColumn, stateColumn, detailColumn] = m.eventColumns;
const eventColumns = (start: number, stateOf: (e: HistoryEvent) => string, run: RunModel): readonly ListColumn<HistoryEvent>[] => [
  { label: idColumn, cell: (e) => e.id },
  { label: timeColumn, cell: (e) => `+${formatDuration(eventTime(e) - start)}`, className: 'mono' },
  { label: typeColumn, cell: (e) => e.type, className: (e) => `tone-${eventTone(e.type)}` },
  { label: stateColumn, cell: stateOf, className: 'mono' },
  { label: detailColumn, cell: (e) => eventDetailText(e, run), className: 'sfn__detail-cell' },
];

export function Events({ events, run, selected, onSelect }: { events: HistoryEvent[]; run: RunModel; selected: number | null; onSelect: (event: HistoryEvent) => void }) {
  const [filter, setFilter] = useState<EventFilter>('all');
  const [search, setSearch] = useState('');
  const start = run.start ?? 0;
  const stateOf = useMemo(() => {
    const names = new Map(run.visits.map((v) => [v.id, v.name]));
    return (e: HistoryEvent) => names.get(run.ownerOf.get(e.id) ?? -1) ?? '';
  }, [run]);
  const failures = events.filter((e) => eventTone(e.type) === 'danger').length;
  const needle = search.trim().toLowerCase();
  const shown = events.filter((e) => {
    if (filter === 'failures' && eventTone(e.type) !== 'danger') return false;
    if (filter === 'transitions' && !isTransition(e.type)) return false;
    if (filter === 'tasks' && !isTask(e.type)) return false;
    if (!needle) return true;
    return [e.type, stateOf(e), eventDetailText(e, run)].some((t) => t.toLowerCase().includes(needle));
  });
  const columns = useMemo(() => eventColumns(start, stateOf, run), [start, stateOf, run]);
  return (
    <div className="sfn__events">
      <div className="sfn__toolbar">
        <SegmentedControl label={m.eventsFilter} value={filter} onChange={setFilter} options={[
          { value: 'all', label: 'All' },
          { value: 'failures', label: `Failures${failures ? ` ${failures}` : ''}` },
          { value: 'transitions', label: 'Transitions' },
          { value: 'tasks', label: 'Tasks' },
        ]} />
        <SearchField label={m.eventsSearch} value={search} onChange={setSearch} />
        <span className="tone-muted">{`${formatInteger(shown.length)} of ${formatInteger(events.length)}`}</span>
      </div>
      {shown.length === 0 ? (
        <p className="tone-muted">{m.noEventsMatch}</p>
      ) : (
        <ColumnList items={shown} itemKey={eventKey} columns={columns} label={m.eventsTable} rowHeight={SFN_ROW} className="sfn__table sfn__rows sfn__events-list" selected={selected === null ? null : String(selected)} onOpen={onSelect} itemProps={(e) => ({ 'data-event': String(e.id) })} />
      )}
    </div>
  );
}

/** The event as the side panel shows it: nested JSON texts parsed, numeric timestamps as ISO times. */
export function eventForDisplay(value: unknown, key = '', level = 0): unknown {
  if (key === 'timestamp' && typeof value === 'number') return new Date(value > 1e11 ? value : value * 1000).toISOString();
  // A JSON text is opened only while the whole stays within the depth a view lays out.
  if (typeof value === 'string' && /^\s*[[{]/.test(value) && !tooDeep(value, VIEW_DEPTH_LIMIT - level)) {
    try {
      return eventForDisplay(JSON.parse(value), '', level);
    } catch {
      return value;
    }
  }
  if (level >= VIEW_DEPTH_LIMIT) return value;
  if (Array.isArray(value)) return value.map((v) => eventForDisplay(v, '', level + 1));
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, eventForDisplay(v, k, level + 1)]));
  return value;
}

const utf8Size = (text: string) => new TextEncoder().encode(text).length;

function Payload({ title, text, truncated, missing }: { title: string; text: string | null; truncated: boolean; missing: string }) {
  let body;
  if (truncated) body = <p className="tone-muted">{title === m.executionInput ? m.inputTooLarge : m.outputTooLarge}</p>;
  else if (text === null || text === undefined) body = <p className="tone-muted">{missing}</p>;
  else {
    const shown = viewJson(text);
    body = (
      <>
        {shown.note && <p className="tone-muted">{shown.note}</p>}
        <JsonView value={shown.text} label={title} maxHeight={480} language={shown.note ? 'text' : 'json'} />
      </>
    );
  }
  return (
    <section className="sfn__payload" aria-label={title}>
      <h4>{title} {text && !truncated ? <span className="tone-muted">{formatPayload(utf8Size(text))}</span> : null}</h4>
      {body}
    </section>
  );
}

export function InputOutput({ input, output, inputTruncated, outputTruncated, running }: { input: string | null; output: string | null; inputTruncated: boolean; outputTruncated: boolean; running: boolean }) {
  return (
    <div className="sfn__io">
      <Payload title={m.executionInput} text={input} truncated={inputTruncated} missing={m.noInput} />
      <Payload title={m.executionOutput} text={output} truncated={outputTruncated} missing={running ? m.outputWhenDone : m.noOutput} />
    </div>
  );
}
