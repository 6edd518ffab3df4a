// Query plans of EXPLAIN (FORMAT JSON): the node tree with each node's type, target, times, rows
// and misestimate; each node's share of the time (analysed) or the cost (estimates only); the
// summary; and the time and row formats the plan view writes.

type Raw = Record<string, unknown>;

export interface PlanNode {
  id: string;
  depth: number;
  type: string;
  target: string;
  totalMs: number | null;
  selfMs: number | null;
  actualRows: number | null;
  estimatedRows: number;
  loops: number;
  misestimate: number;
  share: number;
  raw: Raw;
}

export interface PlanSummary {
  analysed: boolean;
  executionMs: number | null;
  planningMs: number | null;
  totalCost: number;
  rows: number;
  nodes: number;
  heaviest: PlanNode | null;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

function nodeType(p: Raw): string {
  const type = str(p['Node Type']) || 'Node';
  const join = str(p['Join Type']);
  if (join && (type.includes('Join') || type === 'Nested Loop')) return `${type} (${join})`;
  const strategy = str(p.Strategy);
  if (type === 'Aggregate' && strategy && strategy !== 'Plain') return `${strategy} Aggregate`;
  return type;
}

function nodeTarget(p: Raw): string {
  const parts: string[] = [];
  const relation = str(p['Relation Name']);
  if (relation) {
    const schema = str(p.Schema);
    const alias = str(p.Alias);
    parts.push(`on ${schema ? `${schema}.` : ''}${relation}${alias && alias !== relation ? ` ${alias}` : ''}`);
  }
  if (str(p['Index Name'])) parts.push(`using ${str(p['Index Name'])}`);
  if (str(p['CTE Name'])) parts.push(`CTE ${str(p['CTE Name'])}`);
  if (str(p['Function Name'])) parts.push(`${str(p['Function Name'])}()`);
  if (str(p['Subplan Name'])) parts.push(str(p['Subplan Name']));
  return parts.filter((x) => x !== '').join(' · ');
}

const children = (p: Raw): Raw[] => (Array.isArray(p.Plans) ? (p.Plans as Raw[]) : []);
const totalOf = (p: Raw): number | null => {
  const t = num(p['Actual Total Time']);
  return t === null ? null : t * (num(p['Actual Loops']) ?? 1);
};

/** The nodes in depth-first order (ids "0", "0.0", "0.1" …) with the plan's summary. */
export function planNodes(explained: Raw): { nodes: PlanNode[]; summary: PlanSummary } {
  const root = (explained.Plan ?? {}) as Raw;
  const analysed = totalOf(root) !== null;
  const executionMs = num(explained['Execution Time']);
  const timeBase = executionMs ?? totalOf(root) ?? 0;
  const rootCost = num(root['Total Cost']) ?? 0;
  const nodes: PlanNode[] = [];
  const walk = (p: Raw, id: string, depth: number) => {
    const loops = num(p['Actual Loops']) ?? 1;
    const total = totalOf(p);
    const kids = children(p);
    const self = total === null ? null : Math.max(0, total - kids.reduce((s, k) => s + (totalOf(k) ?? 0), 0));
    const actual = num(p['Actual Rows']) === null ? null : (num(p['Actual Rows']) as number) * loops;
    const estimated = num(p['Plan Rows']) ?? 0;
    const ownCost = Math.max(0, (num(p['Total Cost']) ?? 0) - kids.reduce((s, k) => s + (num(k['Total Cost']) ?? 0), 0));
    const share = analysed ? (timeBase > 0 && self !== null ? self / timeBase : 0) : rootCost > 0 ? ownCost / rootCost : 0;
    nodes.push({
      id, depth, type: nodeType(p), target: nodeTarget(p), totalMs: total, selfMs: self, actualRows: actual,
      estimatedRows: estimated, loops, misestimate: Math.max(actual ?? 0, 1) / Math.max(estimated * loops, 1), share, raw: p,
    });
    kids.forEach((k, i) => walk(k, `${id}.${i}`, depth + 1));
  };
  walk(root, '0', 0);
  const heaviest = nodes.reduce<PlanNode | null>((best, n) => (best === null || n.share > best.share ? n : best), null);
  return {
    nodes,
    summary: {
      analysed, executionMs, planningMs: num(explained['Planning Time']), totalCost: rootCost,
      rows: nodes[0]?.actualRows ?? nodes[0]?.estimatedRows ?? 0, nodes: nodes.length, heaviest,
    },
  };
}

export function shareTone(share: number): 'danger' | 'warning' | null {
  return share >= 0.5 ? 'danger' : share >= 0.2 ? 'warning' : null;
}

export function formatPlanTime(ms: number | null): string {
  if (ms === null) return '—';
  if (ms >= 1000) return `${(ms / 1000).toFixed(2)} s`;
  if (ms >= 10) return `${Math.round(ms)} ms`;
  return `${ms.toFixed(2)} ms`;
}

export function formatPlanRows(rows: number): string {
  if (rows >= 1_000_000) return `${(rows / 1_000_000).toFixed(1)}M`;
  if (rows >= 10_000) return `${Math.round(rows / 1000)}K`;
  if (rows >= 1000) return `${(rows / 1000).toFixed(1)}K`;
  return String(Math.round(rows));
}

/** The node's second line: target, rows (actual with loops, or the estimate) and a misestimate. */
export function nodeRowsLine(n: PlanNode): { text: string; estimate: string | null } {
  const rows = n.actualRows !== null
    ? `${formatPlanRows(n.actualRows)} rows${n.loops > 1 ? ` · ${n.loops} loops` : ''}`
    : `~${formatPlanRows(n.estimatedRows)} rows`;
  const off = n.actualRows !== null && (n.misestimate >= 10 || n.misestimate <= 0.1);
  return { text: `${n.target ? `${n.target} · ` : ''}${rows}`, estimate: off ? ` · est ${formatPlanRows(n.estimatedRows * n.loops)}` : null };
}

export const NODE_WIDTH = 236;
export const NODE_HEIGHT = 34;
const LEAF_STEP = 256;
const LEVEL_STEP = 78;

export interface PlacedNode { node: PlanNode; x: number; y: number }
export interface PlanEdge { from: PlacedNode; to: PlacedNode; width: number }

/** Leaves left to right, each parent centred over its first and last child, the root on top. */
export function layoutPlan(nodes: readonly PlanNode[]): { placed: PlacedNode[]; edges: PlanEdge[]; width: number; height: number } {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const kids = (id: string) => nodes.filter((n) => n.id.startsWith(`${id}.`) && n.id.split('.').length === id.split('.').length + 1);
  const placed = new Map<string, PlacedNode>();
  let nextLeaf = 0;
  const place = (n: PlanNode): PlacedNode => {
    const children = kids(n.id).map(place);
    const x = children.length === 0 ? nextLeaf++ * LEAF_STEP : (children[0].x + children[children.length - 1].x) / 2;
    const p = { node: n, x, y: n.depth * LEVEL_STEP };
    placed.set(n.id, p);
    return p;
  };
  const root = byId.get('0');
  if (root) place(root);
  const edges: PlanEdge[] = [];
  for (const p of placed.values()) {
    const parentId = p.node.id.includes('.') ? p.node.id.slice(0, p.node.id.lastIndexOf('.')) : null;
    const parent = parentId ? placed.get(parentId) : undefined;
    if (parent) {
      const rows = p.node.actualRows ?? p.node.estimatedRows;
      edges.push({ from: p, to: parent, width: Math.min(7, 1 + Math.log10(rows + 1)) });
    }
  }
  const all = [...placed.values()];
  return {
    placed: all,
    edges,
    width: Math.max(0, ...all.map((p) => p.x)) + NODE_WIDTH,
    height: Math.max(0, ...all.map((p) => p.y)) + NODE_HEIGHT,
  };
}
