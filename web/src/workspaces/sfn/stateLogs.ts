// Where a state's logs are: its Lambda functions, its ECS tasks, or the state machine's log group.
import type { RunModel } from './runModel';
import { eventDetails, type HistoryEvent } from './sfnModel';

export type LogSource =
  | { kind: 'lambda'; id: string; label: string; functionName: string; region: string | null; from: number; to: number | null; open: boolean }
  | { kind: 'ecs'; id: string; label: string; taskDefinition: string; taskIds: string[]; from: number; to: number | null; open: boolean }
  | { kind: 'machine'; id: string; label: string; logGroup: string };

function parse(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string') return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The function name and region of a FunctionName parameter or a function ARN (qualifier dropped). */
export function lambdaFunction(ref: string): { name: string; region: string | null } {
  const m = /^arn:[^:]+:lambda:([^:]+):[^:]+:function:([^:]+)/.exec(ref);
  if (m) return { name: m[2], region: m[1] };
  const partial = /^[^:]+:function:([^:]+)/.exec(ref);
  if (partial) return { name: partial[1], region: null };
  return { name: ref.split(':')[0], region: null };
}

/** The family of a task definition reference (name, name:revision or ARN). */
export function taskFamily(ref: string): string {
  const afterSlash = ref.includes('task-definition/') ? ref.slice(ref.indexOf('task-definition/') + 16) : ref;
  return afterSlash.split(':')[0];
}

export const logGroupName = (arn: string) => {
  const at = arn.indexOf(':log-group:');
  const name = at >= 0 ? arn.slice(at + 11) : arn;
  return name.endsWith(':*') ? name.slice(0, -2) : name;
};

export function stateLogSources(state: string, events: readonly HistoryEvent[], run: RunModel, machine: { logGroups: readonly string[]; logLevel: string | null }): LogSource[] {
  const visitIds = new Set(run.visits.filter((v) => v.name === state).map((v) => v.id));
  const visitOf = new Map(run.visits.map((v) => [v.id, v]));
  const lambdas = new Map<string, Extract<LogSource, { kind: 'lambda' }>>();
  const tasks = new Map<string, Extract<LogSource, { kind: 'ecs' }>>();
  for (const e of events) {
    const owner = run.ownerOf.get(e.id);
    if (owner === undefined || !visitIds.has(owner)) continue;
    const visit = visitOf.get(owner)!;
    const d = eventDetails(e);
    const span = { from: visit.enteredAt, to: visit.exitedAt, open: visit.exitedAt === null };
    const widen = (s: { from: number; to: number | null; open: boolean }) => {
      s.from = Math.min(s.from, span.from);
      s.to = s.to === null || span.to === null ? null : Math.max(s.to, span.to);
      s.open = s.open || span.open;
    };
    let fn: string | null = null;
    let taskDef: string | null = null;
    if (e.type === 'LambdaFunctionScheduled' && typeof d.resource === 'string') fn = d.resource;
    if (e.type === 'TaskScheduled') {
      const params = parse(d.parameters);
      if (d.resourceType === 'lambda' && params && typeof params.FunctionName === 'string') fn = params.FunctionName;
      if (d.resourceType === 'ecs' && params && typeof params.TaskDefinition === 'string') taskDef = params.TaskDefinition;
    }
    if (fn) {
      const f = lambdaFunction(fn);
      const found = lambdas.get(f.name);
      if (found) widen(found);
      else lambdas.set(f.name, { kind: 'lambda', id: `lambda:${f.name}`, label: `Lambda ${f.name}`, functionName: f.name, region: f.region, ...span });
    }
    if (taskDef) {
      const family = taskFamily(taskDef);
      const found = tasks.get(taskDef);
      if (found) widen(found);
      else tasks.set(taskDef, { kind: 'ecs', id: `ecs:${taskDef}`, label: `ECS ${family}`, taskDefinition: taskDef, taskIds: [], ...span });
    }
    // Task ARNs appear in the submitted and finished outputs of the ECS integration.
    if (/^Task(Submitted|Succeeded|Failed)$/.test(e.type) && d.resourceType === 'ecs') {
      const text = typeof d.output === 'string' ? d.output : typeof d.cause === 'string' ? d.cause : '';
      for (const match of text.matchAll(/arn:aws[a-z-]*:ecs:[^:"]+:\d+:task\/[^"\s]+/g)) {
        const id = match[0].slice(match[0].lastIndexOf('/') + 1);
        for (const t of tasks.values()) if (!t.taskIds.includes(id)) t.taskIds.push(id);
      }
    }
  }
  const sources: LogSource[] = [...lambdas.values(), ...tasks.values()];
  const level = machine.logLevel ?? 'OFF';
  if (level !== 'OFF' && machine.logGroups.length > 0) {
    sources.push({ kind: 'machine', id: 'machine', label: `State machine log (${level})`, logGroup: logGroupName(machine.logGroups[0]) });
  }
  return sources;
}

/** The source shown first: the state's source still open, else its last, else the machine log. */
export function defaultSource(sources: readonly LogSource[]): LogSource | null {
  const own = sources.filter((s): s is Exclude<LogSource, { kind: 'machine' }> => s.kind !== 'machine');
  return own.find((s) => s.open) ?? own[own.length - 1] ?? sources[0] ?? null;
}

/** The reading window of a source, in milliseconds. */
export function readWindow(source: LogSource, execution: { startedAt: number | null; stoppedAt: number | null }, now: number): { startTime: number; endTime: number } {
  if (source.kind === 'machine') {
    const start = (execution.startedAt ?? now) - 1000;
    return { startTime: start, endTime: Math.min(now, (execution.stoppedAt ?? now) + 60_000) };
  }
  return { startTime: source.from - 2000, endTime: Math.min(now, (source.to ?? now) + 5000) };
}

export const executionFilterPattern = (executionArn: string) => `{ $.execution_arn = "${executionArn}" }`;

/** "<prefix>/<container>/<task id>" for each container with a stream prefix and each task. */
export function ecsStreams(containers: readonly { name: string; awslogs: { group: string; region: string | null; streamPrefix: string | null } | null }[], taskIds: readonly string[]): { group: string; region: string | null; stream: string }[] | null {
  const logged = containers.filter((c) => c.awslogs?.streamPrefix);
  if (logged.length === 0) return null;
  return logged.flatMap((c) => taskIds.map((id) => ({ group: c.awslogs!.group, region: c.awslogs!.region, stream: `${c.awslogs!.streamPrefix}/${c.name}/${id}` })));
}
