import { useMemo } from 'react';
import { ArrowMarkers, cutText, GraphCanvas, NodeBox } from '../../controls/Graph';
import { SvgFocusRing } from '../../controls/SvgFocusRing';
import { Notice } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { m } from './messages';
import { edgePath, layoutGraph } from './graphLayout';
import type { RunModel, VisitStatus } from './runModel';
import { allStates, formatDuration, parseDefinition, taskTarget } from './sfnModel';

// The definition drawn as a graph; with a run, coloured by what ran.

const STATUS_COLORS: Record<VisitStatus | 'idle', { fill: string; stroke: string; dot: string }> = {
  succeeded: { fill: 'var(--bg-success-subtle)', stroke: 'var(--status-success)', dot: 'var(--status-success)' },
  caught: { fill: 'var(--bg-warning-subtle)', stroke: 'var(--status-warning)', dot: 'var(--status-warning)' },
  failed: { fill: 'var(--bg-danger-subtle)', stroke: 'var(--border-danger)', dot: 'var(--text-danger)' },
  running: { fill: 'var(--accent-blue-subtle)', stroke: 'var(--accent-blue)', dot: 'var(--accent-blue)' },
  aborted: { fill: 'var(--bg-tertiary)', stroke: 'var(--border-secondary)', dot: 'var(--text-tertiary)' },
  idle: { fill: 'var(--bg-secondary)', stroke: 'var(--border-secondary)', dot: 'var(--border-secondary)' },
};

function hasCatches(states: Map<string, Record<string, unknown>>): boolean {
  for (const s of states.values()) if (Array.isArray(s.Catch) && s.Catch.length > 0) return true;
  return false;
}

// Above the graph, clear of the zoom controls at the bottom.
function Legend({ items }: { items: { label: string; color: string }[] }) {
  return (
    <ul className="sfn__legend" aria-label="Legend">
      {items.map((i) => (
        <li key={i.label}>
          <span className="dot" style={{ background: i.color }} />
          {i.label}
        </li>
      ))}
    </ul>
  );
}

export function stateCount(definition: string | null | undefined): number | null {
  const parsed = parseDefinition(definition);
  return parsed ? allStates(parsed).size : null;
}

export function SfnGraph({ definition, run, selected, onSelect, missingText }: {
  definition: string | null;
  run: RunModel | null;
  selected?: string | null;
  onSelect?: (name: string) => void;
  missingText?: string;
}) {
  const parsed = useMemo(() => parseDefinition(definition), [definition]);
  const layout = useMemo(() => (parsed && Object.keys(parsed.States).length ? layoutGraph(parsed) : null), [parsed]);
  if (!parsed) return <Notice tone="warning">{definition === null && missingText ? missingText : m.notParsed}</Notice>;
  if (!layout) return <Notice tone="info">{m.noStates}</Notice>;
  const summaryOf = (name: string) => run?.states[name] ?? null;
  const ran = (id: string) => (id === '__start__' ? !!run?.start : id === '__end__' ? !!run?.end && !run.failedState : !!summaryOf(id));
  const catches = hasCatches(allStates(parsed));
  const legend = run
    ? [
        ...run.redrives.map((r) => ({ label: m.redriveLegend(r.count, formatDateTime(r.at), run.visits.filter((v) => v.redrive === r.count).length), color: 'var(--accent-blue)' })),
        ...(['succeeded', 'caught', 'failed', 'running', 'idle'] as const).map((s) => ({ label: s === 'idle' ? m.notRun : m.visitWords[s], color: STATUS_COLORS[s].dot })),
        ...(catches ? [{ label: m.catchLegend, color: 'var(--text-danger)' }] : []),
      ]
    : catches
      ? [{ label: m.catchLegend, color: 'var(--text-danger)' }]
      : [];
  return (
    <div className="sfn__graph">
      <GraphCanvas width={layout.width} height={layout.height} label={m.graphLabel} overlay={legend.length ? <Legend items={legend} /> : undefined}>
        <ArrowMarkers id="sfn-arrow" tones={{ taken: { fill: 'var(--accent-blue)' }, idle: { fill: 'var(--border-secondary)' }, catch: { fill: 'var(--text-danger)' } }} />
        {layout.nodes.filter((n) => n.container).map((n) => {
          const summary = summaryOf(n.id);
          const meta = summary ? `${summary.visits > 1 ? `×${summary.visits} ` : ''}${formatDuration(summary.totalMs)}` : '';
          return (
            <g key={`c-${n.id}`} className="sfn__container" data-node data-state={n.id} data-status={run ? summary?.status ?? 'idle' : undefined} transform={`translate(${n.x} ${n.y})`}
              role="button" tabIndex={0} aria-label={`${n.id}, ${n.state?.Type ?? ''}`} style={{ cursor: onSelect ? 'pointer' : undefined }} onClick={() => onSelect?.(n.id)}>
              <SvgFocusRing box={{ x: 0, y: 0, width: n.w, height: n.h }} radius={12} />
              <rect width={n.w} height={n.h} rx={10} fill="transparent" stroke={selected === n.id ? 'var(--border-selected)' : 'var(--border-secondary)'} strokeDasharray="5 4" />
              <text x={10} y={14} fontSize={11} fill="var(--text-primary)">{cutText(n.id, n.w - 20, 6.4)}</text>
              <text x={10} y={27} fontSize={10} fill="var(--text-tertiary)">{`${n.state?.Type ?? ''}  ${meta}`}</text>
            </g>
          );
        })}
        {layout.edges.map((e, i) => {
          const taken = !!run && ran(e.from) && ran(e.to);
          const tone = e.kind === 'catch' ? 'catch' : taken ? 'taken' : 'idle';
          const label = e.kind === 'catch' && e.label === 'States.ALL' ? '' : cutText(e.label, 150, 5.6);
          const [lx, ly] = e.points[Math.floor(e.points.length / 2)] ?? [0, 0];
          return (
            <g key={i} data-edge={`${e.from}->${e.to}`} data-taken={taken || undefined}>
              <path
                d={edgePath(e)}
                fill="none"
                stroke={e.kind === 'catch' ? 'var(--text-danger)' : taken ? 'var(--accent-blue)' : 'var(--border-secondary)'}
                strokeWidth={taken ? 2 : 1}
                strokeOpacity={run && !taken && e.kind !== 'catch' ? 0.5 : 1}
                strokeDasharray={e.kind === 'catch' ? '4 3' : undefined}
                markerEnd={`url(#sfn-arrow-${tone})`}
              />
              {label && <text x={lx + 4} y={ly - 3} fontSize={10} fill="var(--text-tertiary)">{label}</text>}
            </g>
          );
        })}
        {layout.nodes.filter((n) => !n.container).map((n) => {
          if (n.kind !== 'state') {
            const lit = !!run && ran(n.id);
            return (
              <g key={n.id} className="sfn__pill" transform={`translate(${n.x} ${n.y})`} aria-label={n.kind === 'start' ? 'Start' : 'End'}>
                <rect width={n.w} height={n.h} rx={n.h / 2} fill={lit ? 'var(--accent-blue-subtle)' : 'var(--bg-secondary)'} stroke={lit ? 'var(--accent-blue)' : 'var(--border-secondary)'} />
                <text x={n.w / 2} y={n.h / 2 + 4} textAnchor="middle" fontSize={11} fill="var(--text-secondary)">{n.kind === 'start' ? 'Start' : 'End'}</text>
              </g>
            );
          }
          const summary = summaryOf(n.id);
          const status: VisitStatus | 'idle' = summary?.status ?? 'idle';
          const colors = run ? STATUS_COLORS[status] : STATUS_COLORS.idle;
          const type = n.state?.Type ?? '';
          const meta = summary ? [summary.visits > 1 ? `×${summary.visits}` : '', summary.retries ? `↻${summary.retries}` : '', formatDuration(summary.totalMs)].filter(Boolean).join(' ') : undefined;
          const description = run
            ? summary
              ? `${n.id}, ${type}, ${m.visitWords[summary.status]}, ${formatDuration(summary.totalMs)}${summary.retries ? `, ${summary.retries} retries` : ''}`
              : `${n.id}, ${type}, not run`
            : `${n.id}, ${type}`;
          return (
            <g key={n.id} data-state={n.id} data-status={run ? status : undefined}>
              <NodeBox
                x={n.x} y={n.y} w={n.w} h={n.h}
                title={n.id}
                sub={(n.state && taskTarget(n.state)) ?? type}
                meta={meta}
                description={description}
                selected={selected === n.id}
                onSelect={onSelect ? () => onSelect(n.id) : undefined}
                fill={colors.fill}
                stroke={selected === n.id ? undefined : colors.stroke}
                dim={!!run && !summary}
                pulse={status === 'running'}
                glyph={type === 'Choice' ? <path d="M5 0 L10 5 L5 10 L0 5 Z" fill="var(--text-tertiary)" /> : undefined}
              />
            </g>
          );
        })}
      </GraphCanvas>
    </div>
  );
}
