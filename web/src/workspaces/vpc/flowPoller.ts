import { vpc } from './commands';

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
} as const;

function abortError(): Error {
  const e = new Error(flowMessages.cancelled);
  e.name = 'AbortError';
  return e;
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
  let stopped = false;
  const stopOnce = () => {
    if (stopped) return;
    stopped = true;
    deps.stop(started.queryId).catch(() => {});
  };
  if (signal?.aborted) {
    stopOnce();
    throw abortError();
  }
  const onAbort = () => stopOnce();
  signal?.addEventListener('abort', onAbort);
  try {
    let delay = timing.firstDelayMs;
    for (;;) {
      await deps.sleep(delay);
      delay = Math.min(delay + timing.stepMs, timing.maxDelayMs);
      if (signal?.aborted) throw abortError();
      const results = await deps.results(started.queryId);
      onProgress?.(results);
      if (results.status === 'complete') return { started, results };
      if (results.status === 'failed' || results.status === 'cancelled' || results.status === 'timeout') {
        throw new Error(results.status === 'timeout' ? flowMessages.timedOut : flowMessages.status(results.status));
      }
      if (deps.now() > deadline) {
        stopOnce();
        throw new Error(flowMessages.deadline);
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
