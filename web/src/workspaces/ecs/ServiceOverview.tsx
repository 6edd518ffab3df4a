import { MetricChart } from '../../charts/MetricChart';
import { formatDateTime, relativeTime } from '../../lib/format';
import { Button, DetailGrid, DetailSection, LoadingLine, Notice, SegmentedControl, StatusChip } from '../../kit';
import { countText, shortTaskDefinition, type ServiceDetail, type ServiceMetrics } from './ecsModel';
import { eventTone, lastSegmentOrDash, rolloutTone, statusInWords } from './format';
import { m } from './messages';
import { visibleLines } from '../../lib/visibleText';

const DAY_MS = 24 * 3600 * 1000;

function peakOf(metrics: ServiceMetrics | null, id: string): number | null {
  const values = (metrics?.series.find((s) => s.id === id)?.points ?? []).map((p) => p.v).filter((v): v is number => v !== null);
  return values.length ? Math.max(...values) : null;
}

function Chart({ metrics, avg, max, title, empty, percent }: { metrics: ServiceMetrics; avg: string; max?: string; title: string; empty: string; percent: boolean }) {
  const series = [avg, max]
    .filter((id): id is string => !!id)
    .map((id) => metrics.series.find((s) => s.id === id))
    .filter((s) => !!s)
    .map((s) => ({ id: s!.id, label: s!.id === avg ? 'avg' : 'max', points: s!.points.filter((p) => p.v !== null) as { t: number; v: number }[] }));
  const points = series[0]?.points ?? [];
  const peak = peakOf(metrics, max ?? avg);
  const fmt = (v: number) => (percent ? `${v.toFixed(1)}%` : Number.isInteger(v) ? String(v) : v.toFixed(1));
  const yMax = peak === null ? undefined : percent ? Math.max(100, Math.ceil(peak / 10) * 10) : Math.max(2, Math.ceil(peak * 1.2));
  return (
    <div className="ecs__chart" aria-label={title}>
      <div className="ecs__chart-head">
        <strong>{title}</strong>
        {points.length > 0 && <span>{fmt(points[points.length - 1].v)}</span>}
        {peak !== null && <span className="ecs__muted">{m.peak(fmt(peak))}</span>}
      </div>
      {points.length === 0 ? <div className="ecs__muted">{empty}</div> : <MetricChart series={series} start={metrics.start} end={metrics.end} yMin={0} yMax={yMax} />}
    </div>
  );
}

/** The Overview tab of a service: warnings, deployments, utilization, load balancing, network, configuration. */
export function ServiceOverview({ detail, metrics, metricsError, metricsLoading, hours, onHours, insights, onAllEvents }: {
  detail: ServiceDetail;
  metrics: ServiceMetrics | null;
  metricsError: string | null;
  /** A read of the metrics is under way. */
  metricsLoading?: boolean;
  hours: number;
  onHours: (h: number) => void;
  insights: boolean;
  onAllEvents: () => void;
}) {
  const now = Date.now();
  const warnings = detail.events.filter((e) => e.createdAt !== null && now - e.createdAt < DAY_MS && eventTone(e.message) === 'warning').slice(0, 4);
  return (
    <>
      {warnings.length > 0 && (
        <DetailSection title={m.warningsTitle} actions={<Button variant="ghost" onClick={onAllEvents}>{m.allEvents}</Button>}>
          {warnings.map((e) => (
            <Notice key={e.id} tone="warning" live={false}>
              {visibleLines(e.message)}
            </Notice>
          ))}
        </DetailSection>
      )}
      <DetailSection title={m.deploymentsTitle(detail.deployments.length)}>
        {detail.deployments.map((d) => {
          const [running, pending] = [d.running ?? 0, d.pending ?? 0];
          const scale = Math.max(d.desired ?? 0, running + pending, 1);
          return (
            <div key={d.id} className={`ecs__deployment${d.status === 'PRIMARY' ? ' ecs__deployment--primary' : ''}`} data-deployment={d.id}>
              <div className="ecs__row">
                <strong>{statusInWords(d.status)}</strong>
                {d.rolloutState && <StatusChip tone={rolloutTone(d.rolloutState)}>{statusInWords(d.rolloutState)}</StatusChip>}
                <span className="mono">{shortTaskDefinition(d.taskDefinition)}</span>
                <span className="ecs__muted" title={`Created ${formatDateTime(d.createdAt)} · Updated ${formatDateTime(d.updatedAt)}`}>
                  {m.deploymentTimes(d.createdAt ? relativeTime(d.createdAt) : '—', d.updatedAt ? relativeTime(d.updatedAt) : '—')}
                </span>
              </div>
              <div className="ecs__bar" role="img" aria-label={`Running ${countText(d.running)}/${countText(d.desired)}`}>
                <span className="ecs__bar-running" style={{ width: `${(100 * running) / scale}%` }} />
                <span className="ecs__bar-pending" style={{ width: `${(100 * pending) / scale}%` }} />
              </div>
              <div className="ecs__row ecs__muted">
                <span>Running {countText(d.running)}/{countText(d.desired)}</span>
                <span>Pending {countText(d.pending)}</span>
                <span>Failed {countText(d.failed)}</span>
              </div>
              {d.rolloutStateReason && <div className={d.rolloutState === 'FAILED' ? 'ecs__danger' : 'ecs__muted'}>{d.rolloutStateReason}</div>}
            </div>
          );
        })}
      </DetailSection>
      <DetailSection
        title={m.utilization}
        actions={
          <SegmentedControl
            label={m.metricRange}
            value={String(hours)}
            options={[
              { value: '3', label: '3h' },
              { value: '24', label: '24h' },
            ]}
            onChange={(v) => onHours(Number(v))}
          />
        }
      >
        {metricsError && <Notice>{metricsError}</Notice>}
        {!metrics && !metricsError && metricsLoading && <LoadingLine label={m.loadingMetrics} />}
        {metrics && (
          <>
            <div className="ecs__charts">
              <Chart metrics={metrics} avg="cpu" max="cpuMax" title={m.charts.cpu} empty={m.noCpu} percent />
              <Chart metrics={metrics} avg="memory" max="memoryMax" title={m.charts.memory} empty={m.noMemory} percent />
              <Chart metrics={metrics} avg="runningTasks" title={m.charts.tasks} empty={insights ? m.noInsights : m.enableInsights} percent={false} />
            </div>
            <div className="ecs__muted">{m.metricsFoot(metrics.periodSeconds / 60)}</div>
          </>
        )}
      </DetailSection>
      <DetailSection title={m.loadBalancing}>
        {detail.loadBalancers.length === 0 ? (
          <div className="ecs__muted">{m.noLoadBalancer(detail.serviceRegistries)}</div>
        ) : (
          detail.loadBalancers.map((lb, i) => (
            <div key={i}>
              {lb.targetGroupArn ? lb.targetGroupArn.slice(lb.targetGroupArn.lastIndexOf(':') + 1) : lb.loadBalancerName} → {lb.containerName}:{lb.containerPort}
              {detail.healthCheckGracePeriod ? ` · ${detail.healthCheckGracePeriod}s grace period` : ''}
            </div>
          ))
        )}
      </DetailSection>
      <DetailSection title={m.network}>
        {detail.network ? (
          <DetailGrid
            items={[
              { label: 'Subnets', value: detail.network.subnets.join(', ') || '—' },
              { label: 'Security groups', value: detail.network.securityGroups.join(', ') || '—' },
              { label: 'Public IP', value: detail.network.assignPublicIp ? 'Assigned' : 'Not assigned' },
              { label: 'Mode', value: 'awsvpc' },
            ]}
          />
        ) : (
          <div className="ecs__muted">{m.noAwsvpc}</div>
        )}
      </DetailSection>
      <DetailSection title={m.configuration}>
        <DetailGrid
          items={[
            { label: 'Scheduling', value: detail.schedulingStrategy ?? '—' },
            { label: 'Deployment controller', value: detail.deploymentController ?? '—' },
            { label: 'Healthy min / max', value: `${detail.minimumHealthyPercent ?? '—'}% / ${detail.maximumPercent ?? '—'}%` },
            { label: 'Circuit breaker', value: detail.circuitBreaker ? `On${detail.circuitBreakerRollback ? ' · rollback' : ''}` : 'Off' },
            { label: 'ECS Exec', value: detail.executeCommandEnabled ? 'Enabled' : 'Disabled' },
            { label: 'Created', value: formatDateTime(detail.createdAt) },
            { label: 'Created by', value: lastSegmentOrDash(detail.createdBy) },
            { label: 'Service ARN', value: detail.arn },
          ]}
        />
      </DetailSection>
    </>
  );
}
