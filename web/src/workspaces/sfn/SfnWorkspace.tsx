import { ArrowLeft, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { JsonView } from '../../components/code/CodeView';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import { GraphCanvas } from '../../controls/Graph';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, ConfirmStrip, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, type Tone } from '../../kit';
import { formatDateTime, relativeTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { sfn } from './commands';
import { m } from './messages';
import { buildRun, edgePath, eventDetails, eventTime, failStateInfo, formatDuration, layoutGraph, parseDefinition, taskTarget, type HistoryEvent, type RunModel, type VisitStatus } from './sfnModel';
import './sfn.css';

interface MachineRow {
  arn: string;
  name: string;
  type: string;
  createdAt: number | null;
}
interface MachineDetail extends MachineRow {
  status: string | null;
  definition: string;
  roleArn: string;
  logLevel: string | null;
  tracing: boolean;
}
interface ExecutionRow {
  arn: string;
  name: string;
  status: string;
  startedAt: number | null;
  stoppedAt: number | null;
  redriveCount: number;
}
interface ExecutionDetail extends ExecutionRow {
  redriveStatus: string | null;
  definition: string | null;
  error: string | null;
  cause: string | null;
}

const STATUS_TONES: Record<string, Tone> = { RUNNING: 'info', SUCCEEDED: 'success', FAILED: 'danger', TIMED_OUT: 'danger', ABORTED: 'warning', PENDING_REDRIVE: 'info' };
const statusWord = (s: string) => m.statusWords[s] ?? s;

function GraphView({ definition, run }: { definition: string | null; run: RunModel | null }) {
  const parsed = parseDefinition(definition);
  const layout = useMemo(() => (parsed ? layoutGraph(parsed) : null), [definition]);
  if (!parsed || !layout) return <Notice tone="warning">{m.notParsed}</Notice>;
  const statusOf = (name: string): VisitStatus | null => run?.states[name]?.status ?? null;
  return (
    <div className="sfn__graph">
      <GraphCanvas width={layout.width} height={layout.height} label="State machine graph">
        {layout.edges.map((e, i) => {
          const taken = !run || ((e.from === '__start__' || !!statusOf(e.from)) && (e.to === '__end__' ? !!run.end : !!statusOf(e.to)));
          return <path key={i} d={edgePath(e)} fill="none" stroke="currentColor" strokeOpacity={taken ? 0.8 : 0.25} strokeDasharray={e.kind === 'catch' ? '4 3' : undefined} />;
        })}
        {layout.nodes.map((n) => {
          const status = n.kind === 'state' ? statusOf(n.id) : null;
          const summary = run?.states[n.id];
          const pill = n.kind !== 'state';
          const label = pill ? (n.kind === 'start' ? 'Start' : 'End') : `${n.id}, ${n.state?.Type ?? ''}${run ? (status ? `, ${m.visitWords[status]}, ${formatDuration(summary?.totalMs)}` : ', not run') : ''}`;
          return (
            <g key={n.id} data-node={n.id} className={pill ? 'sfn__node sfn__node--pill' : `sfn__node sfn__node--${status ?? (run ? 'idle' : 'plain')}`} role="img" aria-label={label} transform={`translate(${n.x} ${n.y})`}>
              <rect width={n.w} height={n.h} rx={pill ? n.h / 2 : 6} />
              {pill ? (
                <text x={n.w / 2} y={n.h / 2 + 4} textAnchor="middle">{label}</text>
              ) : (
                <>
                  <text x={8} y={14}>{n.id}</text>
                  <text x={8} y={28} className="sfn__node-sub">{(n.state && taskTarget(n.state)) ?? n.state?.Type}</text>
                </>
              )}
            </g>
          );
        })}
      </GraphCanvas>
    </div>
  );
}

function Timeline({ run }: { run: RunModel }) {
  const start = run.start ?? 0;
  const total = Math.max(1, (run.end ?? Date.now()) - start);
  return (
    <table className="sfn__table" aria-label="Timeline">
      <thead><tr>{m.timelineColumns.map((c, i) => <th key={i}>{c}</th>)}</tr></thead>
      <tbody>
        {Object.values(run.states).map((s) => (
          <tr key={s.name} data-timeline={s.name}>
            <td>{s.name}</td>
            <td>
              <div className="sfn__bar">
                {run.visits.filter((v) => v.name === s.name).slice(0, 500).map((v) => (
                  <span key={v.id} className={`sfn__seg sfn__seg--${v.status}`} title={formatDuration((v.exitedAt ?? run.end ?? Date.now()) - v.enteredAt)}
                    style={{ left: `${((v.enteredAt - start) / total) * 100}%`, width: `${Math.max(0.5, (((v.exitedAt ?? run.end ?? Date.now()) - v.enteredAt) / total) * 100)}%` }} />
                ))}
              </div>
            </td>
            <td>{formatDuration(s.totalMs)}</td>
            <td>{`${Math.round((s.totalMs / total) * 100)}%`}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Events({ events, run }: { events: HistoryEvent[]; run: RunModel }) {
  const start = run.start ?? 0;
  const stateOf = (e: HistoryEvent) => run.visits.find((v) => v.id === run.ownerOf.get(e.id))?.name ?? '';
  return (
    <table className="sfn__table" aria-label="Execution events">
      <thead><tr>{m.eventColumns.map((c) => <th key={c}>{c}</th>)}</tr></thead>
      <tbody>
        {events.map((e) => {
          const d = eventDetails(e);
          return (
            <tr key={e.id} data-event={e.id}>
              <td>{e.id}</td>
              <td>{`+${formatDuration(eventTime(e) - start)}`}</td>
              <td className={/Failed|TimedOut|Aborted/.test(e.type) ? 'tone-danger' : undefined}>{e.type}</td>
              <td>{stateOf(e)}</td>
              <td>{[d.error, e.type.endsWith('Entered') || e.type.endsWith('Exited') ? null : d.name, d.resourceType && d.resource ? `${d.resourceType}:${d.resource}` : null].filter(Boolean).join(' · ')}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function ExecutionView({ profile, region, arn, fallbackDefinition, onBack, onChanged }: { profile: string; region: string; arn: string; fallbackDefinition: string | null; onBack: () => void; onChanged: () => void }) {
  const [detail, setDetail] = useState<ExecutionDetail | null>(null);
  const [events, setEvents] = useState<HistoryEvent[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<'graph' | 'timeline' | 'events'>('graph');
  const [confirm, setConfirm] = useState<'stop' | 'redrive' | null>(null);
  const [banner, setBanner] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const loads = useLatestRequest();
  const load = useCallback(async () => {
    const latest = loads.begin();
    try {
      const [d, h] = await Promise.all([sfn.describeExecution(profile, region, arn), sfn.getHistory(profile, region, arn)]);
      if (!latest()) return;
      setDetail(d as ExecutionDetail);
      setEvents((h as { events: HistoryEvent[] }).events);
    } catch (e) {
      if (latest()) setError(errorText(e, m.loadFailed));
    }
  }, [profile, region, arn]);
  useEffect(() => void load(), [load]);
  const running = detail?.status === 'RUNNING' || detail?.status === 'PENDING_REDRIVE';
  const stopDenied = useDeniedText('states:StopExecution');
  const redriveDenied = useDeniedText('states:RedriveExecution');
  const run = useMemo(() => (detail ? buildRun(events, running) : null), [events, detail]);
  const definition = detail?.definition ?? fallbackDefinition;
  const states = parseDefinition(definition)?.States ?? {};
  const fail = run ? failStateInfo(run, (n) => states[n]?.Type) : null;
  const name = detail?.name ?? arn.split(':').pop() ?? arn;

  const act = async (kind: 'stop' | 'redrive') => {
    setConfirm(null);
    try {
      if (kind === 'stop') await sfn.stopExecution(profile, region, arn, 'Stopped from Calderix.');
      else await sfn.redriveExecution(profile, region, arn);
      setBanner({ tone: 'info', text: kind === 'stop' ? m.stopRequested : m.redriveRequested });
      onChanged();
      void load();
    } catch (e) {
      setBanner({ tone: 'error', text: errorText(e, kind === 'stop' ? m.stopFailed : m.redriveFailed) });
    }
  };

  if (error) return <div className="sfn__panel"><Button onClick={onBack}>{m.back}</Button><Notice>{error}</Notice></div>;
  if (!detail || !run) return <LoadingLine label="Loading execution…" />;
  return (
    <div className="sfn__execution" data-execution={name}>
      <div className="sfn__head">
        <Button variant="ghost" onClick={onBack}><ArrowLeft size={13} aria-hidden /> {m.back}</Button>
        <CopyTitle value={name} copies={[{ label: 'ARN', value: arn }]} />
        <StatusChip tone={STATUS_TONES[detail.status] ?? 'neutral'} live={running}>{statusWord(detail.status)}</StatusChip>
        {detail.startedAt !== null && <span title={formatDateTime(detail.startedAt)}>{`started ${relativeTime(detail.startedAt)}`}</span>}
        <span className="spacer" />
        {running && <Button variant="danger" onClick={() => setConfirm('stop')} disabled={!!stopDenied} title={stopDenied ?? undefined}>{m.stop}</Button>}
        {detail.redriveStatus === 'REDRIVABLE' && <Button onClick={() => setConfirm('redrive')} disabled={!!redriveDenied} title={redriveDenied ?? undefined}>{m.redrive}</Button>}
        <IconButton label={m.refreshExecution} icon={<RefreshCw size={14} />} onClick={() => void load()} />
      </div>
      {confirm === 'stop' && (
        <ConfirmStrip label={m.confirmStop} tone="danger" confirmLabel={m.stopExecution} onCancel={() => setConfirm(null)} onConfirm={() => void act('stop')}>
          {m.stopText(name, profile, region)}
        </ConfirmStrip>
      )}
      {confirm === 'redrive' && (
        <ConfirmStrip label={m.confirmRedrive} tone="warning" confirmLabel={fail ? m.redriveAnyway : m.redriveNow} onCancel={() => setConfirm(null)} onConfirm={() => void act('redrive')}>
          {fail ? m.redriveFail(name, fail.caught, fail.failState, profile, region) : m.redriveText(name, profile, region)}
        </ConfirmStrip>
      )}
      {banner && <Banner tone={banner.tone} onDismiss={() => setBanner(null)}>{banner.text}</Banner>}
      <div className="sfn__tabs" role="tablist" aria-label={name}>
        {(['graph', 'timeline', 'events'] as const).map((t) => (
          <button key={t} type="button" role="tab" className="sfn__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
            {t === 'events' ? `${m.viewTabs[t]} (${events.length})` : m.viewTabs[t]}
          </button>
        ))}
      </div>
      <div className="sfn__panel" role="tabpanel">
        {tab === 'graph' && <GraphView definition={definition} run={run} />}
        {tab === 'timeline' && <Timeline run={run} />}
        {tab === 'events' && <Events events={events} run={run} />}
      </div>
    </div>
  );
}

export default function SfnWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const [list, setList] = useState<{ region: string; stateMachines: MachineRow[]; truncated: boolean } | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [filter, setFilter] = useState('');
  const [machine, setMachine] = useState<MachineRow | null>(null);
  const [detail, setDetail] = useState<MachineDetail | null>(null);
  const [executions, setExecutions] = useState<ExecutionRow[] | null>(null);
  const [execError, setExecError] = useState<string | null>(null);
  const [tab, setTab] = useState<'executions' | 'definition' | 'details'>('executions');
  const [openExecution, setOpenExecution] = useState<string | null>(null);
  const requests = useLatestRequest();
  const answeredRegion = list?.region || region;

  const loadList = useCallback(async (force: boolean) => {
    if (!profile) return;
    const latest = requests.begin();
    setLoading(true);
    setMachine(null);
    setOpenExecution(null);
    try {
      const answer = (await sfn.listStateMachines(profile, region, force)) as { region: string; stateMachines: MachineRow[]; truncated: boolean };
      if (!latest()) return;
      setList(answer);
      setListError(null);
      onContextChange({ resource: m.context, region: answer.region });
    } catch (e) {
      if (latest()) setListError(errorText(e, m.listFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [profile, region, onContextChange]);

  useEffect(() => {
    setList(null);
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const loadExecutions = useCallback(async (row: MachineRow) => {
    try {
      const page = (await sfn.listExecutions(profile, answeredRegion, row.arn, 'ALL', 100)) as { executions: ExecutionRow[] };
      setExecutions([...page.executions].sort((a, b) => (b.startedAt ?? 0) - (a.startedAt ?? 0)));
      setExecError(null);
    } catch (e) {
      setExecError(errorText(e, m.executionsFailed));
    }
  }, [profile, answeredRegion]);

  const select = useCallback((row: MachineRow) => {
    setMachine(row);
    setDetail(null);
    setExecutions(null);
    setOpenExecution(null);
    setTab('executions');
    onContextChange({ resource: row.name, region: answeredRegion });
    if (row.type === 'STANDARD') void loadExecutions(row);
    sfn.describeStateMachine(profile, answeredRegion, row.arn).then((d) => setDetail(d as MachineDetail)).catch((e) => setExecError(errorText(e, m.describeFailed)));
  }, [profile, answeredRegion, onContextChange, loadExecutions]);

  useOpenRequest(open, list?.stateMachines ?? [], (r) => r.arn, select);

  const shown = (list?.stateMachines ?? []).filter((r) => r.name.toLowerCase().includes(filter.trim().toLowerCase()));
  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !list) listBody = <div style={{ padding: 10 }}><Notice>{listError}</Notice></div>;
  else if (!list) listBody = loading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (list.stateMachines.length === 0) listBody = <EmptyState title={m.none} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <div className="resource-list" role="listbox" aria-label={m.paneTitle}>
        {shown.map((r) => (
          <div key={r.arn} role="option" tabIndex={0} className="sfn__item" data-machine={r.name} aria-selected={machine?.arn === r.arn} onClick={() => select(r)} onKeyDown={(e) => e.key === 'Enter' && select(r)}>
            <span>{r.name}</span>
            {r.type === 'EXPRESS' && <StatusChip tone="info" title={m.expressTooltip}>{m.express}</StatusChip>}
          </div>
        ))}
      </div>
    );

  let main;
  if (!machine) main = <EmptyState title={m.selectTitle} description={m.selectBody} />;
  else if (openExecution)
    main = <ExecutionView profile={profile} region={answeredRegion} arn={openExecution} fallbackDefinition={detail?.definition ?? null} onBack={() => setOpenExecution(null)} onChanged={() => void loadExecutions(machine)} />;
  else
    main = (
      <>
        <div className="sfn__head">
          <CopyTitle value={machine.name} copies={[{ label: 'ARN', value: machine.arn }]} />
          {machine.type === 'EXPRESS' && <StatusChip tone="info">Express</StatusChip>}
          <span className="mono" style={{ fontSize: 'var(--text-xs)' }}>{machine.arn}</span>
        </div>
        <div className="sfn__tabs" role="tablist" aria-label={machine.name}>
          {(['executions', 'definition', 'details'] as const).map((t) => (
            <button key={t} type="button" role="tab" className="sfn__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
          ))}
        </div>
        <div className="sfn__panel" role="tabpanel">
          {execError && <Notice>{execError}</Notice>}
          {tab === 'executions' &&
            (executions === null ? (
              <LoadingLine label="Loading executions…" />
            ) : executions.length === 0 ? (
              <EmptyState title={m.noExecutions} description={m.noExecutionsBody} />
            ) : (
              <table className="sfn__table" aria-label="Executions">
                <thead><tr>{m.columns.map((c) => <th key={c}>{c}</th>)}</tr></thead>
                <tbody>
                  {executions.map((e) => (
                    <tr key={e.arn} data-run={e.name} onClick={() => setOpenExecution(e.arn)}>
                      <td><StatusChip tone={STATUS_TONES[e.status] ?? 'neutral'}>{statusWord(e.status)}</StatusChip></td>
                      <td>{e.name}</td>
                      <td title={e.startedAt ? formatDateTime(e.startedAt) : undefined}>{e.startedAt ? relativeTime(e.startedAt) : '—'}</td>
                      <td>{e.status === 'RUNNING' ? m.running : e.startedAt && e.stoppedAt ? formatDuration(e.stoppedAt - e.startedAt) : '—'}</td>
                      <td>{e.redriveCount || ''}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            ))}
          {tab === 'definition' && (detail ? <GraphView definition={detail.definition} run={null} /> : <LoadingLine label="Loading definition…" />)}
          {tab === 'details' && detail && <JsonView value={JSON.stringify(detail, null, 2)} label="State machine details" />}
        </div>
      </>
    );

  return (
    <div className="workspace sfn" data-workspace="sfn">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="sfn-machines"
        left={
          <div className="sfn__list">
            <ResourcePane
              title={m.paneTitle}
              actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={list?.stateMachines.length} more={list?.truncated} />}
            >
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="sfn__main">{main}</div>
      </SplitPane>
    </div>
  );
}
