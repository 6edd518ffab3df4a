import { DEEP_NOTE, tooDeep } from '../../lib/jsonDepth';
import { formatMoment, formatTimeOfDay } from '../../lib/format';
import { PanelRightClose, PanelRightOpen, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { CodeView } from '../../components/code/CodeView';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { DEFAULT_TIME_RANGE, type TimeRange } from '../../controls/timeRange';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { useRecordShown, useResourceRoute } from '../../tabs/SplitHost';
import { Banner, Button, DetailGrid, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, ModalDialog, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { prettyJson } from '../../components/log/logText';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { invoke } from '../../bridge';
import { lambda } from './commands';
import { dayFigures, functionMatches, functionRowLine, functionSubtitle, functionSummary, type FunctionFacts } from './lambdaFormat';
import { chooseInvocation, OTHER, recordLevel, summaryOf, type InvocationLog } from './invocationLog';
import { payloadBytes, payloadProblem, payloadSyntax } from './invokePayload';
import { InsightsPanel } from './InsightsPanel';
import { useFunctionOpen } from './useFunctionOpen';
import { SearchPanel } from './SearchPanel';
import { useFunctionTail } from './useFunctionTail';
import { m } from './messages';
import './lambda.css';
import { visibleLines } from '../../lib/visibleText';

const functionKey = (f: LambdaFunction) => f.arn;

interface LambdaFunction extends FunctionFacts {
  logGroup: string;
  runtime: string | null;
  memorySize: number | null;
  timeout: number | null;
}
interface Summary {
  functionName: string;
  invocations: number;
  errors: number;
  errorRate: number | null;
}


/** The 24-hour figures are asked for the first this many listed functions. */
const SUMMARY_LIMIT = 1000;

export default function LambdaWorkspace({ profile, leftCollapsed, onContextChange, open: openRequest }: WorkspaceProps) {
  const [list, setList] = useState<{ region: string; functions: LambdaFunction[] } | null>(null);
  const [summaries, setSummaries] = useState<Map<string, Summary>>(new Map());
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [open, setOpen] = useState<LambdaFunction | null>(null);
  const [tab, setTab] = useState<keyof typeof m.tabs>('search');
  const [view, setView] = useState<'tabs' | 'invocations'>('tabs');
  const [dialog, setDialog] = useState(false);
  const [response, setResponse] = useState<InvokeResult | null>(null);
  const [invokeError, setInvokeError] = useState<string | null>(null);
  const [invoking, setInvoking] = useState(false);
  /** The id the running invocation was started with, so that it can be cancelled. */
  const invocationRef = useRef<string | null>(null);
  const [openStream, setOpenStream] = useState<string | null>(null);
  const [streamLoading, setStreamLoading] = useState(false);
  // One range for the function's views: the Insights panel and the log search follow it.
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  // The function's refresh: a tick makes the search fetch newer events; a click also re-reads the
  // open stream, or the stream list, past the back end's cache.
  const [refreshTick, setRefreshTick] = useState(0);
  const [streamsReload, setStreamsReload] = useState(0);
  const [searchBusy, setSearchBusy] = useState(false);
  const active = useWorkspaceActive();
  const tail = useFunctionTail(profile, open, active);
  const [refreshInterval, setRefreshInterval] = useAutoRefresh('lambda', () => setRefreshTick((t) => t + 1), !!open && tail.state === 'idle');
  const invokeDenied = useDeniedText('lambda:InvokeFunction');
  const requests = useLatestRequest();

  useEffect(() => {
    setView('tabs');
    setResponse(null);
    setInvokeError(null);
    setDialog(false);
    setOpenStream(null);
  }, [profile, open?.arn]);

  const streamRequests = useLatestRequest();
  const openStreamView = async (name: string, force = false) => {
    if (!open) return;
    const latest = streamRequests.begin();
    tail.reset();
    setResponse(null);
    setInvokeError(null);
    setOpenStream(name);
    setView('invocations');
    setStreamLoading(true);
    try {
      const answer = (await invoke('get_lambda_log_stream', { profile, logGroup: open.logGroup, logStream: name, forceRefresh: force })) as { records: { timestamp: number; message: string; logStreamName: string; ingestionTime: number }[] };
      if (latest()) tail.loadRecords(answer.records);
    } catch (e) {
      if (latest()) tail.setError(errorText(e, m.streamFailed));
    } finally {
      if (latest()) setStreamLoading(false);
    }
  };

  const startTail = async () => {
    setOpenStream(null);
    setView('invocations');
    try {
      await tail.start();
    } catch {
      // the hook shows the error
    }
  };

  /** The dialog's action: a refusal text for the dialog, or null once the invoke is under way. */
  const runInvoke = async (payload: string): Promise<string | null> => {
    if (invoking || !open) return null;
    const problem = payloadProblem(payload);
    if (problem) return problem;
    setInvoking(true);
    setOpenStream(null);
    setView('invocations');
    try {
      await tail.start();
    } catch (e) {
      setInvoking(false);
      return errorText(e, m.tailStartFailed);
    }
    setDialog(false);
    setResponse(null);
    setInvokeError(null);
    const invocationId = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    invocationRef.current = invocationId;
    try {
      setResponse((await invoke('invoke_lambda_function', { profile, functionArn: open.arn, payload, invocationId })) as InvokeResult);
    } catch (e) {
      setInvokeError(errorText(e, m.invokeFailed));
    } finally {
      invocationRef.current = null;
      setInvoking(false);
    }
    return null;
  };

  /** Stops waiting for the running invocation; its call then answers the cancel sentence. */
  const cancelInvoke = () => {
    const invocationId = invocationRef.current;
    if (invocationId) invoke('cancel_lambda_invocation', { invocationId }).catch(() => undefined);
  };

  const openRef = useRef(open);
  openRef.current = open;
  const recordShown = useRecordShown();
  const load = useCallback(async (force: boolean) => {
    if (!profile) return;
    const latest = requests.begin();
    setLoading(true);
    try {
      const answer = (await lambda.listFunctions(profile, force)) as { region: string; functions: LambdaFunction[] };
      if (!latest()) return;
      setList(answer);
      setError(null);
      // The open function stays while it is still listed; otherwise the first one opens.
      const current = openRef.current;
      const kept = current && answer.functions.some((f) => f.arn === current.arn) ? current : null;
      const chosen = kept ?? answer.functions[0] ?? null;
      if (chosen !== current) {
        setOpen(chosen);
        if (chosen) recordShown(chosen.arn);
      }
      onContextChange({ resource: chosen?.name ?? m.paneTitle, region: answer.region });
      const names = answer.functions.slice(0, SUMMARY_LIMIT).map((f) => f.name);
      lambda.getFunctionSummaries({ profile, region: answer.region, functionNames: names }).then(
        (r) => latest() && setSummaries(new Map((r as { summaries: Summary[] }).summaries.map((s) => [s.functionName, s]))),
        () => {},
      );
    } catch (e) {
      if (latest()) setError(errorText(e, m.listFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [profile, recordShown]);

  useEffect(() => {
    setList(null);
    setOpen(null);
    openRef.current = null;
    onContextChange(null);
    void load(false);
  }, [profile, load]);

  const shown = useMemo(() => (list?.functions ?? []).filter((f) => functionMatches(f, text)), [list, text]);
  const region = list?.region ?? '';

  useFunctionOpen(openRequest, list?.functions ?? null, (asked) => {
    if (asked !== openRef.current) setOpen(asked);
    // The answer of the list may have recorded its first function before the request was honoured.
    recordShown(asked.arn);
    onContextChange({ resource: asked.name, region });
  });
  const route = useResourceRoute();

  let body;
  if (!profile) body = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error && !list) body = <div style={{ padding: 10 }}><Notice>{error}</Notice></div>;
  else if (!list) body = <LoadingLine label={m.loading} />;
  else if (list.functions.length === 0) body = <EmptyState title={m.noFunctions} />;
  else if (shown.length === 0) body = <ListHint>{m.noMatch}</ListHint>;
  else
    body = (
      <VirtualList
        items={shown}
        itemKey={functionKey}
        label={m.paneTitle}
        rowHeight={44}
        itemClassName="lambda__item"
        selected={open?.arn ?? null}
        onOpen={(f) => { setOpen(f); onContextChange({ resource: f.name, region }); }}
        itemProps={(f) => ({ 'data-function': f.name, ...route(f.arn) })}
        renderItem={(f) => {
          const s = summaries.get(f.name);
          return (
            <>
              <span className="lambda__item-title">{f.name}</span>
              <span className="lambda__item-sub">
                <span>{functionRowLine(f)}</span>
                {s && <span className="lambda__item-figures" title={m.dayFiguresHint}>{m.dayFigures(dayFigures(s).invocations, dayFigures(s).errorRate)}</span>}
              </span>
            </>
          );
        }}
      />
    );

  const left = (
    <ResourcePane
      title={m.paneTitle}
      actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void load(true)} disabled={!profile} />}
      search={<SearchField label={m.filterLabel} value={text} onChange={setText} />}
      scope={<ScopeLine profile={profile} region={region} count={list?.functions.length} />}
    >
      {body}
    </ResourcePane>
  );

  const idle = tail.state === 'idle';
  const refreshFunction = () => {
    setRefreshTick((t) => t + 1);
    if (view === 'invocations' && openStream) void openStreamView(openStream, true);
    else if (tab === 'streams') setStreamsReload((n) => n + 1);
  };
  const invokeBlocked = !!invokeDenied || !tail.ready || invoking || streamLoading || tail.state === 'connecting' || tail.state === 'stopping';
  let none = <EmptyState title={m.selectFunction} description={m.selectFunctionHint} />;
  if (!profile) none = <EmptyState title={m.selectProfile} description={m.selectProfileHint} />;
  else if (error) none = <EmptyState title={m.accessRequired} description={error} />;
  const main = !open ? none : (
    <>
      <div className="lambda__header">
        <div className="grow">
          <CopyTitle value={open.name} copies={[{ label: 'ARN', value: open.arn }]} />
          <div className="lambda__subtitle" title={functionSubtitle(open)}>{functionSubtitle(open)}</div>
        </div>
        <RefreshControl label={m.refreshFunction} onRefresh={refreshFunction} busy={searchBusy || streamLoading} disabled={streamLoading || !idle}
          interval={refreshInterval} onIntervalChange={setRefreshInterval} scopeHint={m.refreshFunctionHint} />
        {idle ? (
          <Button onClick={() => void startTail()} disabled={!tail.ready}>{m.tailFunction}</Button>
        ) : (
          <Button onClick={() => void tail.stop()} disabled={tail.state === 'stopping'}>{tail.state === 'stopping' ? m.stopping : m.stopTail}</Button>
        )}
        {invoking && <Button onClick={cancelInvoke}>{m.cancelInvoke}</Button>}
        <Button variant="primary" onClick={() => setDialog(true)} disabled={invokeBlocked} title={invokeDenied ?? undefined}>{m.invoke}</Button>
      </div>
      <div className="lambda__summary" aria-label={m.summaryLabel}>
        <MetricStrip items={functionSummary(open, region).map((item) => ({ ...item, mono: item.label === 'Version' }))} />
      </div>
      <InsightsPanel key={open.arn} profile={profile} region={region} functionName={open.name} logGroup={open.logGroup} range={range} onRange={setRange} refreshTick={refreshTick} />
      {view === 'invocations' ? (
        <InvocationView
          log={tail.log} state={tail.state} sampled={tail.sampled} error={tail.error ?? invokeError} response={response}
          logGroup={open.logGroup} stream={openStream} loading={streamLoading}
          onBack={idle ? () => { tail.reset(); setResponse(null); setInvokeError(null); setOpenStream(null); setView('tabs'); } : null}
        />
      ) : (
        <>
          <div className="lambda__tabs" role="tablist" aria-label={open.name}>
            {(Object.keys(m.tabs) as (keyof typeof m.tabs)[]).map((t) => (
              <button key={t} type="button" role="tab" className="lambda__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
            ))}
          </div>
          <div role="tabpanel" aria-label={m.tabs[tab]} className={tab === 'streams' ? 'lambda__tabpanel--fill' : undefined}>
            {tab === 'search' && <SearchPanel key={open.arn} profile={profile} region={region} logGroup={open.logGroup} range={range} refreshTick={refreshTick} onBusy={setSearchBusy} />}
            {tab === 'streams' && <StreamsPanel key={open.arn} profile={profile} fn={open} reload={streamsReload} onOpen={(name) => void openStreamView(name)} />}
          </div>
        </>
      )}
      {dialog && (
        <InvokeDialog fn={open} profile={profile} region={region} busy={invoking} onClose={() => setDialog(false)} onInvoke={runInvoke} />
      )}
    </>
  );

  return (
    <div className="workspace lambda" data-workspace="lambda">
      <SplitPane leftCollapsed={leftCollapsed && !!open} leftPaneId="lambda-functions" left={<div className="lambda__list">{left}</div>}>
        <div className="lambda__main">{main}</div>
      </SplitPane>
    </div>
  );
}

interface InvokeResult {
  statusCode: number;
  functionError: string | null;
  executedVersion: string | null;
  payload: string;
  payloadTruncated: boolean;
}

function InvokeDialog({ fn, profile, region, busy, onClose, onInvoke }: {
  fn: LambdaFunction;
  profile: string;
  region: string;
  busy: boolean;
  onClose: () => void;
  onInvoke: (payload: string) => Promise<string | null>;
}) {
  const [payload, setPayload] = useState('{}');
  const [problem, setProblem] = useState<string | null>(null);
  const size = payloadBytes(payload);
  const syntax = useMemo(() => payloadSyntax(payload), [payload]);
  const submit = async () => {
    if (busy) return;
    setProblem(await onInvoke(payload));
  };
  return (
    <ModalDialog
      open
      title={m.invokeTitle(fn.name)}
      onClose={onClose}
      busy={busy}
      className="lambda__dialog"
      footer={
        <>
          <Button onClick={onClose} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={() => void submit()} isLoading={busy}>{busy ? m.startingTail : m.startAndInvoke}</Button>
        </>
      }
    >
      <p className="lambda__note">{m.invokeExplain}</p>
      <DetailGrid columns={3} items={[{ label: m.profile, value: profile }, { label: m.region, value: region || '—' }, { label: m.mode, value: m.modeText }]} />
      <Banner>{m.warning}</Banner>
      <div className="lambda__label">{m.payloadLabel}</div>
      <CodeView
        className="lambda__payload"
        documentId="lambda-invoke-payload"
        language="json"
        label={m.payloadLabel}
        value={payload}
        onChange={(text) => {
          setPayload(text);
          setProblem(null);
        }}
        onViewReady={(view) => view.focus()}
      />
      <div className="lambda__note">{m.payloadNote} {m.bytes(size)}</div>
      <div className={`lambda__syntax${syntax ? ' lambda__syntax--bad' : ''}`} role="status" aria-label={m.payloadCheck}>{syntax ? m.notJsonYet(syntax) : m.validJson}</div>
      {problem && <Notice>{problem}</Notice>}
    </ModalDialog>
  );
}

function timeOfDay(ms: number): string {
  return formatTimeOfDay(ms);
}

// A stream row: its name and a line under it, until measured.
const STREAM_ROW_HEIGHT = 44;
const streamKey = (s: { name: string }) => s.name;

function StreamsPanel({ profile, fn, reload, onOpen }: { profile: string; fn: LambdaFunction; reload: number; onOpen: (name: string) => void }) {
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

function InvocationView({ log, state, sampled, error, response, logGroup, stream, loading, onBack }: {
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
