import { DataTable } from '../../components/table';
import { CountBadge, EmptyState, MetricStrip, type MetricItem } from '../../kit';
import { formatBytes, formatCount } from '../../lib/format';
import { fiveXxTone, formatLatency, formatPercent, fourXxTone, RESULT_TABS, type GroupName, type Insights, type ResultTab } from './albModel';
import { groupColumns, requestColumns } from './albColumns';
import { m } from './messages';
import { TrafficChart } from './TrafficChart';

// What a window's logs answered: the summary strip, the chart, and a tab per table.

export function Results({ insights, tab, onTab }: { insights: Insights; tab: ResultTab; onTab: (t: ResultTab) => void }) {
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
        {RESULT_TABS.map((t) => (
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