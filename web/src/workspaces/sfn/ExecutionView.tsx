import { AlertTriangle, ArrowLeft, RefreshCw, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type Ref } from 'react';
import { errorText } from '../../commands/errorText';
import { JsonView } from '../../components/code/CodeView';
import { ResizablePanel } from '../../components/ResizablePanel';
import CopyTitle from '../../controls/CopyTitle';
import { Banner, Button, ConfirmStrip, IconButton, LoadingLine, MetricStrip, Notice, StatusChip, type MetricItem } from '../../kit';
import { formatDateTime, formatInteger, plural, relativeTime } from '../../lib/format';
import { useDeniedText } from '../../permissions';
import { sfn } from './commands';
import { Events, eventForDisplay, InputOutput, Timeline } from './ExecutionTabs';
import { STATUS_TONES, statusWord } from './ExecutionsTab';
import { m } from './messages';
import { followRedrive, type PendingRedrive } from './redriveFollow';
import { SfnGraph } from './SfnGraph';
import { buildRun, failStateInfo, type RunModel } from './runModel';
import { allStates, formatDuration, formatPayload, PAYLOAD_LIMIT, parseDefinition, type HistoryEvent } from './sfnModel';
import { ErrorBox, StatePanel } from './StatePanel';

export interface ExecutionDetail {
  arn: string;
  stateMachineArn: string;
  name: string | null;
  status: string;
  startedAt: number | null;
  stoppedAt: number | null;
  input: string | null;
  output: string | null;
  inputTruncated: boolean;
  outputTruncated: boolean;
  error: string | null;
  cause: string | null;
  redriveCount: number;
  redriveStatus: string | null;
  redriveStatusReason: string | null;
  redriveDate: number | null;
  definition: string | null;
}

export const POLL_MS = 5000;
const CONTAINERS = new Set(['Parallel', 'Map']);

function runSummary(run: RunModel, detail: ExecutionDetail, events: number, now: number): MetricItem[] {
  const end = detail.stoppedAt ?? run.end ?? now;
  const running = detail.stoppedAt === null && !run.end;
  const summaries = Object.values(run.states);
  const transitions = run.visits.length;
  const retries = summaries.reduce((n, s) => n + s.retries, 0);
  const retried = summaries.filter((s) => s.retries > 0).length;
  const slowest = summaries.filter((s) => !CONTAINERS.has(s.type)).sort((a, b) => b.totalMs - a.totalMs)[0];
  const total = Math.max(1, end - (detail.startedAt ?? run.start ?? end));
  const payload = run.largestPayload;
  const share = payload ? Math.round((payload.bytes / PAYLOAD_LIMIT) * 100) : 0;
  return [
    { label: m.duration, value: formatDuration(end - (detail.startedAt ?? run.start ?? end)), hint: running ? m.stillRunning : m.ended(relativeTime(end, now)) },
    { label: m.statesRun, value: formatInteger(summaries.length), hint: `${plural(transitions, 'transition')} · ${plural(events, 'event')}` },
    { label: m.retries, value: formatInteger(retries), tone: retries ? 'warning' : undefined, hint: retries ? `in ${retried} ${retried === 1 ? 'state' : 'states'}` : m.noneNeeded },
    slowest
      ? { label: m.slowestState, value: formatDuration(slowest.totalMs), hint: slowest.name, title: `${slowest.name}: ${Math.round((slowest.totalMs / total) * 100)}% of the run` }
      : { label: m.slowestState, value: '—' },
    payload
      ? { label: m.largestPayload, value: formatPayload(payload.bytes), tone: payload.bytes >= 0.75 * PAYLOAD_LIMIT ? 'warning' : undefined, hint: `${share}% of 256 KB · ${payload.state} ${payload.field}`, title: m.payloadTooltip }
      : { label: m.largestPayload, value: '—', hint: m.noPayloads, title: m.payloadTooltip },
  ];
}

type Tab = 'graph' | 'timeline' | 'events' | 'io';

export function ExecutionView({ profile, region, arn, fallbackDefinition, machine, backRef, onBack, onRunAgain, onChanged }: {
  profile: string;
  region: string;
  arn: string;
  fallbackDefinition: string | null;
  machine: { logGroups: readonly string[]; logLevel: string | null };
  /** The "Back to executions" button: there from the first moment (loading, failed, loaded) as one element, so the focus can be put on it. */
  backRef?: Ref<HTMLButtonElement>;
  onBack: () => void;
  onRunAgain: (input: string) => void;
  onChanged: () => void;
}) {
  const [detail, setDetail] = useState<ExecutionDetail | null>(null);
  const [events, setEvents] = useState<HistoryEvent[]>([]);
  const [truncated, setTruncated] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('graph');
  const [confirm, setConfirm] = useState<'stop' | 'redrive' | null>(null);
  const [banner, setBanner] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const [pending, setPending] = useState<PendingRedrive | null>(null);
  const [selectedState, setSelectedState] = useState<string | null>(null);
  const [selectedEvent, setSelectedEvent] = useState<HistoryEvent | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const generation = useRef(0);
  const pendingRef = useRef(pending);
  pendingRef.current = pending;
  const pickedFirst = useRef(false);

  const load = useCallback(async (visible: boolean) => {
    const mine = ++generation.current;
    try {
      const [d, h] = await Promise.all([sfn.describeExecution(profile, region, arn), sfn.getHistory(profile, region, arn)]);
      if (mine !== generation.current) return;
      const execution = d as ExecutionDetail;
      const history = h as { events: HistoryEvent[]; truncated: boolean };
      setDetail(execution);
      setEvents(history.events);
      setTruncated(history.truncated);
      setError(null);
      setNow(Date.now());
      const follow = pendingRef.current;
      if (follow) {
        const running = execution.status === 'RUNNING' || execution.status === 'PENDING_REDRIVE';
        const step = followRedrive(follow, execution, buildRun(history.events, running), !history.truncated, Date.now());
        if (step.text) setBanner({ tone: step.tone, text: step.text });
        if (step.done) setPending(null);
      }
    } catch (e) {
      if (mine === generation.current && visible) setError(errorText(e, m.loadFailed));
    }
  }, [profile, region, arn]);

  useEffect(() => {
    pickedFirst.current = false;
    setDetail(null);
    setSelectedState(null);
    setSelectedEvent(null);
    setBanner(null);
    setPending(null);
    void load(true);
  }, [load]);

  const running = detail?.status === 'RUNNING' || detail?.status === 'PENDING_REDRIVE';
  // Poll while it runs or a redrive is awaited; the clock ticks for the running durations.
  useEffect(() => {
    if (!running && !pending) return;
    const poll = setInterval(() => document.visibilityState !== 'hidden' && void load(false), POLL_MS);
    const tick = running ? setInterval(() => setNow(Date.now()), 1000) : null;
    return () => {
      clearInterval(poll);
      if (tick) clearInterval(tick);
    };
  }, [running, pending, load]);

  const stopDenied = useDeniedText('states:StopExecution');
  const redriveDenied = useDeniedText('states:RedriveExecution');
  const run = useMemo(() => (detail ? buildRun(events, running, now, detail.stoppedAt) : null), [events, detail, running, now]);
  const definition = detail?.definition ?? fallbackDefinition;
  const parsed = useMemo(() => parseDefinition(definition), [definition]);
  const stateMap = useMemo(() => (parsed ? allStates(parsed) : new Map()), [parsed]);
  const fail = run ? failStateInfo(run, (n) => stateMap.get(n)?.Type as string | undefined) : null;

  useEffect(() => {
    if (!run || pickedFirst.current) return;
    pickedFirst.current = true;
    const runningState = [...run.visits].reverse().find((v) => v.status === 'running')?.name ?? null;
    setSelectedState(run.failedState ?? runningState);
  }, [run]);

  const act = async (kind: 'stop' | 'redrive') => {
    setConfirm(null);
    try {
      if (kind === 'stop') await sfn.stopExecution(profile, region, arn, 'Stopped from Calderix.');
      else await sfn.redriveExecution(profile, region, arn);
      setBanner({ tone: 'info', text: kind === 'stop' ? m.stopRequested : m.redriveRequested });
      if (kind === 'redrive') setPending({ before: detail?.redriveCount ?? 0, at: Date.now() });
      onChanged();
      void load(false);
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, kind === 'stop' ? m.stopFailed : m.redriveFailed) });
    }
  };

  // The head starts with the same Back button whatever follows it, so a focus put on it stays
  // there as the run loads (or fails to).
  const back = <Button ref={backRef} variant="ghost" onClick={onBack}><ArrowLeft size={13} aria-hidden /> {m.back}</Button>;
  if (error || !detail || !run)
    return (
      <div className="sfn__execution">
        <div className="sfn__head">{back}</div>
        <div className="sfn__panel">{error ? <Notice>{error}</Notice> : <LoadingLine label={m.loadingExecution} />}</div>
      </div>
    );

  const name = detail.name ?? arn.split(':').pop() ?? arn;
  const inputMissing = detail.input === null || detail.inputTruncated;
  const failed = ['FAILED', 'TIMED_OUT', 'ABORTED'].includes(detail.status) && (detail.error || detail.cause || run.failedState);
  const tabs: Tab[] = ['graph', 'timeline', 'events', 'io'];
  const side =
    selectedEvent ? (
      <aside className="sfn__side" aria-label={`#${selectedEvent.id} ${selectedEvent.type}`}>
        <div className="sfn__side-head">
          <strong>{`#${selectedEvent.id} ${selectedEvent.type}`}</strong>
          <span className="spacer" />
          <IconButton label={m.closeEvent} icon={<X size={14} />} onClick={() => setSelectedEvent(null)} />
        </div>
        <div className="sfn__side-body">
          <JsonView value={JSON.stringify(eventForDisplay(selectedEvent), null, 2)} label={m.eventJson} maxHeight={640} />
        </div>
      </aside>
    ) : selectedState && (tab === 'graph' || tab === 'timeline') ? (
      <StatePanel
        name={selectedState}
        state={(stateMap.get(selectedState) as Record<string, unknown> | undefined) ?? null}
        run={run}
        events={events}
        now={now}
        profile={profile}
        region={region}
        execution={{ arn, startedAt: detail.startedAt, stoppedAt: detail.stoppedAt }}
        machine={machine}
        onClose={() => setSelectedState(null)}
      />
    ) : null;

  return (
    <div className="sfn__execution" data-execution={name}>
      <div className="sfn__head">
        {back}
        <CopyTitle value={name} size="body" copies={[{ label: 'ARN', value: arn }]} />
        <StatusChip tone={STATUS_TONES[detail.status] ?? 'neutral'} live={running}>{statusWord(detail.status)}</StatusChip>
        {detail.redriveCount > 0 && (
          <span title={[detail.redriveDate ? `Last redriven ${formatDateTime(detail.redriveDate)}` : null, detail.redriveStatusReason].filter(Boolean).join('\n')}>
            {`Redriven ×${detail.redriveCount}${detail.redriveDate ? ` · last ${relativeTime(detail.redriveDate, now)}` : ''}`}
          </span>
        )}
        {detail.startedAt !== null && <span className="tone-muted" title={formatDateTime(detail.startedAt)}>{`started ${relativeTime(detail.startedAt, now)}`}</span>}
        <span className="spacer" />
        {running && <Button variant="danger" onClick={() => setConfirm('stop')} disabled={!!stopDenied} title={stopDenied ?? undefined}>{m.stop}</Button>}
        {detail.redriveStatus === 'REDRIVABLE' && <Button onClick={() => setConfirm('redrive')} disabled={!!redriveDenied} title={redriveDenied ?? undefined}>{m.redrive}</Button>}
        <Button onClick={() => onRunAgain(detail.input ?? '{}')} disabled={inputMissing} title={inputMissing ? m.inputTooLargeToReuse : undefined}>{m.runAgain}</Button>
        <IconButton label={m.refreshExecution} icon={<RefreshCw size={14} />} onClick={() => void load(true)} />
      </div>
      {confirm === 'stop' && (
        <ConfirmStrip label={m.confirmStop} tone="danger" confirmLabel={m.stopExecution} onCancel={() => setConfirm(null)} onConfirm={() => void act('stop')}>
          {m.stopText(name, profile, region)}
        </ConfirmStrip>
      )}
      {confirm === 'redrive' && (
        <ConfirmStrip label={m.confirmRedrive} tone="warning" confirmLabel={fail ? m.redriveAnyway : m.redriveNow} onCancel={() => setConfirm(null)} onConfirm={() => void act('redrive')}>
          {fail ? m.redriveFail(name, fail.caught, fail.failState, profile, region) : m.redriveText(name, profile, region)}
          {fail && <Button onClick={() => { setConfirm(null); onRunAgain(detail.input ?? '{}'); }} disabled={inputMissing}>{m.runAgain}</Button>}
        </ConfirmStrip>
      )}
      {banner && <Banner tone={banner.tone} busy={!!pending && banner.tone === 'info'} onDismiss={() => setBanner(null)}>{banner.text}</Banner>}
      {failed && (
        <section className="sfn__failure" aria-label={m.failureLabel}>
          <div className="sfn__failure-head">
            <AlertTriangle size={14} className="tone-danger" aria-hidden />
            <strong>{detail.status === 'TIMED_OUT' ? 'Timed out' : detail.status === 'ABORTED' ? 'Aborted' : 'Failed'}</strong>
            {run.failedState && <> in <button type="button" className="link mono" onClick={() => { setTab('graph'); setSelectedState(run.failedState); }}>{run.failedState}</button></>}
            {detail.redriveStatus && detail.redriveStatus !== 'REDRIVABLE' && detail.redriveStatusReason && <span className="tone-muted">{`· ${detail.redriveStatusReason}`}</span>}
          </div>
          <ErrorBox error={detail.error ?? run.failure?.error ?? null} cause={detail.cause ?? run.failure?.cause ?? null} />
        </section>
      )}
      <MetricStrip items={runSummary(run, detail, events.length, now)} />
      {truncated && <Notice tone="warning">{m.historyTruncated}</Notice>}
      <div className="sfn__tabs" role="tablist" aria-label={name}>
        {tabs.map((t) => (
          <button key={t} type="button" role="tab" className="sfn__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
            {m.viewTabs[t]}
            {t === 'events' && <span className="sfn__badge">{formatInteger(events.length)}</span>}
          </button>
        ))}
      </div>
      <div className="sfn__body">
        <div className="sfn__panel" role="tabpanel">
          {tab === 'graph' && <SfnGraph definition={definition} run={run} selected={selectedState} onSelect={(n) => { setSelectedEvent(null); setSelectedState(n); }} missingText={m.definitionUnreadable} />}
          {tab === 'timeline' && <Timeline run={run} now={now} selected={selectedState} onSelect={(n) => { setSelectedEvent(null); setSelectedState(n); }} />}
          {tab === 'events' && (
            <Events events={events} run={run} selected={selectedEvent?.id ?? null} onSelect={(e) => {
              setSelectedEvent(e);
              const owner = run.visits.find((v) => v.id === run.ownerOf.get(e.id));
              if (owner) setSelectedState(owner.name);
            }} />
          )}
          {tab === 'io' && <InputOutput input={detail.input} output={detail.output} inputTruncated={detail.inputTruncated} outputTruncated={detail.outputTruncated} running={running} />}
        </div>
        {side && <ResizablePanel storageKey="calderix.sfn.sidePanel.width" label={m.sidePanel} defaultWidth={380}>{side}</ResizablePanel>}
      </div>
    </div>
  );
}
