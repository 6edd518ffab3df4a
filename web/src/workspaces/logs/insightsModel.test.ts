import { describe, expect, it } from 'vitest';
import { exportBaseName, InsightsRunner, rowLimit, runBlocker, runCheck, statisticsLine, statusTone, type InsightsState, type QueryResults, type RunRequest } from './insightsModel';

const request: RunRequest = { profile: 'test', region: 'eu-west-1', groups: ['/ecs/web'], query: 'fields @message', startTime: 0, endTime: 1, limit: 1000 };
const answer = (status: string, rows: (string | null)[][] = []): QueryResults => ({ status, columns: ['@message'], rows, recordsMatched: rows.length, recordsScanned: 10, bytesScanned: 2048 });

/** A runner over scripted calls: each poll takes the next scripted answer (an Error is thrown). */
function harness(polls: (QueryResults | Error)[], { startDelay = false } = {}) {
  const calls: string[] = [];
  const states: InsightsState[] = [];
  let clock = 0;
  let releaseWait: (() => void) | null = null;
  let holdWaits = false;
  let releaseStart: (() => void) | null = null;
  const runner = new InsightsRunner(
    {
      start: async () => {
        calls.push('start');
        if (startDelay) await new Promise<void>((r) => (releaseStart = r));
        return { queryId: 'q-1' };
      },
      poll: async () => {
        calls.push('poll');
        const next = polls.shift() ?? answer('running');
        if (next instanceof Error) throw next;
        return next;
      },
      stop: async (_p, _r, id) => void calls.push(`stop ${id}`),
      wait: () => (holdWaits ? new Promise<void>((r) => (releaseWait = r)) : Promise.resolve()),
      now: () => clock,
      errorText: (e, fallback) => (e instanceof Error ? e.message : fallback),
    },
    (s) => states.push(s),
    () => ({ pollMs: 1000, maxRunMs: 15 * 60_000, pollAttempts: 3 }),
  );
  return {
    runner, calls, states,
    last: () => states[states.length - 1],
    hold: () => (holdWaits = true),
    releaseWait: () => releaseWait?.(),
    releaseStart: () => releaseStart?.(),
    advance: (ms: number) => (clock += ms),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('Logs Insights checks', () => {
  it.each([
    [0, { startTime: 0, endTime: 1 }, '1000', 'Select between 1 and 50 log groups to query.'],
    [51, { startTime: 0, endTime: 1 }, '1000', 'Select between 1 and 50 log groups to query.'],
    [1, { error: 'The range ends before it starts.' }, '1000', 'The range ends before it starts.'],
    [1, { startTime: 0, endTime: 1 }, '0', 'Choose a row limit between 1 and 10,000.'],
    [1, { startTime: 0, endTime: 1 }, '10001', 'Choose a row limit between 1 and 10,000.'],
    [1, { startTime: 0, endTime: 1 }, '2.5', 'Choose a row limit between 1 and 10,000.'],
    [50, { startTime: 0, endTime: 1 }, '10000', null],
  ])('%i groups, range %j, rows %s', (groups, range, rows, expected) => {
    expect(runCheck(groups, range, rows)).toBe(expected);
  });

  it('says why Run is not offered', () => {
    expect(runBlocker(0, 'fields @message')).toBe('Select log groups to query.');
    expect(runBlocker(51, 'fields @message')).toBe('Logs Insights queries at most 50 log groups.');
    expect(runBlocker(3, '   ')).toBe('Write a query first.');
    expect(runBlocker(3, 'fields @message')).toBeNull();
    expect(rowLimit(' 42 ')).toBe(42);
  });

  it('names the export, tones the status and words the statistics', () => {
    expect(exportBaseName(['/aws/lambda/orders-api', '/ecs/web'])).toBe('logs-insights--aws-lambda-orders-api');
    expect(exportBaseName([])).toBe('logs-insights-results');
    expect(['complete', 'running', 'scheduled', 'failed', 'timeout', 'cancelled', 'unknown'].map(statusTone)).toEqual(['success', 'info', 'info', 'danger', 'danger', 'neutral', 'neutral']);
    expect(statisticsLine({ ...answer('complete'), recordsMatched: 1234.4, recordsScanned: 0, bytesScanned: 0 })).toBe('1,234 matched · 0 records scanned · 0 B scanned');
    const full = { ...answer('complete'), rows: Array.from({ length: 10_000 }, () => ['x']) };
    expect(statisticsLine(full)).toMatch(/ · first 10,000 rows$/);
  });
});

describe('a Logs Insights run', () => {
  it('polls until the query completes, showing rows while it runs', async () => {
    const h = harness([answer('Scheduled'), answer('Running', [['a']]), answer('Complete', [['a'], ['b']])]);
    await h.runner.run(request);
    expect(h.calls).toEqual(['start', 'poll', 'poll', 'poll']);
    expect(h.states.some((s) => s.running && s.results?.rows.length === 1)).toBe(true);
    expect(h.last()).toMatchObject({ running: false, error: null, results: { status: 'complete', rows: [['a'], ['b']] } });
  });

  it.each([
    ['Failed', 'CloudWatch Logs Insights could not finish the query.'],
    ['Timeout', 'CloudWatch Logs Insights timed out. Narrow the range or the groups.'],
  ])('ends on %s with its sentence', async (status, sentence) => {
    const h = harness([answer(status)]);
    await h.runner.run(request);
    expect(h.last()).toMatchObject({ running: false, error: sentence });
  });

  it('retries a poll that fails once and finishes', async () => {
    const h = harness([new Error('Rate exceeded'), answer('Complete', [['a']])]);
    await h.runner.run(request);
    expect(h.calls).toEqual(['start', 'poll', 'poll']);
    expect(h.last()).toMatchObject({ running: false, error: null, results: { status: 'complete' } });
  });

  it('ends with the error and stops the query after three failed polls in a row', async () => {
    const h = harness([new Error('a'), new Error('b'), new Error('Service unavailable')]);
    await h.runner.run(request);
    await settle();
    expect(h.calls).toEqual(['start', 'poll', 'poll', 'poll', 'stop q-1']);
    expect(h.last()).toMatchObject({ running: false, error: 'Service unavailable' });
  });

  it('polls no more once stopped, and stops the query on the back end once', async () => {
    const h = harness([answer('Running', [['a']])]);
    h.hold();
    const done = h.runner.run(request);
    await settle();
    h.releaseWait();
    await settle();
    h.runner.stop('Query cancelled. CloudWatch stopped scanning.');
    h.releaseWait();
    await done;
    await settle();
    expect(h.calls).toEqual(['start', 'poll', 'stop q-1']);
    expect(h.last()).toMatchObject({ running: false, notice: 'Query cancelled. CloudWatch stopped scanning.', results: { rows: [['a']] } });
  });

  it('stops a query whose start answers after the run was stopped', async () => {
    const h = harness([], { startDelay: true });
    const done = h.runner.run(request);
    await settle();
    h.runner.stop('The profile or region changed, so the running query was stopped.');
    h.releaseStart();
    await done;
    await settle();
    expect(h.calls).toEqual(['start', 'stop q-1']);
    expect(h.last()).toMatchObject({ running: false, notice: 'The profile or region changed, so the running query was stopped.' });
  });

  it('stops a query still running after 15 minutes and keeps its rows', async () => {
    const h = harness([answer('Running', [['a']])]);
    h.hold();
    const done = h.runner.run(request);
    await settle();
    h.releaseWait();
    await settle();
    h.advance(15 * 60_000 + 1);
    h.releaseWait();
    await done;
    await settle();
    expect(h.calls).toEqual(['start', 'poll', 'stop q-1']);
    expect(h.last()).toMatchObject({
      running: false,
      notice: 'The query ran for 15 minutes, so Calderix stopped it. Narrow the range or the groups and run it again.',
      results: { rows: [['a']] },
    });
  });
});
