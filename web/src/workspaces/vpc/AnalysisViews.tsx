import { ShieldAlert } from 'lucide-react';
import { useState } from 'react';
import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartBox } from '../../charts/ChartBox';
import { TOOLTIP_ITEM_STYLE, TOOLTIP_STYLE } from '../../charts/tooltipStyle';
import { CountBadge, MetricStrip, SegmentedControl, type MetricItem } from '../../kit';
import { formatBytes, formatCount } from '../../lib/format';
import { BlockedTraffic } from './BlockedTraffic';
import { conversationsTruncated } from './flowMap';
import { FlowMap } from './FlowMapView';
import { exposure, rejectedGroups, timeline, type AddressClass, type Classifier, type Conversation, type NetworkInterface } from './flowModel';
import { m } from './messages';
import { Records } from './RecordsView';
import { binTime, rangeSubtitle, tickFormatter } from './timeAxis';
import { InterfaceTable, TopLists } from './TrafficLists';
import { rangeText, type Analysis, type AnalysisTab, type FlowLog } from './vpcModel';

// An analysis's tabs: the overview (figures, timeline, map, top lists), blocked traffic and records.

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

export function AnalysisViews({ analysis, tab, onTab, classify, conversations, onResource, profile, region, flowLog, recordsAbort, interfaces }: {
  analysis: Analysis;
  tab: AnalysisTab;
  onTab: (t: AnalysisTab) => void;
  classify: Classifier;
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
            <Tooltip contentStyle={TOOLTIP_STYLE} itemStyle={TOOLTIP_ITEM_STYLE} labelFormatter={(t) => binTime(Number(t))} formatter={(v) => fmt(Number(v))} />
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
