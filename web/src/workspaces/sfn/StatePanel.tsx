import { viewJson } from '../../lib/jsonDepth';
import { X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { JsonView } from '../../components/code/CodeView';
import { LogLine } from '../../components/log/LogLine';
import { Button, DetailGrid, IconButton, LoadingLine, Notice, SearchField, Select, StatusChip, type Tone } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { useStateFor } from '../../lib/useStateFor';
import { sfn } from './commands';
import { m } from './messages';
import type { RunModel, Visit } from './runModel';
import { formatDuration, formatPayload, parseCause, taskTarget, type HistoryEvent, type State } from './sfnModel';
import { defaultSource, ecsStreams, executionFilterPattern, readWindow, stateLogSources, type LogSource } from './stateLogs';

// The side panel of one state: its visits, attempts, payloads and definition, and its logs.

export const VISIT_TONES: Record<string, Tone> = { succeeded: 'success', failed: 'danger', caught: 'warning', running: 'info', aborted: 'muted' };
const utf8 = (t: string | null) => (t === null ? null : new TextEncoder().encode(t).length);

export function ErrorBox({ error, cause }: { error: string | null; cause: string | null }) {
  const parsed = parseCause(cause);
  const [open, setOpen] = useState(false);
  const lines = parsed?.trace ? parsed.trace.split('\n') : [];
  return (
    <div className="sfn__error-box" role="group" aria-label={m.errorLabel}>
      <div className="sfn__error-title">{`${error ?? 'Error'}${parsed?.type && parsed.type !== error ? ` · ${parsed.type}` : ''}`}</div>
      {parsed?.message && <div className="sfn__error-message">{parsed.message}</div>}
      {lines.length > 0 && (
        <>
          <button type="button" className="link" aria-expanded={open} onClick={() => setOpen(!open)}>{m.stackTrace(lines.length)}</button>
          {open && <pre className="sfn__trace">{parsed?.trace}</pre>}
        </>
      )}
    </div>
  );
}

function retryLines(state: State): string[] {
  const retry = Array.isArray(state.Retry) ? (state.Retry as Record<string, unknown>[]) : [];
  return retry.map((r) => `${(Array.isArray(r.ErrorEquals) ? r.ErrorEquals : []).join(', ')} · ${r.MaxAttempts ?? 3}× every ${r.IntervalSeconds ?? 1}s, backoff ×${r.BackoffRate ?? 2}`);
}
function catchLines(state: State): string[] {
  const c = Array.isArray(state.Catch) ? (state.Catch as Record<string, unknown>[]) : [];
  return c.map((r) => `${(Array.isArray(r.ErrorEquals) ? r.ErrorEquals : []).join(', ')} → ${String(r.Next ?? '')}`);
}

function visitLabel(v: Visit, index: number): string {
  return `${v.iteration !== null ? `Iteration ${v.iteration}` : `Visit ${index + 1}`}${v.redrive ? ` · redrive #${v.redrive}` : ''}`;
}

function preferredVisit(visits: readonly Visit[]): number {
  for (let i = visits.length - 1; i >= 0; i -= 1) if (visits[i].status === 'failed' || visits[i].status === 'running') return i;
  return visits.length - 1;
}

export function StateDetails({ name, state, run, now }: { name: string; state: State | null; run: RunModel; now: number }) {
  const visits = useMemo(() => run.visits.filter((v) => v.name === name), [run, name]);
  const [chosen, setChosen] = useState(() => preferredVisit(visits));
  useEffect(() => setChosen(preferredVisit(visits)), [name, visits.length]);
  const visit = visits[Math.min(chosen, visits.length - 1)];
  const summary = run.states[name];
  const end = (v: Visit) => v.exitedAt ?? run.end ?? now;
  return (
    <div className="sfn__state-details">
      {visit && (
        <section aria-label={m.runSection}>
          <h4>{m.runSection}</h4>
          {visits.length > 1 && (
            <Select label={m.visitLabel} value={String(chosen)} onChange={(v) => setChosen(Number(v))}
              options={visits.map((v, i) => ({ value: String(i), label: visitLabel(v, i), detail: `${m.visitWords[v.status]} · ${formatDuration(end(v) - v.enteredAt)}` }))} />
          )}
          <DetailGrid columns={2} items={[
            { label: m.duration, value: formatDuration(end(visit) - visit.enteredAt) },
            visits.length > 1 ? { label: m.allVisits, value: `${visits.length} · ${formatDuration(summary?.totalMs)} total` } : { label: m.entered, value: formatDateTime(visit.enteredAt) },
            { label: m.attempts, value: visit.attempts.length ? `${visit.attempts.length}${visit.attempts.length > 1 ? ` (${visit.attempts.length - 1} ${visit.attempts.length === 2 ? 'retry' : 'retries'})` : ''}` : '—' },
            { label: m.payloadInOut, value: `${visit.input !== null ? formatPayload(utf8(visit.input) ?? 0) : '—'} / ${visit.output !== null ? formatPayload(utf8(visit.output) ?? 0) : '—'}` },
          ]} />
          {visit.attempts.length > 1 && (
            <ol className="sfn__attempts" aria-label={m.attempts}>
              {visit.attempts.map((a, i) => {
                const previous = visit.attempts[i - 1];
                return (
                  <li key={i}>
                    <span>{`Attempt ${i + 1}`}</span>
                    <StatusChip tone={a.outcome === 'succeeded' ? 'success' : a.outcome === 'failed' ? 'danger' : 'info'}>{a.outcome === 'succeeded' ? 'OK' : a.outcome === 'failed' ? 'Failed' : 'Running'}</StatusChip>
                    <span>{a.endedAt !== null ? formatDuration(a.endedAt - a.startedAt) : '…'}</span>
                    {previous?.endedAt != null && <span className="tone-muted" title={m.backoffTooltip}>{`+${formatDuration(a.startedAt - previous.endedAt)} backoff`}</span>}
                    {a.error && <span className="tone-danger">{a.error}</span>}
                  </li>
                );
              })}
            </ol>
          )}
          {(visit.error || visit.status === 'failed') && <ErrorBox error={visit.error ?? summary?.error ?? null} cause={visit.cause ?? summary?.cause ?? null} />}
          {visit.input !== null && <PayloadView text={visit.input} label={m.stateInput} />}
          {visit.output !== null && <PayloadView text={visit.output} label={m.stateOutput} />}
        </section>
      )}
      <section aria-label={m.definitionSection}>
        <h4>{m.definitionSection}</h4>
        {!state ? (
          <p className="tone-muted">{m.notInDefinition}</p>
        ) : (
          <>
            <DetailGrid items={[
              { label: m.target, value: taskTarget(state) ?? '—' },
              ...(typeof state.Resource === 'string' ? [{ label: m.resource, value: state.Resource, mono: true }] : []),
              ...(retryLines(state).length ? [{ label: m.retry, value: <>{retryLines(state).map((l) => <div key={l}>{l}</div>)}</> }] : []),
              ...(catchLines(state).length ? [{ label: m.catchLabel, value: <>{catchLines(state).map((l) => <div key={l}>{l}</div>)}</> }] : []),
              ...(typeof state.Comment === 'string' ? [{ label: m.comment, value: state.Comment }] : []),
            ]} />
            <JsonView value={JSON.stringify(Object.fromEntries(Object.entries(state).filter(([k]) => k !== 'Branches' && k !== 'Iterator' && k !== 'ItemProcessor')), null, 2)} label={m.stateJson} maxHeight={320} />
          </>
        )}
      </section>
    </div>
  );
}

/** A state's input or output: pretty JSON, or the raw text with a note when it nests too deep. */
function PayloadView({ text, label }: { text: string; label: string }) {
  const shown = viewJson(text);
  return (
    <>
      {shown.note && <p className="tone-muted">{shown.note}</p>}
      <JsonView value={shown.text} label={label} language={shown.note ? 'text' : 'json'} />
    </>
  );
}

interface LogRow {
  timestamp: number;
  message: string;
}
const ECS_STREAM_LIMIT = 20;

function StateLogs({ profile, region, execution, name, events, run, machine, active }: {
  profile: string;
  region: string;
  execution: { arn: string; startedAt: number | null; stoppedAt: number | null };
  name: string;
  events: readonly HistoryEvent[];
  run: RunModel;
  machine: { logGroups: readonly string[]; logLevel: string | null };
  active: boolean;
}) {
  const sources = useMemo(() => stateLogSources(name, events, run, machine), [name, events, run, machine]);
  const [sourceId, setSourceId] = useState<string | null>(() => defaultSource(sources)?.id ?? null);
  useEffect(() => setSourceId(defaultSource(sources)?.id ?? null), [name]);
  const source = sources.find((s) => s.id === sourceId) ?? defaultSource(sources);
  // What a read is for: the source and, for a function or a task, the span of this state's call.
  // Two states calling the same function share the source but not the span.
  const readKey = (s: LogSource | null | undefined) =>
    s ? JSON.stringify([execution.arn, s.id, s.kind === 'machine' ? null : [s.from, s.to], s.kind === 'ecs' ? s.taskIds : null]) : '';
  const key = readKey(source);
  // Lines, notes and failures are shown only for the read they came from.
  const [lines, setLines] = useStateFor<LogRow[]>(key);
  const [note, setNote] = useStateFor<string>(key);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useStateFor<string>(key);
  const [filter, setFilter] = useState('');
  const readFor = useRef<string | null>(null);
  const generation = useRef(0);

  const read = async (s: LogSource) => {
    const mine = ++generation.current;
    readFor.current = readKey(s);
    setBusy(true);
    setError(null);
    setNote(null);
    try {
      const window = readWindow(s, execution, Date.now());
      let rows: LogRow[] = [];
      let more = false;
      if (s.kind === 'machine' || s.kind === 'lambda') {
        const answer = (await sfn.searchLogs({
          profile, region: s.kind === 'lambda' ? s.region ?? region : region,
          logGroup: s.kind === 'machine' ? s.logGroup : `/aws/lambda/${s.functionName}`,
          startTime: window.startTime, endTime: window.endTime, limit: 1000,
          ...(s.kind === 'machine' ? { filterPattern: executionFilterPattern(execution.arn) } : {}),
        })) as { events: LogRow[]; nextToken: string | null };
        rows = answer.events;
        more = !!answer.nextToken;
        if (more) setNote(s.kind === 'machine' ? m.firstEntries(rows.length) : m.firstLines(rows.length));
      } else {
        const definition = (await sfn.taskDefinition(profile, region, s.taskDefinition)) as { containers: { name: string; awslogs: { group: string; region: string | null; streamPrefix: string | null } | null }[] };
        const streams = ecsStreams(definition.containers, s.taskIds);
        if (streams === null) throw new Error(m.noStreamPrefix);
        const pages = await Promise.all(streams.slice(0, ECS_STREAM_LIMIT).map((st) => sfn.containerLogs(profile, st.region ?? region, st.group, st.stream, 1000) as Promise<{ events: LogRow[] }>));
        rows = pages.flatMap((p) => p.events).sort((a, b) => a.timestamp - b.timestamp);
        if (streams.length > ECS_STREAM_LIMIT) setNote(m.firstStreams(ECS_STREAM_LIMIT, streams.length));
      }
      if (mine !== generation.current) return;
      setLines(rows);
    } catch (e) {
      if (mine === generation.current) setError(errorText(e, m.logsFailed));
    } finally {
      if (mine === generation.current) setBusy(false);
    }
  };

  useEffect(() => {
    if (active && source && readFor.current !== key) void read(source);
  }, [active, key]);

  if (sources.length === 0) return <Notice tone="info">{m.noLogs}</Notice>;
  const needle = filter.trim().toLowerCase();
  const shown = (lines ?? []).filter((l) => !needle || l.message.toLowerCase().includes(needle));
  return (
    <div className="sfn__logs">
      <div className="sfn__toolbar">
        <Select label={m.logSource} value={source?.id ?? ''} onChange={(id) => setSourceId(id)} options={sources.map((s) => ({ value: s.id, label: s.label }))} />
        <Button onClick={() => source && void read(source)} disabled={busy}>{m.reloadLogs}</Button>
      </div>
      <SearchField label={m.filterLogLines} value={filter} onChange={setFilter} />
      {error && <Notice>{error}</Notice>}
      {busy && !lines ? (
        <LoadingLine label={m.readingLogs} />
      ) : (
        <div className="sfn__log-lines" role="log">
          {shown.length === 0 ? <p className="tone-muted">{needle ? m.noLinesMatch : m.noLinesForRun}</p> : shown.map((l, i) => <LogLine key={i} timestamp={l.timestamp} message={l.message} />)}
        </div>
      )}
      <div className="sfn__log-status tone-muted">
        {`${needle ? `${shown.length} of ${lines?.length ?? 0} lines` : `${lines?.length ?? 0} lines`}${note ? ` · ${note}` : ''}`}
        {source?.kind === 'lambda' && <span>{` · ${m.otherInvocations}`}</span>}
      </div>
    </div>
  );
}

export function StatePanel({ name, state, run, events, now, profile, region, execution, machine, onClose }: {
  name: string;
  state: State | null;
  run: RunModel;
  events: readonly HistoryEvent[];
  now: number;
  profile: string;
  region: string;
  execution: { arn: string; startedAt: number | null; stoppedAt: number | null };
  machine: { logGroups: readonly string[]; logLevel: string | null };
  onClose: () => void;
}) {
  const [tab, setTab] = useState<'details' | 'logs'>('details');
  const summary = run.states[name];
  return (
    <aside className="sfn__side" aria-label={name}>
      <div className="sfn__side-head">
        <strong className="mono">{name}</strong>
        {state?.Type && <StatusChip tone="neutral">{state.Type}</StatusChip>}
        {summary ? <StatusChip tone={VISIT_TONES[summary.status]}>{m.visitWords[summary.status]}</StatusChip> : <StatusChip tone="muted">{m.notRun}</StatusChip>}
        <span className="spacer" />
        <IconButton label={m.closeState} icon={<X size={14} />} onClick={onClose} />
      </div>
      <div className="sfn__tabs" role="tablist" aria-label={m.stateTabs}>
        {(['details', 'logs'] as const).map((t) => (
          <button key={t} type="button" role="tab" className="sfn__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{t === 'details' ? 'Details' : 'Logs'}</button>
        ))}
      </div>
      <div className="sfn__side-body" role="tabpanel">
        {tab === 'details' ? (
          <StateDetails name={name} state={state} run={run} now={now} />
        ) : (
          <StateLogs profile={profile} region={region} execution={execution} name={name} events={events} run={run} machine={machine} active={tab === 'logs'} />
        )}
      </div>
    </aside>
  );
}
