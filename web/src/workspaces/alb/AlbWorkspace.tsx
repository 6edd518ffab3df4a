import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Bar, CartesianGrid, ComposedChart, Legend, Line, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from '../../charts/ChartBox';
import { errorText } from '../../commands/errorText';
import { DataTable, type Column } from '../../components/table';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, CountBadge, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, StatusBar, StatusChip, VirtualList, type MetricItem } from '../../kit';
import { formatBytes, formatCount, formatDateTime, formatDateTimeSeconds, formatShortDateTime, formatTimeOfDay } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import {
  axisTime,
  bucketText,
  chartPoints,
  chartSeries,
  DEFAULT_RANGE,
  errorCellText,
  errorRatio,
  failedFilesText,
  filterLoadBalancers,
  fiveXxTone,
  formatLatency,
  formatPercent,
  fourXxTone,
  httpStatusTone,
  insightsKey,
  InsightsCache,
  isAnalysable,
  logLocation,
  notAnalysable,
  progressText,
  RANGES,
  rangeMinutes,
  stateTone,
  statusBarText,
  statusText,
  truncatedText,
  typeChip,
  windowFor,
  type GroupName,
  type GroupRow,
  type Insights,
  type LoadBalancer,
  type LoadBalancerList,
  type Progress,
  type RangeValue,
  type RequestRow,
} from './albModel';
import { loadBalancers } from './commands';
import { m } from './messages';
import './alb.css';

const lbKey = (lb: LoadBalancer) => lb.arn || lb.name;

type Tab = 'routes' | 'hosts' | 'targets' | 'targetGroups' | 'clients' | 'userAgents' | 'status' | 'slow' | 'errors';
const TABS: readonly Tab[] = ['routes', 'hosts', 'targets', 'targetGroups', 'clients', 'userAgents', 'status', 'slow', 'errors'];

// Results survive for the page's life, whichever load balancer is shown.
const cache = new InsightsCache();

const dash = (v: string | null | undefined) => (v === null || v === undefined || v === '' ? '—' : v);

function StatusCell({ status }: { status: number | string | null }) {
  const text = statusText(status);
  const n = typeof status === 'number' ? status : Number(status);
  return <StatusChip tone={httpStatusTone(Number.isFinite(n) ? n : null)}>{text}</StatusChip>;
}

function groupColumns(name: GroupName): Column<GroupRow>[] {
  const latency = (id: 'p50' | 'p95' | 'p99' | 'max' | 'avg', label: string): Column<GroupRow> => ({
    id,
    label,
    value: (r) => r.latency[id],
    render: (v) => formatLatency(v as number | null),
    width: 80,
  });
  return [
    {
      id: 'key',
      label: m.keyColumn[name],
      value: (r) => r.key,
      render: name === 'statusCodes' ? (v) => <StatusCell status={v as string} /> : undefined,
      grow: true,
      width: 260,
    },
    { id: 'requests', label: m.requests, value: (r) => r.requests, render: (v) => formatCount(v as number), width: 110 },
    { id: 'share', label: m.share, value: (r) => r.share, render: (v) => formatPercent(v as number, 1), width: 90 },
    { id: 'status5xx', label: m.col5xx, value: (r) => r.status5xx, sortValue: (r) => errorRatio(r.status5xx, r.requests), render: (_v, r) => errorCellText(r.status5xx, r.requests), width: 100 },
    { id: 'status4xx', label: m.col4xx, value: (r) => r.status4xx, sortValue: (r) => errorRatio(r.status4xx, r.requests), render: (_v, r) => errorCellText(r.status4xx, r.requests), width: 100 },
    latency('p50', 'p50'),
    latency('p95', 'p95'),
    latency('p99', 'p99'),
    latency('max', m.max),
    latency('avg', m.avg),
    { id: 'bytesIn', label: m.dataIn, value: (r) => r.bytesIn, render: (v) => formatBytes(v as number), width: 90 },
    { id: 'bytesOut', label: m.dataOut, value: (r) => r.bytesOut, render: (v) => formatBytes(v as number), width: 90 },
  ];
}

function requestColumns(errors: boolean): Column<RequestRow>[] {
  const ms = (id: keyof RequestRow, label: string): Column<RequestRow> => ({ id, label, value: (r) => r[id], render: (v) => formatLatency(v as number | null), width: 90 });
  const text = (id: keyof RequestRow, label: string, width = 140): Column<RequestRow> => ({ id, label, value: (r) => r[id], render: (v) => dash(v as string | null), width });
  const cols: Column<RequestRow>[] = [
    { id: 'time', label: m.time, value: (r) => r.time, render: (v) => formatDateTimeSeconds(v as number), width: 150 },
  ];
  if (!errors) cols.push(ms('totalMs', m.total));
  cols.push(
    { id: 'elbStatus', label: m.elbStatus, value: (r) => r.elbStatus, render: (v) => <StatusCell status={v as number | null} />, width: 110 },
    { id: 'targetStatus', label: m.targetStatus, value: (r) => r.targetStatus, render: (v) => <StatusCell status={v as string | null} />, width: 120 },
  );
  if (errors) cols.push(text('errorReason', m.errorReason, 180), text('classification', m.classification));
  cols.push(
    text('method', m.method, 100),
    { ...text('url', m.url, 320), grow: true },
    text('client', m.client),
    text('target', m.target),
    ms('targetMs', m.targetTime),
    ms('requestMs', m.requestTime),
    ms('responseMs', m.responseTime),
  );
  if (errors) cols.push(ms('totalMs', m.total));
  cols.push(text('userAgent', m.userAgent, 220), text('traceId', m.traceId, 220));
  return cols;
}

function TrafficChart({ insights }: { insights: Insights }) {
  const points = useMemo(() => chartPoints(insights.timeline), [insights]);
  const series = useMemo(() => chartSeries(insights.timeline), [insights]);
  const windowMs = insights.meta.windowEnd - insights.meta.windowStart;
  const colors: Record<string, string> = { status2xx: 'var(--status-success, #2e9d5b)', status3xx: 'var(--accent-text, #3b82f6)', status4xx: 'var(--status-warning, #d49b00)', status5xx: 'var(--text-danger, #d33)', statusOther: 'var(--text-tertiary, #888)' };
  return (
    <section className="alb__chart" aria-label={m.chartLabel}>
      <div className="alb__chart-body">
        <ChartBox>
          {({ width, height }) => (
          <ComposedChart width={width} height={height} data={points} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
            <CartesianGrid strokeDasharray="3 3" vertical={false} stroke="var(--border-primary, #ddd)" />
            <XAxis dataKey="t" type="number" domain={['dataMin', 'dataMax']} scale="time" tickFormatter={(t: number) => axisTime(t, windowMs)} fontSize={11} />
            <YAxis yAxisId="requests" fontSize={11} width={48} tickFormatter={(v: number) => formatCount(v)} allowDecimals={false} />
            <YAxis yAxisId="latency" orientation="right" fontSize={11} width={56} tickFormatter={(v: number) => formatLatency(v)} />
            <Tooltip
              labelFormatter={(t) => (insights.meta.bucketMs < 60000 ? formatDateTimeSeconds(Number(t)) : formatShortDateTime(Number(t)))}
              content={({ active, payload, label }) => {
                if (!active || !payload?.length) return null;
                const p = payload[0].payload as (typeof points)[number];
                return (
                  <div className="alb__tooltip">
                    <strong>{insights.meta.bucketMs < 60000 ? formatDateTimeSeconds(Number(label)) : formatShortDateTime(Number(label))}</strong>
                    <div>{m.sum}: {formatCount(p.requests)}</div>
                    {series.map((s) => (
                      <div key={s.key}>{s.label}: {formatCount(p[s.key])}</div>
                    ))}
                    <div>{m.tooltipP95}: {formatLatency(p.p95)}</div>
                    <div>{m.tooltipP50}: {formatLatency(p.p50)}</div>
                  </div>
                );
              }}
            />
            <Legend wrapperStyle={{ fontSize: 11 }} />
            {series.map((s) => (
              <Bar key={s.key} yAxisId="requests" dataKey={s.key} name={s.label} stackId="status" fill={colors[s.key]} isAnimationActive={false} />
            ))}
            <Line yAxisId="latency" dataKey="p95" name={m.p95Line} stroke="var(--syntax-type, #8b5cf6)" dot={false} isAnimationActive={false} />
          </ComposedChart>
          )}
        </ChartBox>
      </div>
      <div className="alb__chart-foot">
        <span>{bucketText(insights.meta.bucketMs)}</span>
        <span className="alb__caption">{m.caption}</span>
      </div>
    </section>
  );
}

function Results({ insights, tab, onTab }: { insights: Insights; tab: Tab; onTab: (t: Tab) => void }) {
  const s = insights.summary;
  const items: MetricItem[] = [
    { label: m.requests, value: formatCount(s.requests), hint: m.clientIps(formatCount(s.uniqueClients) + (insights.meta.groupsCapped ? '+' : '')) },
    { label: m.rate5xx, value: formatPercent(s.status5xx, s.requests), tone: fiveXxTone(s.status5xx, s.requests), hint: m.hint5xx(formatCount(s.status5xx), formatCount(s.target5xx)), title: m.elbErrorsTooltip(formatCount(s.elbErrors)) },
    { label: m.rate4xx, value: formatPercent(s.status4xx, s.requests), tone: fourXxTone(s.status4xx, s.requests), hint: m.hint4xx(formatCount(s.status4xx)) },
    { label: m.p50, value: formatLatency(s.latency.p50), hint: m.avgHint(formatLatency(s.latency.avg)) },
    { label: m.p95, value: formatLatency(s.latency.p95) },
    { label: m.p99, value: formatLatency(s.latency.p99), hint: m.maxHint(formatLatency(s.latency.max)) },
    { label: m.dataInOut, value: `${formatBytes(s.bytesIn)} / ${formatBytes(s.bytesOut)}`, hint: m.dataHint },
  ];
  const breakdown = (name: GroupName, label: string) => (
    <div className="alb__table">
      <DataTable label={label} rows={insights.groups[name]} columns={groupColumns(name)} exportName={`alb-${name}`} />
    </div>
  );
  return (
    <>
      <div className="alb__summary">
        <MetricStrip items={items.map((i) => ({ ...i, value: <>{i.value}{i.hint && <span className="alb__hint">{i.hint}</span>}</> }))} />
      </div>
      <TrafficChart insights={insights} />
      <div className="alb__tabs" role="tablist" aria-label={m.tabsLabel}>
        {TABS.map((t) => (
          <button key={t} type="button" role="tab" className="alb__tab" aria-selected={tab === t} onClick={() => onTab(t)}>
            {m.tabs[t]}
            {t === 'errors' && <CountBadge>{insights.recentErrors.length}</CountBadge>}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="alb__panel">
        {tab === 'routes' && breakdown('routes', m.tableLabel(m.tableWhat.routes))}
        {tab === 'hosts' && breakdown('hosts', m.tableLabel(m.tableWhat.hosts))}
        {tab === 'targets' && breakdown('targets', m.tableLabel(m.tableWhat.targets))}
        {tab === 'targetGroups' && breakdown('targetGroups', m.tableLabel(m.tableWhat.targetGroups))}
        {tab === 'clients' && breakdown('clients', m.tableLabel(m.tableWhat.clients))}
        {tab === 'userAgents' && breakdown('userAgents', m.tableLabel(m.tableWhat.userAgents))}
        {tab === 'status' && (
          <>
            <h3 className="alb__section">{m.statusCodes}</h3>
            {breakdown('statusCodes', m.statusCodes)}
            <h3 className="alb__section">{m.errorReasons}</h3>
            {breakdown('errors', m.errorReasons)}
          </>
        )}
        {tab === 'slow' && (
          <div className="alb__table">
            <DataTable label={m.slowLabel} rows={insights.slowest} columns={requestColumns(false)} exportName="alb-slowest" />
          </div>
        )}
        {tab === 'errors' &&
          (insights.recentErrors.length === 0 ? (
            <EmptyState title={m.noErrorsTitle} description={m.noErrorsBody} />
          ) : (
            <div className="alb__table">
              <DataTable label={m.errorsLabel} rows={insights.recentErrors} columns={requestColumns(true)} exportName="alb-recent-errors" />
            </div>
          ))}
      </div>
    </>
  );
}

export default function AlbWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const [list, setList] = useState<LoadBalancerList | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [selected, setSelected] = useState<LoadBalancer | null>(null);
  const [range, setRange] = useState<RangeValue>(DEFAULT_RANGE);
  const [result, setResult] = useState<{ key: string; at: number; answer: Insights } | null>(null);
  const [loading, setLoading] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('routes');
  const listRequests = useLatestRequest();
  const insightRequests = useLatestRequest();
  const resultKey = useRef<string | null>(null);
  resultKey.current = result?.key ?? null;
  const answeredRegion = list?.region || region;

  const loadList = useCallback(
    async (force: boolean) => {
      if (!profile) return;
      const latest = listRequests.begin();
      insightRequests.drop();
      setSelected(null);
      setResult(null);
      setError(null);
      setLoading(false);
      setListLoading(true);
      try {
        const answer = await loadBalancers.listLoadBalancers(profile, region, force);
        if (!latest()) return;
        setList(answer);
        setListError(null);
        onContextChange({ resource: m.context, region: answer.region });
      } catch (e) {
        if (latest()) setListError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, region, onContextChange],
  );

  useEffect(() => {
    setList(null);
    setListError(null);
    setSelected(null);
    setResult(null);
    setError(null);
    if (profile) void loadList(false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const loadInsights = useCallback(
    async (lb: LoadBalancer, r: RangeValue, force: boolean) => {
      const minutes = rangeMinutes(r);
      const key = insightsKey(profile, answeredRegion, lb.arn, minutes);
      const now = Date.now();
      const hit = force ? null : cache.get(key, now);
      if (hit) {
        insightRequests.drop();
        setLoading(false);
        setError(null);
        setResult({ key, ...hit });
        return;
      }
      const latest = insightRequests.begin();
      if (resultKey.current !== key) setResult(null);
      setLoading(true);
      setError(null);
      setProgress(null);
      const { startMs, endMs } = windowFor(minutes, now);
      try {
        const answer = await loadBalancers.getInsights(profile, answeredRegion, lb.arn, startMs, endMs, (p) => {
          if (latest()) setProgress(p);
        });
        const at = Date.now();
        cache.put(key, answer, at);
        if (!latest()) return;
        setResult({ key, at, answer });
      } catch (e) {
        if (latest()) setError(errorText(e, m.readFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, answeredRegion],
  );

  const select = useCallback(
    (lb: LoadBalancer) => {
      if (selected?.arn === lb.arn) return;
      insightRequests.drop();
      setSelected(lb);
      setResult(null);
      setError(null);
      setLoading(false);
      setProgress(null);
      setTab('routes');
      onContextChange({ resource: lb.name, region: answeredRegion });
      if (isAnalysable(lb)) void loadInsights(lb, range, false);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, range, loadInsights, onContextChange, answeredRegion],
  );

  useOpenRequest(open, list?.loadBalancers ?? [], (lb) => lb.arn, select);

  const changeRange = (r: RangeValue) => {
    setRange(r);
    if (selected && isAnalysable(selected)) void loadInsights(selected, r, false);
  };

  const all = list?.loadBalancers ?? null;
  const shown = useMemo(() => filterLoadBalancers(all ?? [], filter), [all, filter]);

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !all) listBody = <div className="alb__pad"><Notice>{listError}</Notice></div>;
  else if (!all) listBody = listLoading ? <LoadingLine label={m.loadingList} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (all.length === 0) listBody = <EmptyState title={m.noLoadBalancers} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={lbKey}
        label={m.paneLabel}
        rowHeight={48}
        itemClassName="alb__item"
        selected={selected ? lbKey(selected) : null}
        onOpen={select}
        itemProps={(lb) => ({ 'data-lb': lb.name })}
        renderItem={(lb) => {
          const location = logLocation(lb.accessLogs);
          return (
            <>
              <div className="alb__item-title">
                <span title={lb.dnsName ?? undefined}>{lb.name}</span>
                <StatusChip tone="neutral" title={m.typeTooltip(lb.type)}>{typeChip(lb.type)}</StatusChip>
              </div>
              <div className="alb__item-sub">
                {lb.accessLogs.enabled && lb.accessLogs.bucket ? (
                  <StatusChip tone="success" title={m.logsTooltip(location)}>{m.logsChip}</StatusChip>
                ) : (
                  <StatusChip tone="muted" title={lb.accessLogsError ?? m.logsOff}>{m.noLogsChip}</StatusChip>
                )}
                {/* The line is cut to the pane; its whole text is the tooltip. */}
                <span title={lb.accessLogsError ?? (lb.accessLogs.enabled ? location : m.logsOff)}>{lb.accessLogsError ?? (lb.accessLogs.enabled ? location : m.logsOff)}</span>
              </div>
            </>
          );
        }}
      />
    );

  let main;
  if (!profile) main = <EmptyState title={m.noProfileTitle} description={m.noProfileBody} />;
  else if (!selected) main = <EmptyState title={m.selectTitle} description={m.selectBody} />;
  else {
    const lb = selected;
    const location = logLocation(lb.accessLogs);
    const why = notAnalysable(lb);
    const insights = result?.answer ?? null;
    const meta = insights?.meta;
    const truncated = meta ? truncatedText(meta, formatDateTime) : null;
    const failed = meta ? failedFilesText(meta.filesFailed) : null;
    main = (
      <div className="alb__lb">
        <div className="alb__head">
          <CopyTitle value={lb.name} copies={[{ label: m.arnCopy, value: lb.arn }, { label: m.dnsCopy, value: lb.dnsName ?? '' }]} />
          <StatusChip tone="neutral" title={m.typeTooltip(lb.type)}>{typeChip(lb.type)}</StatusChip>
          {lb.state && lb.state !== 'active' && <StatusChip tone={stateTone(lb.state)}>{lb.state}</StatusChip>}
        </div>
        <div className="alb__arn mono">{lb.arn}</div>
        <dl className="alb__strip">
          <div><dt>{m.dnsName}</dt><dd className="mono">{dash(lb.dnsName)}</dd></div>
          <div><dt>{m.scheme}</dt><dd>{dash(lb.scheme)}</dd></div>
          <div><dt>{m.vpc}</dt><dd className="mono">{dash(lb.vpcId)}</dd></div>
          <div><dt>{m.accessLogs}</dt><dd className="mono">{lb.accessLogs.enabled && lb.accessLogs.bucket ? location : m.off}</dd></div>
        </dl>
        {why === 'gateway' && <EmptyState title={m.gatewayTitle} description={m.gatewayBody} />}
        {why === 'unreadable' && <EmptyState title={m.unreadableTitle} description={lb.accessLogsError} />}
        {why === 'network' && <EmptyState title={m.networkTitle} description={m.networkBody(location)} />}
        {why === 'off' && <EmptyState title={m.offTitle} description={m.offBody} />}
        {!why && (
          <>
            <div className="alb__toolbar">
              <SegmentedControl label={m.range} value={range} options={RANGES.map((r) => ({ value: r.value, label: r.label }))} onChange={changeRange} />
              <span className="spacer" />
              {result && <span className="alb__loaded">{m.loaded(formatTimeOfDay(result.at))}</span>}
              <Button variant={result ? 'secondary' : 'primary'} disabled={loading} onClick={() => void loadInsights(lb, range, true)}>
                {result ? m.refresh : m.load}
              </Button>
            </div>
            {loading && insights && <Banner busy>{progressText(progress, lb.accessLogs.bucket ?? '')}</Banner>}
            {error && <Notice>{error}</Notice>}
            {truncated && <Notice tone="warning">{truncated}</Notice>}
            {failed && <Notice>{failed}</Notice>}
            {loading && !insights && <LoadingLine label={progressText(progress, lb.accessLogs.bucket ?? '')} />}
            {!loading && !insights && !error && <EmptyState title={m.beforeLoadTitle} description={m.beforeLoadBody} />}
            {insights && meta && meta.filesMatched === 0 && <EmptyState title={m.noFilesTitle} description={m.noFilesBody} />}
            {insights && meta && (
              <StatusBar>
                <span>{statusBarText(meta)}</span>
                <span className="spacer" />
                <span className="mono">{location}</span>
              </StatusBar>
            )}
            {insights && meta && meta.filesMatched > 0 && <Results insights={insights} tab={tab} onTab={setTab} />}
          </>
        )}
      </div>
    );
  }

  return (
    <div className="workspace alb" data-workspace="alb">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="alb-load-balancers"
        left={
          <div className="alb__list">
            <ResourcePane
              title={m.paneTitle}
              label={m.paneLabel}
              actions={<IconButton label={m.refreshList} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={all?.length} more={list?.truncated} />}
            >
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="alb__main">{main}</div>
      </SplitPane>
    </div>
  );
}
