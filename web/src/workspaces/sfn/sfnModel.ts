// The Step Functions workspace's pure model: definitions, rule and target texts, events,
// statistics over executions, and the formats. The run rebuilt from a history is in runModel.ts,
// the drawing of a definition in graphLayout.ts.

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
