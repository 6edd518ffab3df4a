import { describe, expect, it } from 'vitest';
import { pollFlowQuery, unstoppedQuery } from './flowPoller';

function deps(statuses: string[], clockStep = 0) {
  let t = 0;
  const sleeps: number[] = [];
  const stops: string[] = [];
  return {
    sleeps,
    stops,
    d: {
      start: async () => ({ queryId: 'q1' }),
      results: async () => ({ status: statuses.shift() ?? 'running' }),
      stop: async (id: string) => void stops.push(id),
      sleep: async (ms: number) => {
        sleeps.push(ms);
        t += clockStep;
      },
      now: () => t,
    },
  };
}

describe('VPC flow query poller', () => {
  it('backs off 700, 1000, 1300 ms and answers when complete', async () => {
    const { d, sleeps } = deps(['running', 'running', 'complete']);
    const out = await pollFlowQuery(d);
    expect(sleeps).toEqual([700, 1000, 1300]);
    expect(out.results).toEqual({ status: 'complete' });
  });

  it.each<[string, string]>([
    ['cancelled', 'Logs Insights query cancelled.'],
    ['failed', 'Logs Insights query failed.'],
    ['timeout', 'Logs Insights timed out. Try a shorter time range.'],
  ])('status %s fails with its sentence', async (status, text) => {
    await expect(pollFlowQuery(deps([status]).d)).rejects.toThrow(text);
  });

  it('stops the query at the deadline', async () => {
    const { d, stops } = deps([], 60_000);
    await expect(pollFlowQuery(d)).rejects.toThrow('The query took longer than 2 minutes and was stopped. Try a shorter time range.');
    expect(stops).toEqual(['q1']);
  });

  it('an aborted signal stops the query once and fails as an abort', async () => {
    const { d, stops } = deps([]);
    const controller = new AbortController();
    controller.abort();
    await expect(pollFlowQuery(d, { signal: controller.signal })).rejects.toMatchObject({ name: 'AbortError', message: 'Query cancelled' });
    expect(stops).toEqual(['q1']);
  });

  // What a stop answers decides what an abort or the deadline says: a stop that fails leaves the
  // query running, and the failure says so with the query and the reason.
  it.each<[string, () => Promise<unknown>, { queryId: string; reason: string } | null, string]>([
    ['stopped', async () => true, null, 'The query took longer than 2 minutes and was stopped. Try a shorter time range.'],
    ['had ended already', async () => false, null, 'The query took longer than 2 minutes and was stopped. Try a shorter time range.'],
    [
      'refused',
      async () => Promise.reject('AWS profile lacks permission to stop the Logs Insights query.'),
      { queryId: 'q1', reason: 'AWS profile lacks permission to stop the Logs Insights query.' },
      'The query took longer than 2 minutes, and stopping it failed, so it may still be running in CloudWatch Logs (query q1): AWS profile lacks permission to stop the Logs Insights query.',
    ],
    ['failed without words', async () => Promise.reject(new Error('')), { queryId: 'q1', reason: 'Could not stop the query.' }, 'The query took longer than 2 minutes, and stopping it failed, so it may still be running in CloudWatch Logs (query q1): Could not stop the query.'],
  ])('a stop that %s is told on abort and at the deadline', async (_name, stop, unstopped, deadlineText) => {
    const controller = new AbortController();
    controller.abort();
    const aborted = await pollFlowQuery({ ...deps([]).d, stop }, { signal: controller.signal }).catch((e: unknown) => e);
    expect(aborted).toMatchObject({ name: 'AbortError' });
    expect(unstoppedQuery(aborted)).toEqual(unstopped);
    await expect(pollFlowQuery({ ...deps([], 60_000).d, stop })).rejects.toThrow(deadlineText);
  });
});
