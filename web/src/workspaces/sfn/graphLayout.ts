// A definition drawn as a graph: its top-level states in layers, loops in lanes to the right.
import { choiceText, taskTarget, type Definition, type State } from './sfnModel';

export interface LayoutNode {
  id: string;
  kind: 'start' | 'end' | 'state';
  state: State | null;
  x: number;
  y: number;
  w: number;
  h: number;
  container: boolean;
}
export interface LayoutEdge {
  from: string;
  to: string;
  kind: 'next' | 'choice' | 'default' | 'catch';
  label: string;
  loop: boolean;
  points: [number, number][];
}
export interface Layout {
  width: number;
  height: number;
  nodes: LayoutNode[];
  edges: LayoutEdge[];
}

const START = '__start__';
const END = '__end__';

/**
 * The top-level states in layers: depth-first order marks edges back to the current path as
 * loops (drawn in lanes to the right), every other edge puts its target at least one layer below
 * its source. Nested Parallel and Map branches are drawn inside their state's box as one node.
 */
export function layoutGraph(definition: Definition): Layout {
  const states = definition.States;
  const names = Object.keys(states);
  const edges: Omit<LayoutEdge, 'loop' | 'points'>[] = [{ from: START, to: definition.StartAt, kind: 'next', label: '' }];
  for (const [name, s] of Object.entries(states)) {
    if (typeof s.Next === 'string') edges.push({ from: name, to: s.Next, kind: 'next', label: '' });
    if (Array.isArray(s.Choices)) for (const c of s.Choices as Record<string, unknown>[]) if (typeof c.Next === 'string') edges.push({ from: name, to: c.Next, kind: 'choice', label: choiceText(c) });
    if (typeof s.Default === 'string') edges.push({ from: name, to: s.Default, kind: 'default', label: 'Default' });
    if (Array.isArray(s.Catch)) for (const c of s.Catch as Record<string, unknown>[]) if (typeof c.Next === 'string') edges.push({ from: name, to: c.Next, kind: 'catch', label: Array.isArray(c.ErrorEquals) ? c.ErrorEquals.join(', ') : 'Catch' });
    if (s.End === true || s.Type === 'Succeed' || s.Type === 'Fail') edges.push({ from: name, to: END, kind: 'next', label: '' });
  }
  const known = new Set([START, END, ...names]);
  const usable = edges.filter((e) => known.has(e.from) && known.has(e.to));
  const out = new Map<string, typeof usable>();
  for (const e of usable) out.set(e.from, [...(out.get(e.from) ?? []), e]);
  // Depth-first: back edges and a topological order.
  const loops = new Set<(typeof usable)[number]>();
  const seen = new Set<string>();
  const onPath = new Set<string>();
  const post: string[] = [];
  const visit = (n: string) => {
    seen.add(n);
    onPath.add(n);
    for (const e of out.get(n) ?? []) {
      if (onPath.has(e.to)) loops.add(e);
      else if (!seen.has(e.to)) visit(e.to);
    }
    onPath.delete(n);
    post.push(n);
  };
  visit(START);
  for (const n of names) if (!seen.has(n)) visit(n);
  const order = post.reverse().filter((n) => n !== END);
  const layer = new Map<string, number>(order.map((n) => [n, 0]));
  for (const n of order) for (const e of out.get(n) ?? []) if (!loops.has(e) && e.to !== END) layer.set(e.to, Math.max(layer.get(e.to) ?? 0, (layer.get(n) ?? 0) + 1));
  const deepest = Math.max(0, ...layer.values());
  layer.set(END, deepest + 1);
  const size = (n: string): [number, number] => {
    if (n === START || n === END) return [56, 22];
    const target = taskTarget(states[n]) ?? '';
    return [Math.min(280, Math.max(168, Math.round(n.length * 6.6) + 92, target.length * 5.8 + 92)), 34];
  };
  const rows: string[][] = [];
  for (const n of [...order, END]) (rows[layer.get(n) ?? 0] ??= []).push(n);
  const rowWidth = (row: string[]) => row.reduce((w, n) => w + size(n)[0], 0) + 28 * (row.length - 1);
  const widest = Math.max(...rows.map((r) => (r ? rowWidth(r) : 0)));
  const nodes: LayoutNode[] = [];
  let y = 16;
  for (const row of rows) {
    if (!row) continue;
    let x = 16 + (widest - rowWidth(row)) / 2;
    const tallest = Math.max(...row.map((n) => size(n)[1]));
    for (const n of row) {
      const [w, h] = size(n);
      nodes.push({ id: n, kind: n === START ? 'start' : n === END ? 'end' : 'state', state: states[n] ?? null, x, y: y + (tallest - h) / 2, w, h, container: states[n]?.Type === 'Parallel' || states[n]?.Type === 'Map' });
      x += w + 28;
    }
    y += tallest + 40;
  }
  const at = new Map(nodes.map((n) => [n.id, n]));
  const right = Math.max(...nodes.map((n) => n.x + n.w));
  let lane = 0;
  const laid: LayoutEdge[] = usable.map((e) => {
    const a = at.get(e.from) as LayoutNode;
    const b = at.get(e.to) as LayoutNode;
    if (loops.has(e)) {
      const x = right + 8 + 10 * lane++;
      return { ...e, loop: true, points: [[a.x + a.w, a.y + a.h / 2], [x, a.y + a.h / 2], [x, b.y + b.h / 2], [b.x + b.w, b.y + b.h / 2]] };
    }
    return { ...e, loop: false, points: [[a.x + a.w / 2, a.y + a.h], [b.x + b.w / 2, b.y]] };
  });
  return { width: right + 16 + (lane ? 8 + 10 * lane + 16 : 0), height: y - 40 + 16, nodes, edges: laid };
}

export function edgePath(edge: LayoutEdge): string {
  const [first, ...rest] = edge.points;
  if (edge.loop) return `M${first[0]},${first[1]} ` + rest.map(([x, y]) => `L${x},${y}`).join(' ');
  let d = `M${first[0]},${first[1]}`;
  let prev = first;
  for (const p of rest) {
    const mid = (prev[1] + p[1]) / 2;
    d += ` C${prev[0]},${mid} ${p[0]},${mid} ${p[0]},${p[1]}`;
    prev = p;
  }
  return d;
}
