// A query plan as a diagram (data flows up from the leaves; the heaviest nodes coloured) with a
// detail pane for the selected node, or as indented JSON.
import { useMemo, useState } from 'react';
import { ResizablePanel } from '../../../components/ResizablePanel';
import { SegmentedControl, StatusChip } from '../../../kit';
import {
  formatPlanRows, formatPlanTime, layoutPlan, nodeRowsLine, NODE_HEIGHT, NODE_WIDTH, planNodes, shareTone, type PlanNode,
} from './plan';

const PAD = 12;
export const PLAN_DETAIL_WIDTH_KEY = 'calderix.rds.planDetailWidth';
const PLAN_DETAIL_WIDTH = 340;

// Node text is cut to what the node's width holds; the node's tooltip has all of it.
function fit(text: string, chars: number): string {
  return text.length <= chars ? text : `${text.slice(0, Math.max(1, chars - 1))}…`;
}

type Summary = ReturnType<typeof planNodes>['summary'];

// The summary's label and value pairs; each pair wraps as one piece so no value is parted from its label.
function summaryPairs(summary: Summary): [string, string, boolean][] {
  const pairs: [string, string, boolean][] = [['Mode', summary.analysed ? 'EXPLAIN ANALYZE' : 'EXPLAIN (estimates)', false]];
  if (summary.executionMs !== null) pairs.push(['Execution', formatPlanTime(summary.executionMs), false]);
  if (summary.planningMs !== null) pairs.push(['Planning', formatPlanTime(summary.planningMs), false]);
  pairs.push(['Total cost', String(summary.totalCost), false], ['Rows', formatPlanRows(summary.rows), false], ['Nodes', String(summary.nodes), false]);
  const heavy = summary.heaviest;
  if (heavy) pairs.push([summary.analysed ? 'Most time' : 'Most cost', `${heavy.type} · ${Math.round(heavy.share * 100)}%`, heavy.share >= 0.5]);
  return pairs;
}

export function PlanView({ plan }: { plan: Record<string, unknown> }) {
  const [mode, setMode] = useState<'diagram' | 'json'>('diagram');
  const { nodes, summary } = useMemo(() => planNodes(plan), [plan]);
  const layout = useMemo(() => layoutPlan(nodes), [nodes]);
  const [selected, setSelected] = useState<PlanNode | null>(nodes[0] ?? null);
  const metric = summary.analysed ? 'time' : 'cost';
  return (
    <div className="pg-plan">
      <div className="pg-plan__bar">
        <SegmentedControl label="Plan view" value={mode} onChange={setMode} options={[{ value: 'diagram', label: 'Diagram' }, { value: 'json', label: 'JSON' }]} />
        <dl className="pg-plan__summary" data-testid="plan-summary">
          {summaryPairs(summary).map(([label, value, danger]) => (
            <div key={label} className="pg-plan__pair">
              <dt>{label}</dt>
              <dd className={danger ? 'pg-plan--danger' : undefined}>{value}</dd>
            </div>
          ))}
        </dl>
      </div>
      {mode === 'json' ? (
        <pre className="pg-console__source">{JSON.stringify(plan, null, 2)}</pre>
      ) : (
        <div className="pg-plan__body">
          <div className="pg-plan__canvas">
            <svg width={layout.width + 2 * PAD} height={layout.height + 2 * PAD} role="img" aria-label="Query plan diagram">
              <defs>
                <marker id="pg-plan-arrow" viewBox="0 0 6 6" refX="5" refY="3" markerWidth="8" markerHeight="8" markerUnits="userSpaceOnUse" orient="auto">
                  <path d="M0,0 L6,3 L0,6 z" fill="var(--text-tertiary)" />
                </marker>
              </defs>
              {layout.edges.map((e) => {
                const x1 = PAD + e.from.x + NODE_WIDTH / 2;
                const y1 = PAD + e.from.y;
                const x2 = PAD + e.to.x + NODE_WIDTH / 2;
                const y2 = PAD + e.to.y + NODE_HEIGHT;
                const mid = (y1 + y2) / 2;
                return <path key={e.from.node.id} d={`M${x1},${y1} C${x1},${mid} ${x2},${mid} ${x2},${y2}`} fill="none" stroke="var(--text-tertiary)" strokeWidth={e.width} markerEnd="url(#pg-plan-arrow)" />;
              })}
              {layout.placed.map((p) => {
                const tone = shareTone(p.node.share);
                const line = nodeRowsLine(p.node);
                return (
                  <g key={p.node.id} transform={`translate(${PAD + p.x},${PAD + p.y})`} className={`pg-plan__node${tone ? ` pg-plan__node--${tone}` : ''}`} data-selected={selected?.id === p.node.id || undefined} onClick={() => setSelected(p.node)}>
                    <title>{`${p.node.type}\n${line.text}${line.estimate ?? ''}`}</title>
                    <rect width={NODE_WIDTH} height={NODE_HEIGHT} rx={4} />
                    <text x={6} y={13} className="pg-plan__type">
                      {p.node.type} <tspan className="pg-plan__time">{summary.analysed ? formatPlanTime(p.node.selfMs) : `cost ${Math.round(Number(p.node.raw['Total Cost'] ?? 0))}`}</tspan>
                    </text>
                    <text x={6} y={27} className="pg-plan__rows">
                      {fit(line.text, line.estimate ? 40 - line.estimate.length : 40)}
                      {line.estimate && <tspan className="pg-plan--warning">{line.estimate}</tspan>}
                    </text>
                  </g>
                );
              })}
            </svg>
            <p className="pg-console__note">{`≥ 50% of ${metric} · ≥ 20% · Edge width: rows · arrows show data flow`}</p>
          </div>
          {selected && (
            <ResizablePanel storageKey={PLAN_DETAIL_WIDTH_KEY} label="plan node detail" defaultWidth={PLAN_DETAIL_WIDTH} className="pg-plan__detail-panel">
              <NodeDetail node={selected} analysed={summary.analysed} />
            </ResizablePanel>
          )}
        </div>
      )}
    </div>
  );
}

function NodeDetail({ node, analysed }: { node: PlanNode; analysed: boolean }) {
  const raw = node.raw;
  const { Plans: _children, ...own } = raw;
  const pairs: [string, string][] = [['Target', node.target || '—']];
  if (analysed) {
    pairs.push(['Self time', formatPlanTime(node.selfMs)], ['Total time', formatPlanTime(node.totalMs)]);
    pairs.push(['Rows', `${formatPlanRows(node.actualRows ?? 0)} (est ${formatPlanRows(node.estimatedRows * node.loops)})`], ['Loops', String(node.loops)]);
  } else {
    pairs.push(['Estimated rows', formatPlanRows(node.estimatedRows)]);
  }
  pairs.push(['Cost', `${raw['Startup Cost'] ?? '—'} → ${raw['Total Cost'] ?? '—'}`]);
  for (const [key, label] of [['Filter', 'Filter'], ['Index Cond', 'Index condition'], ['Hash Cond', 'Hash condition'], ['Rows Removed by Filter', 'Removed by filter']] as const) {
    if (raw[key] !== undefined) pairs.push([label, String(raw[key])]);
  }
  return (
    <aside className="pg-plan__detail" aria-label="Plan node">
      <StatusChip tone={shareTone(node.share) ?? 'neutral'}>{node.type}</StatusChip>
      <dl>{pairs.map(([k, v]) => <div key={k}><dt>{k}</dt><dd>{v}</dd></div>)}</dl>
      <pre className="pg-console__source">{JSON.stringify(own, null, 2)}</pre>
    </aside>
  );
}
