import { RefreshCw, ShieldAlert } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from '../../charts/ChartBox';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { DataTable, type Column } from '../../components/table';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, CountBadge, EmptyState, IconButton, ListHint, LoadingLine, MetricStrip, type MetricItem, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, StatusChip, VirtualList } from '../../kit';
import { formatBytes, formatCount, formatDateTimeSeconds } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { vpc as commands } from './commands';
import { conversationsTruncated } from './flowMap';
import { FlowMap } from './FlowMapView';
import { runFlowQuery } from './flowPoller';
import {
  classifier,
  exposure,
  fold,
  rejectedGroups,
  timeline,
  serviceName,
  type AddressClass,
  type Classifier,
  type Conversation,
  type ConversationRow,
  type NetworkInterface,
  type PeeredVpc,
  type RejectedRow,
  type TimelineRow,
} from './flowModel';
import { m } from './messages';
import { checkRecordFilters, recordRows, type RecordRow } from './records';
import { binTime, rangeSubtitle, tickFormatter } from './timeAxis';
import { BlockedTraffic } from './BlockedTraffic';
import { InterfaceTable, TopLists } from './TrafficLists';
import './vpc.css';

const vpcKey = (v: { id: string }) => v.id;

interface FlowLog {
  id: string;
  resourceId: string;
  scope: string;
  destinationType: string;
  logGroupName: string | null;
  destination: string | null;
  trafficType: string;
  fields: string[];
  status: string | null;
  deliverStatus: string | null;
  deliverError: string | null;
  maxAggregationSeconds: number | null;
  queryable: boolean;
  queryIssue: string | null;
  storedBytes: number | null;
  retentionDays: number | null;
}
interface Vpc { id: string; name: string | null; cidrs: string[]; isDefault: boolean; state: string; flowLogs: FlowLog[] }
interface Catalog { region: string; vpcs: Vpc[] }
interface Started { queryId: string; startTime: number; endTime: number; binMinutes: number; queryString: string }
interface Results { status: string; rows: Record<string, string>[]; bytesScanned: number; recordsScanned: number }
interface Analysis {
  startTime: number;
  endTime: number;
  binMinutes: number;
  rangeMinutes: number;
  queries: { kind: string; text: string }[];
  timeline: TimelineRow[];
  conversations: ConversationRow[];
  rejected: RejectedRow[];
  bytesScanned: number;
  recordsScanned: number;
}

const RANGES = [
  { value: '15', label: '15m' },
  { value: '60', label: '1h' },
  { value: '180', label: '3h' },
  { value: '1440', label: '24h' },
] as const;
const rangeText = (minutes: number) => RANGES.find((r) => Number(r.value) === minutes)?.label ?? `${minutes}m`;
const displayName = (v: Vpc) => v.name || v.id;
const destinationWord = (t: string) => (t === 'cloud-watch-logs' || t === 's3' ? m.destinations[t] : m.destinations.other);

function chipOf(v: Vpc): { tone: 'success' | 'neutral' | 'warning'; text: string } {
  if (v.flowLogs.some((f) => f.queryable)) return { tone: 'success', text: m.chip.queryable };
  if (v.flowLogs.some((f) => f.destinationType === 's3')) return { tone: 'neutral', text: m.chip.s3 };
  if (v.flowLogs.length) return { tone: 'warning', text: m.chip.notQueryable };
  return { tone: 'neutral', text: m.chip.off };
}

/** Summary figures show their hint beneath the value; the tooltip keeps both. */
function withHints(items: { label: string; value: string; hint: string; tone?: MetricItem['tone']; icon?: MetricItem['icon'] }[]): MetricItem[] {
  return items.map(({ value, hint, ...rest }) => ({
    ...rest,
    title: `${value} · ${hint}`,
    value: (
      <>
        {value}
        <span className="vpc__hint">{hint}</span>
      </>
    ),
  }));
}

function abortName(e: unknown) {
  return e instanceof Error && e.name === 'AbortError';
}

export default function VpcFlowWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [filter, setFilter] = useState('');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [flowLogId, setFlowLogId] = useState<string | null>(null);
  const [interfaces, setInterfaces] = useState<NetworkInterface[]>([]);
  const [peers, setPeers] = useState<PeeredVpc[]>([]);
  const [interfacesFailed, setInterfacesFailed] = useState(false);
  const [range, setRange] = useState(60);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<{ bytes: number; records: number }>({ bytes: 0, records: 0 });
  const [analysis, setAnalysis] = useState<Analysis | null>(null);
  const [banner, setBanner] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const [tab, setTab] = useState<'overview' | 'blocked' | 'records'>('overview');
  const [detailsHidden, setDetailsHidden] = useState(false);
  const [resource, setResource] = useState<AddressClass | null>(null);
  const generation = useRef(0);
  // An interface list that answers after another VPC was chosen is dropped.
  const interfaceLoads = useLatestRequest();
  const analysisAbort = useRef<AbortController | null>(null);
  const recordsAbort = useRef<AbortController | null>(null);

  const abortAll = () => {
    analysisAbort.current?.abort();
    recordsAbort.current?.abort();
  };
  useEffect(() => () => abortAll(), []);

  const loadList = useCallback(
    async (force: boolean) => {
      abortAll();
      const n = ++generation.current;
      setSelectedId(null);
      setAnalysis(null);
      setBanner(null);
      setInterfaces([]);
      setPeers([]);
      if (!profile) {
        setCatalog(null);
        return;
      }
      onContextChange?.(null);
      setListLoading(true);
      setListError(null);
      try {
        const answer = (await commands.listFlowLogs(profile, region, force)) as Catalog;
        if (n !== generation.current) return;
        setCatalog(answer);
        onContextChange?.({ resource: 'VPC flow logs', region: answer.region });
      } catch (e) {
        if (n !== generation.current) return;
        setListError(errorText(e, m.listFailed));
      } finally {
        if (n === generation.current) setListLoading(false);
      }
    },
    [profile, region],
  );
  useEffect(() => {
    void loadList(false);
  }, [loadList]);

  const answered = catalog?.region || region;
  const vpcs = catalog?.vpcs ?? [];
  const selected = vpcs.find((v) => v.id === selectedId) ?? null;
  const flowLog = selected?.flowLogs.find((f) => f.id === flowLogId) ?? selected?.flowLogs[0] ?? null;
  const classify = useMemo(() => classifier(interfaces, selected?.cidrs ?? [], peers), [interfaces, selected, peers]);
  const conversations = useMemo(() => fold(analysis?.conversations ?? []), [analysis]);

  const select = useCallback(
    (v: Vpc) => {
      if (v.id === selectedId) return;
      abortAll();
      setAnalysis(null);
      setBanner(null);
      setSelectedId(v.id);
      setFlowLogId((v.flowLogs.find((f) => f.queryable) ?? v.flowLogs[0])?.id ?? null);
      setInterfaces([]);
      setPeers([]);
      setInterfacesFailed(false);
      setTab('overview');
      setResource(null);
      onContextChange?.({ resource: displayName(v), region: answered });
      if (!profile) return;
      const n = generation.current;
      const latest = interfaceLoads.begin();
      const current = () => n === generation.current && latest();
      commands
        .listNetworkInterfaces(profile, answered, v.id)
        .then((a) => {
          if (!current()) return;
          const answer = a as { interfaces: NetworkInterface[]; peers: PeeredVpc[] };
          setInterfaces(answer.interfaces);
          setPeers(answer.peers);
        })
        .catch(() => current() && setInterfacesFailed(true));
    },
    [selectedId, profile, answered, interfaceLoads],
  );
  useOpenRequest(open, vpcs, (v) => v.id, select);

  const runAnalysis = async () => {
    if (!profile || !flowLog?.queryable || running) return;
    analysisAbort.current?.abort();
    const controller = new AbortController();
    analysisAbort.current = controller;
    setRunning(true);
    setResource(null);
    setBanner(null);
    setProgress({ bytes: 0, records: 0 });
    const seen: Record<string, { bytes: number; records: number }> = {};
    const kinds = ['timeline', 'conversations', 'rejected'] as const;
    const runs = kinds.map((kind) =>
      runFlowQuery(profile, answered, { flowLogId: flowLog.id, kind, rangeMinutes: range }, {
        signal: controller.signal,
        onProgress: (r) => {
          if (controller.signal.aborted) return;
          const res = r as Results;
          seen[kind] = { bytes: res.bytesScanned ?? 0, records: res.recordsScanned ?? 0 };
          const sum = Object.values(seen).reduce((a, b) => ({ bytes: a.bytes + b.bytes, records: a.records + b.records }), { bytes: 0, records: 0 });
          setProgress(sum);
        },
      }),
    );
    try {
      const done = await Promise.all(runs.map((p) => p.catch((e) => {
        controller.abort();
        throw e;
      })));
      if (controller.signal.aborted && analysisAbort.current !== controller) return;
      const [t, c, r] = done.map((d) => d as unknown as { started: Started; results: Results });
      setAnalysis({
        startTime: t.started.startTime,
        endTime: t.started.endTime,
        binMinutes: t.started.binMinutes,
        rangeMinutes: range,
        queries: done.map((d, i) => ({ kind: kinds[i], text: (d as unknown as { started: Started }).started.queryString })),
        timeline: t.results.rows,
        conversations: c.results.rows,
        rejected: r.results.rows,
        bytesScanned: done.reduce((s, d) => s + ((d as unknown as { results: Results }).results.bytesScanned ?? 0), 0),
        recordsScanned: done.reduce((s, d) => s + ((d as unknown as { results: Results }).results.recordsScanned ?? 0), 0),
      });
      setTab('overview');
    } catch (e) {
      if (analysisAbort.current !== controller) return;
      if (abortName(e)) setBanner({ tone: 'info', text: m.cancelled });
      else setBanner({ tone: 'error', text: errorText(e, m.analysisFailed) });
    } finally {
      if (analysisAbort.current === controller) setRunning(false);
    }
  };

  const filtered = useMemo(() => {
    const q = filter.trim().toLowerCase();
    return q ? vpcs.filter((v) => [v.name ?? '', v.id, ...v.cidrs].some((t) => t.toLowerCase().includes(q))) : vpcs;
  }, [vpcs, filter]);

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listLoading && !catalog) listBody = <LoadingLine label={m.loadingList} />;
  else if (listError) listBody = <Notice>{listError}</Notice>;
  else if (!vpcs.length) listBody = <ListHint>{catalog ? m.noVpcs : m.needProfile}</ListHint>;
  else if (!filtered.length) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={filtered}
        itemKey={vpcKey}
        label={m.paneTitle}
        rowHeight={48}
        className="vpc__list"
        itemClassName="vpc__row"
        selected={selectedId}
        onOpen={select}
        renderItem={(v) => {
          const chip = chipOf(v);
          return (
            <>
              <span className="vpc__row-name">
                {displayName(v)}
                {v.isDefault && <span className="vpc__muted"> {m.defaultVpc}</span>}
              </span>
              <StatusChip tone={chip.tone}>{chip.text}</StatusChip>
              <span className="vpc__muted vpc__row-sub">
                {v.name ? `${v.id} · ` : ''}
                {v.cidrs[0] ?? ''}
              </span>
            </>
          );
        }}
      />
    );

  return (
    <div className="workspace vpc" data-workspace="vpc">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="vpc-list"
        rightPaneId="vpc-details"
        rightDefaultWidth={340}
        left={
          <ResourcePane
            title={m.paneTitle}
            label={m.paneTitle}
            actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadList(true)} disabled={!profile} />}
            search={<SearchField label={m.filter} value={filter} onChange={setFilter} placeholder={m.filterPlaceholder} />}
            scope={<ScopeLine profile={profile} region={answered} count={catalog ? vpcs.length : undefined} />}
          >
            {listBody}
            <div className="vpc__footnote vpc__muted">{m.footnote}</div>
          </ResourcePane>
        }
        right={
          selected && selected.flowLogs.length > 0 && flowLog && !detailsHidden ? (
            resource ? (
              <ResourceDetails resource={resource} interfaces={interfaces} conversations={conversations} classify={classify} onBack={() => setResource(null)} />
            ) : (
              <FlowLogDetails log={flowLog} onHide={() => setDetailsHidden(true)} />
            )
          ) : undefined
        }
      >
        <div className="vpc__main">
          {!selected ? (
            <EmptyState title={m.noneSelectedTitle} description={m.noneSelected} />
          ) : (
            <>
              <header className="vpc__head">
                <CopyTitle value={displayName(selected)} copies={[{ label: 'VPC ID', value: selected.id }, { label: 'CIDR', value: selected.cidrs.join(', ') }]} />
                <span className="vpc__muted">
                  {selected.id} · {selected.cidrs.join(', ')}
                </span>
                <span className="grow" />
                {selected.flowLogs.length > 1 && (
                  <label className="vpc__field">
                    {m.flowLog}
                    <select
                      className="input vpc__select"
                      aria-label={m.flowLog}
                      value={flowLog?.id ?? ''}
                      onChange={(e) => {
                        abortAll();
                        setAnalysis(null);
                        setBanner(null);
                        setFlowLogId(e.target.value);
                      }}
                    >
                      {selected.flowLogs.map((f) => (
                        <option key={f.id} value={f.id} title={f.id}>
                          {destinationWord(f.destinationType)} · {f.resourceId}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {flowLog?.queryable && (
                  <>
                    <SegmentedControl label={m.timeRange} value={String(range)} options={RANGES} onChange={(v) => setRange(Number(v))} disabled={running} />
                    {running ? (
                      <Button onClick={() => analysisAbort.current?.abort()}>{m.cancel}</Button>
                    ) : (
                      <Button variant="primary" onClick={() => void runAnalysis()}>
                        {analysis ? m.runAgain : m.run}
                      </Button>
                    )}
                  </>
                )}
                {detailsHidden && selected.flowLogs.length > 0 && (
                  <Button variant="ghost" onClick={() => setDetailsHidden(false)}>
                    {m.flowLog}
                  </Button>
                )}
              </header>
              {running && (
                <Banner busy>
                  {m.scanning(rangeText(range))} {m.progress(formatBytes(progress.bytes), formatCount(progress.records))}
                </Banner>
              )}
              {banner && (
                <Banner tone={banner.tone} onDismiss={() => setBanner(null)}>
                  {banner.text}
                </Banner>
              )}
              {interfacesFailed && !analysis && <Notice tone="warning">{m.interfacesFailed}</Notice>}
              {!selected.flowLogs.length ? (
                <NoFlowLogs vpc={displayName(selected)} />
              ) : flowLog && !flowLog.queryable ? (
                <NotQueryable log={flowLog} several={selected.flowLogs.length > 1} />
              ) : analysis ? (
                <AnalysisViews
                  analysis={analysis}
                  tab={tab}
                  onTab={setTab}
                  classify={classify}
                  conversations={conversations}
                  onResource={(r) => {
                    setResource(r);
                    setDetailsHidden(false);
                  }}
                  profile={profile ?? ''}
                  region={answered}
                  flowLog={flowLog!}
                  recordsAbort={recordsAbort}
                  interfaces={interfaces}
                />
              ) : (
                <Intro vpc={displayName(selected)} log={flowLog!} range={range} />
              )}
            </>
          )}
        </div>
      </SplitPane>
    </div>
  );
}

function NoFlowLogs({ vpc }: { vpc: string }) {
  return (
    <section className="vpc__page" aria-label={m.offTitle}>
      <h2>{m.offTitle}</h2>
      <p>{m.off(vpc)}</p>
      <h3>{m.whatTitle}</h3>
      <p>{m.what}</p>
      <h3>{m.enablingTitle}</h3>
      <ul>
        {m.enabling.map(([head, text]) => (
          <li key={head}>
            <strong>{head}</strong> {text}
          </li>
        ))}
      </ul>
      <p className="vpc__muted">{m.readOnly}</p>
    </section>
  );
}

function NotQueryable({ log, several }: { log: FlowLog; several: boolean }) {
  const s3 = log.destinationType === 's3';
  return (
    <section className="vpc__page" aria-label={s3 ? m.s3Title : m.cannotTitle}>
      <h2>{s3 ? m.s3Title : m.cannotTitle}</h2>
      <p>{log.queryIssue}</p>
      {s3 && (
        <>
          <p>{m.s3Explained}</p>
          <p>
            <span className="vpc__muted">{m.s3Location}</span> <code>{log.destination}</code>
          </p>
        </>
      )}
      {several && <p className="vpc__muted">{m.another}</p>}
    </section>
  );
}

function Intro({ vpc, log, range }: { vpc: string; log: FlowLog; range: number }) {
  return (
    <section className="vpc__page" aria-label={m.introTitle(vpc)}>
      <h2>{m.introTitle(vpc)}</h2>
      <p>{m.intro(rangeText(range))}</p>
      <div className="vpc__tiles">
        {m.tiles.map(([title, text]) => (
          <div key={title} className="vpc__tile">
            <strong>{title}</strong>
            <span className="vpc__muted">{text}</span>
          </div>
        ))}
      </div>
      <h3>{m.queryPlan}</h3>
      <dl className="vpc__facts">
        <dt>{m.logGroup}</dt>
        <dd>{log.logGroupName}</dd>
        <dt>{m.timeRange}</dt>
        <dd>{m.lastRange(rangeText(range))}</dd>
        <dt>{m.queries}</dt>
        <dd>{m.threeQueries}</dd>
        <dt>{m.groupSize}</dt>
        <dd>{log.storedBytes !== null ? m.storedSize(formatBytes(log.storedBytes), log.retentionDays) : m.unknown}</dd>
      </dl>
      <p className="vpc__muted">{m.billing}</p>
    </section>
  );
}

function FlowLogDetails({ log, onHide }: { log: FlowLog; onHide: () => void }) {
  return (
    <aside className="vpc__details" aria-label={m.flowLog}>
      <div className="vpc__details-head">
        <strong>{m.flowLog}</strong>
        <Button variant="ghost" onClick={onHide}>
          {m.hideDetails}
        </Button>
      </div>
      <h4>{m.configuration}</h4>
      <dl className="vpc__facts">
        <dt>{m.flowLog}</dt>
        <dd>{log.id}</dd>
        <dt>{m.attachedTo}</dt>
        <dd title={log.resourceId}>{m.scopes[log.scope] ?? log.scope}</dd>
        <dt>{m.destination}</dt>
        <dd>{destinationWord(log.destinationType)}</dd>
        <dt>{m.records}</dt>
        <dd>{m.recordKinds[log.trafficType] ?? log.trafficType}</dd>
        {log.maxAggregationSeconds !== null && (
          <>
            <dt>{m.aggregation}</dt>
            <dd>{Math.round(log.maxAggregationSeconds / 60)} min</dd>
          </>
        )}
        <dt>{m.delivery}</dt>
        <dd>{log.deliverStatus ?? log.status ?? '—'}</dd>
        {log.logGroupName && (
          <>
            <dt>{m.logGroup}</dt>
            <dd>{log.logGroupName}</dd>
          </>
        )}
        {log.storedBytes !== null && (
          <>
            <dt>{m.stored}</dt>
            <dd>
              {formatBytes(log.storedBytes)}
              {log.retentionDays ? m.retention(log.retentionDays) : ''}
            </dd>
          </>
        )}
      </dl>
      {log.deliverError && <Notice tone="warning">{log.deliverError}</Notice>}
      <h4>{m.recordFormat}</h4>
      <div className="vpc__chips">
        {log.fields.map((f, i) => (
          <span key={`${f}-${i}`} className="vpc__field-chip">
            {f}
          </span>
        ))}
      </div>
      <h4>{m.howToRead}</h4>
      <dl className="vpc__read">
        <dt>A record</dt>
        <dd>One line per network interface per connection (source, destination, port, protocol), summarised over a short window. It counts bytes and packets, never content.</dd>
        <dt>ACCEPT / REJECT</dt>
        <dd>Whether security groups and network ACLs allowed the traffic. Rejected traffic from the internet is usually port scanning.</dd>
        <dt>Both ends</dt>
        <dd>Traffic between two interfaces in this VPC is recorded at each end. Calderix counts it once.</dd>
        <dt>Responses</dt>
        <dd>Replies use a random high port. Calderix folds them into the request they answer, so a conversation shows its service port.</dd>
      </dl>
    </aside>
  );
}

function AnalysisViews({ analysis, tab, onTab, classify, conversations, onResource, profile, region, flowLog, recordsAbort, interfaces }: {
  analysis: Analysis;
  tab: 'overview' | 'blocked' | 'records';
  onTab: (t: 'overview' | 'blocked' | 'records') => void;
  classify: ReturnType<typeof classifier>;
  conversations: Conversation[];
  onResource: (r: AddressClass) => void;
  profile: string;
  region: string;
  flowLog: FlowLog;
  recordsAbort: React.MutableRefObject<AbortController | null>;
  interfaces: NetworkInterface[];
}) {
  const accepted = conversations.filter((c) => c.action === 'ACCEPT');
  const acceptedBytes = accepted.reduce((s, c) => s + c.bytes + c.responseBytes, 0);
  const exposed = exposure(conversations, classify);
  const rejected = rejectedGroups(analysis.rejected, classify);
  const rejectedFlows = rejected.reduce((s, g) => s + g.flows, 0);
  const sources = new Set(rejected.filter((g) => g.internet).map((g) => g.source)).size;
  return (
    <div className="vpc__analysis">
      <div className="vpc__tabs" role="tablist">
        {(['overview', 'blocked', 'records'] as const).map((t) => (
          <button key={t} type="button" role="tab" aria-selected={tab === t} className="vpc__tab" onClick={() => onTab(t)}>
            {m.tabs[t]}
            {t === 'blocked' && <CountBadge>{formatCount(rejectedFlows)}</CountBadge>}
          </button>
        ))}
        <span className="grow" />
        <span className="vpc__muted" title={analysis.queries.map((q) => q.text).join('\n\n')}>
          {m.resultLine(rangeText(analysis.rangeMinutes), formatBytes(analysis.bytesScanned), formatCount(analysis.recordsScanned))}
        </span>
      </div>
      {tab === 'overview' && (
        <>
          <MetricStrip
            items={withHints([
              { label: m.accepted, value: formatBytes(acceptedBytes), hint: m.conversations(accepted.length) },
              { label: m.fromInternet, value: formatBytes(exposed.inbound), hint: m.requestsReplies },
              { label: m.toInternet, value: formatBytes(exposed.outbound), hint: m.requestsReplies },
              { label: m.internal, value: formatBytes(exposed.internal), hint: m.privateToPrivate },
              { label: m.rejectedAttempts, value: formatCount(rejectedFlows), hint: m.internetSources(sources), tone: rejectedFlows ? 'danger' : undefined, icon: rejectedFlows ? <ShieldAlert size={12} aria-hidden /> : undefined },
            ])}
          />
          <TimelineChart analysis={analysis} />
          <FlowMap conversations={conversations} classify={classify} onResource={onResource} />
          <TopLists conversations={conversations} classify={classify} onResource={onResource} />
          <InterfaceTable rows={analysis.conversations} interfaces={interfaces} classify={classify} truncated={conversationsTruncated(analysis.conversations)} onResource={onResource} />
        </>
      )}
      {tab === 'blocked' && <BlockedTraffic groups={rejected} classify={classify} acceptedOnly={flowLog.trafficType === 'ACCEPT'} />}
      {tab === 'records' && <Records profile={profile} region={region} flowLog={flowLog} range={analysis.rangeMinutes} abortRef={recordsAbort} interfaces={interfaces} classify={classify} />}
    </div>
  );
}

function TimelineChart({ analysis }: { analysis: Analysis }) {
  const [metric, setMetric] = useState<'bytes' | 'packets' | 'flows'>('bytes');
  const points = timeline(analysis.timeline, metric, analysis.startTime, analysis.endTime, analysis.binMinutes);
  const fmt = (v: number) => (metric === 'bytes' ? formatBytes(v) : formatCount(v));
  const sums = points.reduce((a, p) => ({ accept: a.accept + p.accept, reject: a.reject + p.reject }), { accept: 0, reject: 0 });
  const tick = tickFormatter(points.map((p) => p.t));
  const subtitle = rangeSubtitle(analysis.startTime, analysis.endTime);
  return (
    <section className="vpc__section" aria-label={m.trafficOverTime}>
      <div className="vpc__section-head">
        <h3>{m.trafficOverTime}</h3>
        <span className="vpc__muted">{subtitle}</span>
        <span className="grow" />
        <SegmentedControl label={m.timelineMetric} value={metric} options={(['bytes', 'packets', 'flows'] as const).map((v) => ({ value: v, label: m.metrics[v] }))} onChange={setMetric} />
      </div>
      <div className="vpc__chart">
        <div style={{ height: 180 }}>
          <ChartBox>
          {({ width, height }) => (
          <BarChart width={width} height={height} data={points}>
            <CartesianGrid strokeDasharray="3 3" vertical={false} />
            <XAxis dataKey="t" tickFormatter={tick} fontSize={10} minTickGap={24} />
            <YAxis tickFormatter={fmt} fontSize={10} width={60} />
            <Tooltip labelFormatter={(t) => binTime(Number(t))} formatter={(v) => fmt(Number(v))} />
            <Bar dataKey="accept" name="Accepted" stackId="a" fill="var(--accent-blue)" isAnimationActive={false} />
            <Bar dataKey="reject" name="Rejected" stackId="a" fill="var(--text-danger)" isAnimationActive={false} />
          </BarChart>
          )}
          </ChartBox>
        </div>
      </div>
      <div className="vpc__legend vpc__muted">
        <span>{m.acceptedSum(fmt(sums.accept))}</span>
        <span>{m.rejectedSum(fmt(sums.reject))}</span>
        <span>{m.buckets(analysis.binMinutes)}</span>
      </div>
    </section>
  );
}

function recordColumns(): Column<RecordRow>[] {
  const addressCell = (address: string, label: string) => (
    <span className="vpc__cell">
      {address}
      {label && <span className="vpc__muted"> {label}</span>}
    </span>
  );
  return [
    { id: 'time', label: m.time, value: (r) => r.time, render: (v) => formatDateTimeSeconds(v as number | null), fullValue: (v) => (v === null ? '' : new Date(v as number).toISOString()), width: 160 },
    { id: 'action', label: m.action, value: (r) => r.action, render: (v) => <span className={v === 'REJECT' ? 'tone-danger' : undefined}>{String(v)}</span>, width: 100 },
    { id: 'source', label: m.source, value: (r) => r.src, render: (_v, r) => addressCell(r.src, r.srcLabel), width: 190 },
    { id: 'destination', label: m.destination, value: (r) => r.dst, render: (_v, r) => addressCell(r.dst, r.dstLabel), width: 190 },
    { id: 'srcPort', label: m.srcPort, value: (r) => r.srcPort, sortValue: (r) => Number(r.srcPort), width: 120 },
    {
      id: 'dstPort',
      label: m.dstPort,
      value: (r) => r.dstPort,
      sortValue: (r) => Number(r.dstPort),
      render: (_v, r) => (
        <span className="vpc__cell">
          {r.dstPort}
          {r.dstService && <span className="vpc__muted"> {r.dstService}</span>}
        </span>
      ),
      width: 136,
    },
    { id: 'protocol', label: m.protocol, value: (r) => r.protocol, width: 120 },
    { id: 'bytes', label: m.bytes, value: (r) => r.bytes, render: (v) => formatBytes(v as number), width: 100 },
    { id: 'packets', label: m.packets, value: (r) => r.packets, render: (v) => formatCount(v as number), width: 120 },
    { id: 'interface', label: m.interfaceColumn, value: (r) => r.interfaceId, render: (_v, r) => addressCell(r.interfaceId, r.interfaceLabel), width: 240, grow: true },
  ];
}

function Records({ profile, region, flowLog, range, abortRef, interfaces, classify }: {
  profile: string;
  region: string;
  flowLog: FlowLog;
  range: number;
  abortRef: React.MutableRefObject<AbortController | null>;
  interfaces: NetworkInterface[];
  classify: Classifier;
}) {
  const [action, setAction] = useState('');
  const [port, setPort] = useState('');
  const [address, setAddress] = useState('');
  const [rows, setRows] = useState<Record<string, string>[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const check = checkRecordFilters({ action, port, address });
  const shown = useMemo(() => (rows ? recordRows(rows, classify, interfaces) : []), [rows, classify, interfaces]);
  const columns = useMemo(() => recordColumns(), []);
  const load = async () => {
    if (!check.filters) return;
    abortRef.current?.abort();
    const controller = new AbortController();
    abortRef.current = controller;
    setLoading(true);
    setError(null);
    try {
      const done = (await runFlowQuery(profile, region, { flowLogId: flowLog.id, kind: 'records', rangeMinutes: range, filters: check.filters, limit: 1000 }, { signal: controller.signal })) as unknown as { results: Results };
      if (abortRef.current === controller) setRows(done.results.rows);
    } catch (e) {
      if (abortRef.current !== controller) return;
      setError(abortName(e) ? m.recordsCancelled : errorText(e, m.recordsFailed));
    } finally {
      if (abortRef.current === controller) setLoading(false);
    }
  };
  return (
    <section className="vpc__section vpc__records" aria-label={m.recordsTitle}>
      <div className="vpc__filters">
        <label className="vpc__field">
          {m.action}
          <select className="input vpc__select" aria-label={m.action} value={action} onChange={(e) => setAction(e.target.value)}>
            <option value="">{m.anyAction}</option>
            <option value="ACCEPT">ACCEPT</option>
            <option value="REJECT">REJECT</option>
          </select>
        </label>
        <label className="vpc__field">
          {m.portFilter}
          <input aria-label={m.portFilter} aria-invalid={!!check.portIssue} value={port} placeholder={m.portPlaceholder} onChange={(e) => setPort(e.target.value.trim())} inputMode="numeric" size={7} />
        </label>
        <label className="vpc__field">
          {m.addressFilter}
          <input aria-label={m.addressFilter} aria-invalid={!!check.addressIssue} value={address} placeholder={m.addressPlaceholder} onChange={(e) => setAddress(e.target.value.trim())} size={18} />
        </label>
        {loading ? (
          <Button onClick={() => abortRef.current?.abort()}>{m.cancel}</Button>
        ) : (
          <Button variant="primary" disabled={!check.filters} onClick={() => void load()}>
            {rows ? m.reloadRecords : m.loadRecords}
          </Button>
        )}
        <span className="vpc__muted">{m.recordsHint(rangeText(range))}</span>
      </div>
      {check.portIssue && <Notice tone="warning">{check.portIssue}</Notice>}
      {check.addressIssue && <Notice tone="warning">{check.addressIssue}</Notice>}
      {loading && <LoadingLine label={m.queryingRecords} />}
      {error && <Notice>{error}</Notice>}
      {!rows && !loading && !error && (
        <div className="vpc__page">
          <h3>{m.recordsTitle}</h3>
          <p className="vpc__muted">{m.recordsHelp}</p>
        </div>
      )}
      {rows && (
        <div className="vpc__records-table">
          <DataTable label={m.recordsTable} rows={shown} columns={columns} rowKey={(r) => r.key} resetKey={rows} exportName="vpc-flow-records" />
        </div>
      )}
    </section>
  );
}

function ResourceDetails({ resource, interfaces, conversations, classify, onBack }: {
  resource: AddressClass;
  interfaces: NetworkInterface[];
  conversations: Conversation[];
  classify: ReturnType<typeof classifier>;
  onBack: () => void;
}) {
  const mine = interfaces.filter((i) => [...i.privateIps, ...i.publicIps].some((a) => classify(a).group === resource.group));
  const addresses = new Set(mine.flatMap((i) => [...i.privateIps, ...i.publicIps]));
  const partners = (incoming: boolean) => {
    const by = new Map<string, { label: string; bytes: number; services: string[] }>();
    for (const c of conversations) {
      if (c.action !== 'ACCEPT') continue;
      const ours = incoming ? c.dst : c.src;
      const theirs = incoming ? c.src : c.dst;
      if (!addresses.has(ours)) continue;
      const k = classify(theirs);
      let p = by.get(k.group);
      if (!p) {
        p = { label: k.label, bytes: 0, services: [] };
        by.set(k.group, p);
      }
      p.bytes += c.bytes + c.responseBytes;
      const service = serviceName(c.port, c.protocol);
      if (!p.services.includes(service)) p.services.push(service);
    }
    return [...by.values()].sort((a, b) => b.bytes - a.bytes).slice(0, 6);
  };
  const first = mine[0];
  const head = `${mine.length} network ${mine.length === 1 ? 'interface' : 'interfaces'}${first?.interfaceType ? ` · ${first.interfaceType.replace(/_/g, ' ')}` : ''}${first?.requesterManaged ? ' · managed by AWS' : ''}`;
  const list = (title: string, items: ReturnType<typeof partners>) => (
    <>
      <h4>{title}</h4>
      {items.length === 0 ? (
        <p className="vpc__muted">None in this range.</p>
      ) : (
        <ul className="vpc__partners">
          {items.map((p) => (
            <li key={p.label}>
              <span>{p.label}</span> <span className="vpc__muted">{p.services.slice(0, 2).join(', ')}</span> <span>{formatBytes(p.bytes)}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
  return (
    <aside className="vpc__details" aria-label={resource.label}>
      <div className="vpc__details-head">
        <strong>{resource.label}</strong>
        <Button variant="ghost" onClick={onBack}>
          {m.flowLog}
        </Button>
      </div>
      <div className="vpc__muted">{head}</div>
      {list('Receives traffic from', partners(true))}
      {list('Sends traffic to', partners(false))}
      {mine.slice(0, 6).map((i) => (
        <dl key={i.id} className="vpc__facts vpc__interface" aria-label={i.id}>
          <dt>Interface</dt>
          <dd>{i.id}</dd>
          <dt>Private IP</dt>
          <dd>{i.privateIps.join(', ')}</dd>
          <dt>Public IP</dt>
          <dd>{i.publicIps.length ? i.publicIps.join(', ') : 'None'}</dd>
          <dt>Subnet</dt>
          <dd>{i.subnetId ?? '—'}</dd>
          <dt>Zone</dt>
          <dd>{i.availabilityZone ?? '—'}</dd>
          <dt>Security groups</dt>
          <dd>{(i.securityGroups ?? []).join(', ') || '—'}</dd>
          <dt>Status</dt>
          <dd>{i.status ?? '—'}</dd>
          {i.description && (
            <>
              <dt>Description</dt>
              <dd>{i.description}</dd>
            </>
          )}
        </dl>
      ))}
    </aside>
  );
}
