// The run of an execution rebuilt from its history: each visit of a state, its attempts and
// outcome, the summary per state, and what a redrive confirmation names.
import { eventDetails, eventTime, type HistoryEvent } from './sfnModel';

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
