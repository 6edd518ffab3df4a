import { errorText } from '../../commands/errorText';
import { vpc } from './commands';

// One Logs Insights query of a flow analysis, from its start to its end: polled with a growing
// delay, stopped when the page gives it up or at the deadline. A stop that fails is told, never
// swallowed: the query then goes on scanning (and is billed), so the failure names the query.

export interface PollerTiming {
  firstDelayMs: number;
  stepMs: number;
  maxDelayMs: number;
  deadlineMs: number;
}

export const FLOW_POLLER_TIMING: PollerTiming = { firstDelayMs: 700, stepMs: 300, maxDelayMs: 2000, deadlineMs: 120_000 };

export const flowMessages = {
  cancelled: 'Query cancelled',
  timedOut: 'Logs Insights timed out. Try a shorter time range.',
  status: (status: string) => `Logs Insights query ${status}.`,
  deadline: 'The query took longer than 2 minutes and was stopped. Try a shorter time range.',
  deadlineNotStopped: (queryId: string, reason: string) =>
    `The query took longer than 2 minutes, and stopping it failed, so it may still be running in CloudWatch Logs (query ${queryId}): ${reason}`,
  stopFailed: 'Could not stop the query.',
} as const;

/** An abort of the query: whether its stop failed (the reason), so that it may still run. */
export interface FlowAbort extends Error {
  queryId: string | null;
  stopFailure: string | null;
}

function abortError(queryId: string | null, stopFailure: string | null): FlowAbort {
  const e = new Error(flowMessages.cancelled) as FlowAbort;
  e.name = 'AbortError';
  e.queryId = queryId;
  e.stopFailure = stopFailure;
  return e;
}

/** The query an abort left running because its stop failed, or null. */
export function unstoppedQuery(e: unknown): { queryId: string; reason: string } | null {
  const a = e as Partial<FlowAbort> | null;
  return a && a.name === 'AbortError' && a.stopFailure && a.queryId ? { queryId: a.queryId, reason: a.stopFailure } : null;
}

export interface FlowQueryDeps {
  start: () => Promise<{ queryId: string } & Record<string, unknown>>;
  results: (queryId: string) => Promise<{ status: string } & Record<string, unknown>>;
  stop: (queryId: string) => Promise<unknown>;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
  timing?: PollerTiming;
}

/** Starts a query and polls it with a growing delay until it completes, fails, is aborted or runs out of time. */
export async function pollFlowQuery(deps: FlowQueryDeps, { signal, onProgress }: { signal?: AbortSignal; onProgress?: (r: unknown) => void } = {}) {
  const timing = deps.timing ?? FLOW_POLLER_TIMING;
  const started = await deps.start();
  const deadline = deps.now() + timing.deadlineMs;
  // Null once the query is stopped (or had ended already), else why it could not be.
  let stopping: Promise<string | null> | null = null;
  const stopOnce = () => {
    stopping ??= deps.stop(started.queryId).then(
      () => null,
      (e: unknown) => errorText(e, flowMessages.stopFailed),
    );
    return stopping;
  };
  const aborted = async () => abortError(started.queryId, await stopOnce());
  if (signal?.aborted) throw await aborted();
  const onAbort = () => void stopOnce();
  signal?.addEventListener('abort', onAbort);
  try {
    let delay = timing.firstDelayMs;
    for (;;) {
      await deps.sleep(delay);
      delay = Math.min(delay + timing.stepMs, timing.maxDelayMs);
      if (signal?.aborted) throw await aborted();
      const results = await deps.results(started.queryId);
      onProgress?.(results);
      if (results.status === 'complete') return { started, results };
      if (results.status === 'failed' || results.status === 'cancelled' || results.status === 'timeout') {
        throw new Error(results.status === 'timeout' ? flowMessages.timedOut : flowMessages.status(results.status));
      }
      if (deps.now() > deadline) {
        const failure = await stopOnce();
        throw new Error(failure ? flowMessages.deadlineNotStopped(started.queryId, failure) : flowMessages.deadline);
      }
    }
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
}

export function runFlowQuery(profile: string, region: string, request: unknown, options: { signal?: AbortSignal; onProgress?: (r: unknown) => void } = {}) {
  return pollFlowQuery(
    {
      start: () => vpc.startQuery(profile, region, request) as Promise<{ queryId: string }>,
      results: (id) => vpc.getQueryResults(profile, region, id) as Promise<{ status: string }>,
      stop: (id) => vpc.stopQuery(profile, region, id),
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: () => Date.now(),
    },
    options,
  );
}
