import type { ReactNode } from 'react';
import { Shimmer } from './Skeleton';
import { kitMessages } from './messages';
import type { Tone } from './tone';

export interface MetricItem {
  label: string;
  value: ReactNode;
  hint?: ReactNode;
  tone?: Tone;
  icon?: ReactNode;
  mono?: boolean;
  title?: string;
}

export function metricTooltip(item: MetricItem): string | undefined {
  if (item.title) return item.title;
  const parts = [item.value, item.hint].filter((p): p is string | number => typeof p === 'string' || typeof p === 'number');
  return parts.length ? parts.join(' · ') : undefined;
}

export function MetricStrip({ items }: { items: readonly MetricItem[] }) {
  return (
    <div className="metric-strip">
      {items.map((item) => (
        <div key={item.label} className="metric-strip__item" title={metricTooltip(item)}>
          <span className="metric-strip__label">
            {item.icon && <span className={`tone-${item.tone ?? 'muted'}`} style={{ display: 'inline-flex', width: 12, height: 12 }}>{item.icon}</span>}
            {item.label}
          </span>
          <span className={['metric-strip__value', item.tone && item.tone !== 'neutral' ? `tone-${item.tone}` : '', item.mono ? 'mono' : ''].join(' ')}>
            {item.value}
          </span>
        </div>
      ))}
    </div>
  );
}

export function StatTile({ label, value, detail, tone, children }: { label: string; value: ReactNode; detail?: ReactNode; tone?: Tone; children?: ReactNode }) {
  return (
    <div className="stat-tile">
      <div className="stat-tile__label">{label}</div>
      <div className={`stat-tile__value ${tone ? `tone-${tone}` : ''}`}>{value}</div>
      {detail && <div className="stat-tile__detail">{detail}</div>}
      {children}
    </div>
  );
}

export function TileGrid({ children }: { children?: ReactNode }) {
  return <div className="tile-grid">{children}</div>;
}

export function ChartPanel({ title, label, actions, loading, error, bodyClassName = 'h-56', children }: {
  title: ReactNode;
  label?: string;
  actions?: ReactNode;
  loading?: boolean;
  error?: string | null;
  bodyClassName?: string;
  children?: ReactNode;
}) {
  return (
    <section className="chart-panel">
      <div className="chart-panel__head">
        <h3>{title}</h3>
        {actions}
      </div>
      <div className={`chart-panel__body ${bodyClassName}`}>
        {error ? (
          <div className="tone-danger" style={{ fontSize: 'var(--text-xs)' }}>{error}</div>
        ) : loading ? (
          <div style={{ height: '100%' }} role="status">
            <span className="sr-only">{`${kitMessages.loadingChart}${label ?? (typeof title === 'string' ? title : '')}`}</span>
            <Shimmer className="h-full" />
          </div>
        ) : (
          children
        )}
      </div>
    </section>
  );
}
