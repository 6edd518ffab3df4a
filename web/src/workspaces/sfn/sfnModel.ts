// The Step Functions workspace's pure model: definitions, rule and target texts, the run of an
// execution rebuilt from its history, statistics over executions, and the formats.

// Durations read as the shared elapsed-time text.
export { formatElapsed as formatDuration } from '../../lib/format';

export type State = Record<string, unknown> & { Type?: string };
export interface Definition {
  StartAt: string;
  States: Record<string, State>;
}
export interface HistoryEvent {
  id: number;
  previousEventId?: number;
  type: string;
  timestamp: number | string;
  [key: string]: unknown;
}

export const PAYLOAD_LIMIT = 262144;

/**
 * Whether a machine is an Express one. A machine's type defaults to Standard in AWS, and some
 * endpoints leave it out of their listings: anything but "EXPRESS" (in any case) lists executions.
 */
export function isExpress(type: string | null | undefined): boolean {
  return typeof type === 'string' && type.trim().toUpperCase() === 'EXPRESS';
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export function parseDefinition(text: string | null | undefined): Definition | null {
  if (!text) return null;
  try {
    const d = JSON.parse(text);
    return isObject(d) && typeof d.StartAt === 'string' && isObject(d.States) ? (d as unknown as Definition) : null;
  } catch {
    return null;
  }
}

/** The graphs inside a state: the Branches of a Parallel, the ItemProcessor (else Iterator) of a Map. */
export function childGraphs(state: State): Definition[] {
  if (state.Type === 'Parallel' && Array.isArray(state.Branches)) return state.Branches.filter((b): b is Definition => isObject(b) && isObject(b.States)) as Definition[];
  if (state.Type === 'Map') {
    const p = (state.ItemProcessor ?? state.Iterator) as Definition | undefined;
    return isObject(p) && isObject(p.States) ? [p] : [];
  }
  return [];
}

export function allStates(definition: Definition): Map<string, State> {
  const out = new Map<string, State>();
  const walk = (d: Definition) => {
    for (const [name, state] of Object.entries(d.States)) {
      out.set(name, state);
      childGraphs(state).forEach(walk);
    }
  };
  walk(definition);
  return out;
}

const COMPARISONS = ['StringEquals', 'StringEqualsPath', 'StringMatches', 'NumericEquals', 'NumericGreaterThan', 'NumericGreaterThanEquals', 'NumericLessThan', 'NumericLessThanEquals', 'BooleanEquals', 'IsPresent', 'IsNull', 'TimestampEquals', 'TimestampGreaterThan', 'TimestampLessThan'];

function operatorOf(key: string): string {
  const bare = key.replace(/^(String|Numeric|Boolean|Timestamp)/, '').replace(/Path$/, '');
  const words: Record<string, string> = { Equals: '==', GreaterThan: '>', GreaterThanEquals: '>=', LessThan: '<', LessThanEquals: '<=', Matches: '~' };
  return words[bare] ?? bare;
}

export function choiceText(rule: Record<string, unknown>): string {
  if (typeof rule.Condition === 'string') return rule.Condition.replace(/^\s*\{%\s*/, '').replace(/\s*%\}\s*$/, '');
  if (Array.isArray(rule.And)) return `And (${rule.And.length})`;
  if (Array.isArray(rule.Or)) return `Or (${rule.Or.length})`;
  if (isObject(rule.Not)) return `Not ${choiceText(rule.Not)}`;
  const key = Object.keys(rule).find((k) => COMPARISONS.some((c) => k.startsWith(c)));
  if (!key) return 'Rule';
  const value = rule[key];
  const shown = typeof value === 'string' && !key.endsWith('Path') ? `"${value}"` : typeof value === 'string' ? value : JSON.stringify(value);
  return `${String(rule.Variable ?? '')} ${operatorOf(key)} ${shown}`.trim();
}

export function taskTarget(state: State): string | null {
  const resource = typeof state.Resource === 'string' ? state.Resource : null;
  if (!resource) return null;
  const params = (isObject(state.Parameters) ? state.Parameters : isObject(state.Arguments) ? state.Arguments : {}) as Record<string, unknown>;
  const fn = params.FunctionName ?? params['FunctionName.$'];
  if (resource.includes(':lambda:invoke') && typeof fn === 'string') {
    let name = fn;
    const at = name.indexOf(':function:');
    if (at >= 0) {
      const rest = name.slice(at + ':function:'.length).split(':');
      name = rest[0];
    }
    return `λ ${name}`;
  }
  const fnMatch = /:function:([^:]+)/.exec(resource);
  if (fnMatch) return `λ ${fnMatch[1]}`;
  const integration = /^arn:aws[^:]*:states:::(.+)$/.exec(resource);
  if (integration) return integration[1].replace(/\.(sync|waitForTaskToken)(:\d+)?$/, '');
  const activity = /:activity:(.+)$/.exec(resource);
  if (activity) return `activity ${activity[1]}`;
  return resource.split(':').pop() ?? resource;
}

export function eventTime(event: HistoryEvent): number {
  return typeof event.timestamp === 'number' ? event.timestamp * 1000 : Date.parse(event.timestamp);
}

export function eventDetails(event: HistoryEvent): Record<string, unknown> {
  const key = Object.keys(event).find((k) => k.endsWith('EventDetails'));
  const v = key ? event[key] : undefined;
  return isObject(v) ? v : {};
}

export function formatPayload(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const kb = bytes / 1024;
  return `${kb < 10 ? kb.toFixed(1) : Math.round(kb)} KB`;
}

export interface Attempt {
  startedAt: number;
  endedAt: number | null;
  outcome: 'running' | 'succeeded' | 'failed';
  resource: string | null;
  error: string | null;
  cause: string | null;
}
export type VisitStatus = 'running' | 'succeeded' | 'failed' | 'caught' | 'aborted';
export interface Visit {
  id: number;
  name: string;
  type: string;
  enteredAt: number;
  exitedAt: number | null;
  input: string | null;
  output: string | null;
  attempts: Attempt[];
  status: VisitStatus;
  redrive: number;
  from: number | null;
  iteration: number | null;
  error: string | null;
  cause: string | null;
  ledOn: boolean;
}
export interface StateSummary {
  name: string;
  type: string;
  status: VisitStatus;
  visits: number;
  totalMs: number;
  retries: number;
  firstAt: number;
  error: string | null;
  cause: string | null;
}
export interface RunModel {
  start: number | null;
  end: number | null;
  visits: Visit[];
  states: Record<string, StateSummary>;
  failedState: string | null;
  failure: { error: string | null; cause: string | null } | null;
  ownerOf: Map<number, number>;
  largestPayload: { bytes: number; state: string; field: 'input' | 'output' } | null;
  redrives: { id: number; at: number; count: number }[];
}

const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;
const SEVERITY: VisitStatus[] = ['running', 'failed', 'aborted', 'caught', 'succeeded'];

/** The execution's run rebuilt from its events (oldest first). */
/**
 * `stoppedAt` is the execution's own stop time where the service gave one: a finished run whose
 * history ends early (a page cut, an emulator that writes no closing event) measures its open
 * visits to that stop, never to now.
 */
export function buildRun(events: readonly HistoryEvent[], running: boolean, now = Date.now(), stoppedAt: number | null = null): RunModel {
  const byId = new Map(events.map((e) => [e.id, e]));
  const visits: Visit[] = [];
  const visitById = new Map<number, Visit>();
  const ownerOf = new Map<number, number>();
  const redrives: RunModel['redrives'] = [];
  let failure: RunModel['failure'] = null;
  let end: number | null = null;
  let lastEnd: number | null = null;
  let redriveCount = 0;

  // The nearest earlier StateEntered event whose kind matches, by previous-event links.
  const ownerVisit = (event: HistoryEvent, kind: string | null): Visit | null => {
    let at = event.previousEventId ? byId.get(event.previousEventId) : undefined;
    while (at) {
      if (at.type.endsWith('StateEntered') && (!kind || at.type.startsWith(kind))) return visitById.get(at.id) ?? null;
      at = at.previousEventId ? byId.get(at.previousEventId) : undefined;
    }
    return null;
  };
  const iterationOf = (event: HistoryEvent): number | null => {
    let at = event.previousEventId ? byId.get(event.previousEventId) : undefined;
    while (at) {
      if (at.type === 'MapIterationStarted') {
        const index = eventDetails(at).index;
        return typeof index === 'number' ? index : null;
      }
      const known = visitById.get(at.id);
      if (known) return known.iteration;
      if (at.type === 'MapStateEntered') return null;
      at = at.previousEventId ? byId.get(at.previousEventId) : undefined;
    }
    return null;
  };
  const closeOpen = (at: number) => {
    for (const v of visits) {
      if (v.exitedAt !== null && v.status !== 'running') continue;
      const lastFailed = v.attempts.length > 0 && v.attempts[v.attempts.length - 1].outcome === 'failed';
      if (v.type === 'Fail') v.status = 'failed';
      else if (lastFailed || v.status === 'failed') v.status = v.ledOn || v.exitedAt !== null ? 'caught' : 'failed';
      else if (v.exitedAt === null && !running) v.status = failure ? 'aborted' : 'succeeded';
      if (v.type === 'Fail' && failure) {
        v.error ??= failure.error;
        v.cause ??= failure.cause;
      }
      if (v.exitedAt === null && (!running || redrives.length > 0)) v.exitedAt = at;
    }
  };

  for (const event of events) {
    const t = eventTime(event);
    const details = eventDetails(event);
    const type = event.type;
    if (type.endsWith('StateEntered')) {
      const from = ownerVisit(event, null);
      if (from) from.ledOn = true;
      const v: Visit = {
        id: event.id, name: String(details.name ?? ''), type: type.slice(0, -'StateEntered'.length), enteredAt: t, exitedAt: null,
        input: typeof details.input === 'string' ? details.input : null, output: null, attempts: [], status: 'running',
        redrive: redriveCount, from: from?.id ?? null, iteration: iterationOf(event), error: null, cause: null, ledOn: false,
      };
      visits.push(v);
      visitById.set(event.id, v);
      ownerOf.set(event.id, v.id);
      continue;
    }
    if (type.endsWith('StateExited')) {
      const name = String(details.name ?? '');
      const v = [...visits].reverse().find((x) => x.name === name && x.exitedAt === null);
      if (v) {
        v.exitedAt = t;
        v.output = typeof details.output === 'string' ? details.output : null;
        if (v.status === 'running') v.status = 'succeeded';
        ownerOf.set(event.id, v.id);
      }
      continue;
    }
    if (type === 'ExecutionRedriven') {
      closeOpen(lastEnd ?? now);
      const count = typeof details.redriveCount === 'number' && details.redriveCount > 0 ? details.redriveCount : redriveCount + 1;
      redriveCount = count;
      redrives.push({ id: event.id, at: t, count });
      failure = null;
      end = null;
      continue;
    }
    if (type === 'ExecutionFailed' || type === 'ExecutionTimedOut' || type === 'ExecutionAborted') {
      const fallback = type === 'ExecutionTimedOut' ? 'States.Timeout' : type === 'ExecutionAborted' ? 'Aborted' : null;
      failure = { error: typeof details.error === 'string' ? details.error : fallback, cause: typeof details.cause === 'string' ? details.cause : null };
      end = lastEnd = t;
      continue;
    }
    if (type === 'ExecutionSucceeded') {
      end = lastEnd = t;
      continue;
    }
    const kind = /^(Task|LambdaFunction|Activity)/.test(type) ? 'Task' : /^(MapRun|MapIteration|MapState)/.test(type) ? 'Map' : /^Parallel/.test(type) ? 'Parallel' : null;
    const v = kind ? ownerVisit(event, kind) : ownerVisit(event, null);
    if (!v) continue;
    ownerOf.set(event.id, v.id);
    if (/^(Task|LambdaFunction|Activity)(Scheduled)$/.test(type)) {
      v.attempts.push({ startedAt: t, endedAt: null, outcome: 'running', resource: typeof details.resource === 'string' ? details.resource : null, error: null, cause: null });
    } else if (/^(Task|LambdaFunction|Activity)Started$/.test(type)) {
      const a = v.attempts[v.attempts.length - 1];
      if (a && t < a.startedAt) a.startedAt = t;
    } else if (/^(Task|LambdaFunction|Activity)Succeeded$/.test(type)) {
      const a = v.attempts[v.attempts.length - 1];
      if (a) Object.assign(a, { endedAt: t, outcome: 'succeeded' });
    } else if (/^(Task|LambdaFunction|Activity)(Failed|TimedOut|StartFailed|ScheduleFailed|SubmitFailed)$/.test(type)) {
      let a = v.attempts[v.attempts.length - 1];
      if (!a || a.outcome !== 'running') {
        a = { startedAt: t, endedAt: null, outcome: 'running', resource: null, error: null, cause: null };
        v.attempts.push(a);
      }
      const error = typeof details.error === 'string' ? details.error : type.endsWith('TimedOut') ? 'States.Timeout' : null;
      Object.assign(a, { endedAt: t, outcome: 'failed', error, cause: typeof details.cause === 'string' ? details.cause : null });
      v.error = error;
      v.cause = a.cause;
    } else if (/^(MapState|ParallelState|TaskState)(Failed|Aborted)$|^(MapRun|MapIteration)Failed$/.test(type)) {
      v.status = 'failed';
      v.error ??= typeof details.error === 'string' ? details.error : null;
    }
  }
  const closedAt = end ?? (running ? null : stoppedAt) ?? now;
  closeOpen(closedAt);

  // Per state: the most severe status among its visits of the latest run that reached it.
  const states: Record<string, StateSummary> = {};
  for (const v of visits) {
    const s = (states[v.name] ??= { name: v.name, type: v.type, status: v.status, visits: 0, totalMs: 0, retries: 0, firstAt: v.enteredAt, error: null, cause: null });
    s.visits += 1;
    s.totalMs += Math.max(0, (v.exitedAt ?? closedAt) - v.enteredAt);
    s.retries += Math.max(0, v.attempts.length - 1);
    if (v.error) {
      s.error = v.error;
      s.cause = v.cause;
    }
  }
  for (const s of Object.values(states)) {
    const mine = visits.filter((v) => v.name === s.name);
    const latest = Math.max(...mine.map((v) => v.redrive));
    s.status = mine.filter((v) => v.redrive === latest).reduce<VisitStatus>((worst, v) => (SEVERITY.indexOf(v.status) < SEVERITY.indexOf(worst) ? v.status : worst), 'succeeded');
  }
  const failedVisits = visits.filter((v) => v.status === 'failed');
  let failedState = failedVisits.length ? failedVisits[failedVisits.length - 1].name : null;
  if (redrives.length > 0 && !failure) failedState = null;
  let largestPayload: RunModel['largestPayload'] = null;
  for (const v of visits) {
    for (const field of ['input', 'output'] as const) {
      const text = v[field];
      if (text === null) continue;
      const bytes = utf8Bytes(text);
      if (!largestPayload || bytes > largestPayload.bytes) largestPayload = { bytes, state: v.name, field };
    }
  }
  return { start: events.length ? eventTime(events[0]) : null, end, visits, states, failedState, failure, ownerOf, largestPayload, redrives };
}

/** For the redrive confirmation: the Fail state that ended the run and the catch that led there. */
export function failStateInfo(run: RunModel, typeOfState: (name: string) => string | undefined): { failState: string; caught?: { name: string; error: string | null } } | null {
  if (!run.failedState || typeOfState(run.failedState) !== 'Fail') return null;
  const fail = [...run.visits].reverse().find((v) => v.name === run.failedState);
  let at = fail?.from != null ? run.visits.find((v) => v.id === fail.from) : undefined;
  while (at) {
    if (at.status === 'caught') return { failState: run.failedState, caught: { name: at.name, error: at.error } };
    const from = at.from;
    at = from != null ? run.visits.find((v) => v.id === from) : undefined;
  }
  return { failState: run.failedState };
}

export function parseCause(text: string | null | undefined): { message: string; type?: string; trace?: string } | null {
  if (!text) return null;
  try {
    const c = JSON.parse(text);
    if (isObject(c) && typeof c.errorMessage === 'string') {
      const trace = c.stackTrace ?? c.trace;
      return { message: c.errorMessage, type: typeof c.errorType === 'string' ? c.errorType : undefined, trace: trace === undefined ? undefined : Array.isArray(trace) ? trace.join('\n') : String(trace) };
    }
  } catch {
    // not JSON: the text itself
  }
  return { message: text };
}

export interface ExecutionLike {
  status: string;
  startedAt: number | null;
  stoppedAt: number | null;
}
export function executionStats(executions: readonly ExecutionLike[]) {
  const finished = executions.filter((e) => e.status !== 'RUNNING' && e.status !== 'PENDING_REDRIVE');
  const succeeded = finished.filter((e) => e.status === 'SUCCEEDED').length;
  const failedOnes = finished.filter((e) => e.status !== 'SUCCEEDED');
  const durations = finished.filter((e) => e.startedAt !== null && e.stoppedAt !== null).map((e) => (e.stoppedAt as number) - (e.startedAt as number)).sort((a, b) => a - b);
  const rank = (p: number) => (durations.length ? durations[Math.ceil(p * durations.length) - 1] : null);
  const times = failedOnes.map((e) => e.stoppedAt ?? e.startedAt).filter((t): t is number => t !== null);
  return {
    total: executions.length,
    finished: finished.length,
    succeeded,
    failed: failedOnes.length,
    running: executions.length - finished.length,
    successRate: finished.length ? succeeded / finished.length : null,
    p50: rank(0.5),
    p95: rank(0.95),
    max: durations.length ? durations[durations.length - 1] : null,
    lastFailure: times.length ? Math.max(...times) : null,
  };
}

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
