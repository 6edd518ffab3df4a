import { ChevronDown, ChevronRight, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { LogLine } from '../../components/log/LogLine';
import { withoutLambdaPrefix } from '../../components/log/logText';
import { type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField } from '../../kit';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { invoke } from '../../bridge';
import { lambda } from './commands';
import { groupByInvocation, type InvocationGroup, type LogEvent } from './invocations';
import { m } from './messages';
import './lambda.css';

interface LambdaFunction {
  name: string;
  arn: string;
  logGroup: string;
  runtime: string | null;
  memorySize: number | null;
  timeout: number | null;
}
interface Summary {
  functionName: string;
  invocations: number;
  errors: number;
}

const MAX_PAYLOAD = 6 * 1024 * 1024;

export default function LambdaWorkspace({ profile, leftCollapsed, onContextChange }: WorkspaceProps) {
  const [list, setList] = useState<{ region: string; functions: LambdaFunction[] } | null>(null);
  const [summaries, setSummaries] = useState<Map<string, Summary>>(new Map());
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [open, setOpen] = useState<LambdaFunction | null>(null);
  const [tab, setTab] = useState<keyof typeof m.tabs>('insights');
  const requests = useLatestRequest();

  const load = useCallback(async (force: boolean) => {
    if (!profile) return;
    const latest = requests.begin();
    setLoading(true);
    try {
      const answer = (await lambda.listFunctions(profile, force)) as { region: string; functions: LambdaFunction[] };
      if (!latest()) return;
      setList(answer);
      setError(null);
      lambda.getFunctionSummaries({ profile, region: answer.region, functionNames: answer.functions.map((f) => f.name) }).then(
        (r) => latest() && setSummaries(new Map((r as { summaries: Summary[] }).summaries.map((s) => [s.functionName, s]))),
        () => {},
      );
    } catch (e) {
      if (latest()) setError(errorText(e, m.listFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [profile]);

  useEffect(() => {
    setList(null);
    setOpen(null);
    onContextChange(null);
    void load(false);
  }, [profile, load]);

  const shown = useMemo(() => (list?.functions ?? []).filter((f) => f.name.toLowerCase().includes(text.trim().toLowerCase())), [list, text]);
  const region = list?.region ?? '';

  let body;
  if (!profile) body = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error && !list) body = <div style={{ padding: 10 }}><Notice>{error}</Notice></div>;
  else if (!list) body = <LoadingLine label={m.loading} />;
  else if (list.functions.length === 0) body = <EmptyState title={m.noFunctions} />;
  else if (shown.length === 0) body = <ListHint>{m.noMatch}</ListHint>;
  else
    body = (
      <div className="resource-list" role="listbox" aria-label={m.paneTitle}>
        {shown.map((f) => {
          const s = summaries.get(f.name);
          return (
            <div key={f.arn} role="option" tabIndex={0} aria-selected={open?.arn === f.arn} className="lambda__item" data-function={f.name}
              onClick={() => { setOpen(f); onContextChange({ resource: f.name, region }); }}>
              <span className="lambda__item-title">{f.name}</span>
              <span className="lambda__item-sub">{[f.runtime ?? 'container image', s ? m.invocations24h(s.invocations) : null].filter(Boolean).join(' · ')}</span>
            </div>
          );
        })}
      </div>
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

  const main = !open ? (
    <EmptyState title={m.selectFunction} description={m.selectFunctionHint} />
  ) : (
    <>
      <div className="lambda__header">
        <h2 className="lambda__title">{open.name}</h2>
        <div className="lambda__arn mono">{open.arn}</div>
      </div>
      <div className="lambda__tabs" role="tablist" aria-label={open.name}>
        {(Object.keys(m.tabs) as (keyof typeof m.tabs)[]).map((t) => (
          <button key={t} type="button" role="tab" className="lambda__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
        ))}
      </div>
      <div role="tabpanel" aria-label={m.tabs[tab]}>
        {tab === 'insights' && <InsightsPanel key={open.arn} profile={profile} region={region} fn={open} />}
        {tab === 'search' && <SearchPanel key={open.arn} profile={profile} region={region} fn={open} />}
        {tab === 'invoke' && <InvokePanel key={open.arn} profile={profile} fn={open} />}
      </div>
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

interface Totals {
  invocations: number;
  errors: number;
  throttles: number;
  errorRate: number | null;
  durationP95: number | null;
  maxConcurrency: number | null;
}

interface ColdStarts {
  status: 'complete' | 'partial' | 'missing';
  coldStarts: number;
  coldStartRate: number | null;
  avgInitDurationMs: number | null;
  maxInitDurationMs: number | null;
}

function InsightsPanel({ profile, region, fn }: { profile: string; region: string; fn: LambdaFunction }) {
  const [totals, setTotals] = useState<Totals | null>(null);
  const [cold, setCold] = useState<ColdStarts | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [coldError, setColdError] = useState<string | null>(null);
  useEffect(() => {
    const endTime = Date.now();
    const range = { profile, region, startTime: endTime - 3_600_000, endTime };
    lambda.getMetrics({ ...range, functionName: fn.name }).then(
      (r) => setTotals((r as { totals: Totals }).totals),
      (e) => setError(errorText(e, m.metricsFailed)),
    );
    lambda.getColdStarts({ ...range, logGroup: fn.logGroup }).then(
      (r) => setCold(r as ColdStarts),
      (e) => setColdError(errorText(e, m.coldFailed)),
    );
  }, [fn.name]);
  if (error) return <div className="lambda__pad"><Notice>{error}</Notice></div>;
  const value = (v: number | null | undefined, unit = '') => (v === null || v === undefined ? '—' : `${Math.round(v * 10) / 10}${unit}`);
  let coldDetail = m.scanning;
  if (coldError) coldDetail = coldError;
  else if (cold?.status === 'missing') coldDetail = m.noLogGroup;
  else if (cold && cold.avgInitDurationMs !== null) coldDetail = m.initFigures(value(cold.avgInitDurationMs, ' ms'), value(cold.maxInitDurationMs, ' ms'));
  else if (cold) coldDetail = m.fromReports;
  return (
    <div className="lambda__pad" aria-label="Insights">
      <MetricStrip
        items={[
          { label: m.tiles.invocations, value: value(totals?.invocations) },
          { label: m.tiles.errors, value: value(totals?.errors), tone: totals && totals.errors > 0 ? 'danger' : undefined },
          { label: m.tiles.throttles, value: value(totals?.throttles) },
          { label: m.tiles.p95, value: value(totals?.durationP95, ' ms') },
          { label: m.tiles.concurrency, value: value(totals?.maxConcurrency) },
          { label: m.tiles.coldStarts, value: !cold || cold.status === 'missing' ? '—' : `${cold.coldStarts} (${value(cold.coldStartRate, '%')})` },
        ]}
      />
      <p className="lambda__note" data-cold-starts>{coldDetail}</p>
      {cold?.status === 'partial' && <p className="lambda__note">{m.coldPartial}</p>}
      {totals && <p className="lambda__note">{m.errorRate(totals.errorRate)} · {m.metricsFooter}</p>}
    </div>
  );
}

function SearchPanel({ profile, region, fn }: { profile: string; region: string; fn: LambdaFunction }) {
  const [pattern, setPattern] = useState('');
  const [requestId, setRequestId] = useState('');
  const [events, setEvents] = useState<LogEvent[] | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [range, setRange] = useState<{ startTime: number; endTime: number } | null>(null);

  const run = async (more: boolean) => {
    const r = more && range ? range : { startTime: Date.now() - 24 * 3_600_000, endTime: Date.now() };
    setRange(r);
    setBusy(true);
    setError(null);
    try {
      const page = (await lambda.searchLogs({
        profile, region, logGroup: fn.logGroup, subject: 'lambda', newestFirst: false, filterPattern: pattern.trim(),
        requestId: requestId.trim(), startTime: r.startTime, endTime: r.endTime, limit: 500, nextToken: more ? token : null,
      })) as { events: LogEvent[]; nextToken: string | null };
      const all = more && events ? [...events, ...page.events] : page.events;
      setEvents(all);
      setToken(page.nextToken);
      if (!more) {
        const first = groupByInvocation(all)[0];
        setExpanded(new Set(first ? [first.id] : []));
      }
    } catch (e) {
      setError(errorText(e, m.searchFailed));
    } finally {
      setBusy(false);
    }
  };
  useEffect(() => { void run(false); }, [fn.arn]);

  const groups = useMemo(() => groupByInvocation(events ?? []), [events]);
  const toggle = (id: string) => setExpanded((s) => { const n = new Set(s); if (n.has(id)) n.delete(id); else n.add(id); return n; });
  const invocations = groups.filter((g) => g.id !== 'other').length;
  return (
    <div className="lambda__view">
      <div className="lambda__hint">{m.searchHint}</div>
      <form className="lambda__form" onSubmit={(e) => { e.preventDefault(); void run(false); }}>
        <input className="mono grow" aria-label={m.patternLabel} value={pattern} onChange={(e) => setPattern(e.target.value)} />
        <input className="mono" aria-label={m.requestIdLabel} placeholder={m.requestIdLabel} value={requestId} onChange={(e) => setRequestId(e.target.value)} />
        <Button variant="primary" type="submit" disabled={busy}>{m.search}</Button>
      </form>
      {error && <Notice>{error}</Notice>}
      {busy && !events && <LoadingLine label={m.searching} />}
      {events && events.length === 0 && !busy && <EmptyState title={pattern || requestId ? m.noMatch2 : m.noEvents} description={m.noEventsHint} />}
      <div className="lambda__groups" aria-label="Invocations">
        {groups.map((g) => <GroupRow key={g.id} group={g} open={expanded.has(g.id)} onToggle={() => toggle(g.id)} />)}
      </div>
      {events && (
        <div className="status-bar lambda__status">
          <span>{m.searchStatus(events.length, invocations)}</span>
          <span className="spacer" />
          {token ? <Button variant="ghost" onClick={() => void run(true)} disabled={busy}>{m.loadMore}</Button> : <span>{m.endOfResults}</span>}
        </div>
      )}
    </div>
  );
}

function GroupRow({ group, open, onToggle }: { group: InvocationGroup; open: boolean; onToggle: () => void }) {
  const bad = group.errors > 0 || group.timedOut || group.crashed;
  const tone = group.id === 'other' ? 'muted' : bad ? 'danger' : 'success';
  return (
    <div className="lambda__group" data-invocation={group.id}>
      <button type="button" className="lambda__group-head" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden />}
        <span className={`dot dot--${tone}`} aria-hidden />
        <span className="mono">{group.id === 'other' ? m.otherLines : group.id}</span>
        {group.timedOut && <span className="chip chip--danger">{m.timeout}</span>}
        {group.crashed && <span className="chip chip--danger">{m.crashed}</span>}
        {group.errors > 0 && !group.timedOut && <span className="chip chip--danger">{m.errors(group.errors)}</span>}
        {group.coldStart && <span className="chip" title={`Init ${group.initMs} ms`}>{m.cold}</span>}
        {group.durationMs !== null && <span>{group.durationMs} ms</span>}
        <span className="spacer" />
        <span>{m.lines(group.events.length)}</span>
      </button>
      {open && group.events.map((e, i) => (
        <LogLine key={`${e.eventId ?? ''}-${i}`} timestamp={e.timestamp} message={e.message} display={withoutLambdaPrefix(e.message)} source={e.logStreamName} showSource />
      ))}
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

function InvokePanel({ profile, fn }: { profile: string; fn: LambdaFunction }) {
  const [payload, setPayload] = useState('{}');
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [result, setResult] = useState<InvokeResult | null>(null);
  const size = new TextEncoder().encode(payload).length;
  const invokeDenied = useDeniedText('lambda:InvokeFunction');

  const run = async () => {
    if (busy || invokeDenied) return;
    try {
      JSON.parse(payload);
    } catch {
      setProblem(m.invalidPayload);
      return;
    }
    if (size > MAX_PAYLOAD) {
      setProblem(m.payloadTooLarge);
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      setResult((await invoke('invoke_lambda_function', { profile, functionArn: fn.arn, payload })) as InvokeResult);
    } catch (e) {
      setProblem(errorText(e, m.invokeFailed));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="lambda__view">
      <Banner>{m.warning}</Banner>
      <label className="lambda__label" htmlFor="lambda-invoke-payload">{m.payloadLabel}</label>
      <textarea id="lambda-invoke-payload" className="mono lambda__payload" value={payload} rows={6} onChange={(e) => setPayload(e.target.value)} />
      <div className="lambda__form">
        <span className="lambda__note">{m.payloadNote} {m.bytes(size)}</span>
        <span className="spacer" />
        <Button variant="primary" onClick={() => void run()} disabled={busy || !!invokeDenied} title={invokeDenied ?? undefined}>{busy ? m.invoking : m.invoke}</Button>
      </div>
      {problem && <Notice>{problem}</Notice>}
      {result && (
        <section className="lambda__response" aria-label={m.response}>
          <div className="lambda__note">{m.statusLine(result.statusCode, result.executedVersion)}</div>
          {result.functionError && <Notice>{m.functionError(result.functionError)}</Notice>}
          {result.payloadTruncated && <Banner>{m.truncated}</Banner>}
          <pre className="lambda__payload-out mono">{result.payload}</pre>
        </section>
      )}
    </div>
  );
}
