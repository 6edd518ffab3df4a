import { describe, expect, it } from 'vitest';
import { buildRun, choiceText, executionStats, failStateInfo, formatDuration, formatPayload, parseCause, taskTarget, type HistoryEvent } from './sfnModel';

let id = 0;
const ev = (type: string, details: Record<string, unknown> = {}, previous = id): HistoryEvent => {
  id += 1;
  const key = type.endsWith('StateEntered') ? 'stateEnteredEventDetails' : type.endsWith('StateExited') ? 'stateExitedEventDetails' : `${type[0].toLowerCase()}${type.slice(1)}EventDetails`;
  return { id, previousEventId: previous, type, timestamp: 1700000000 + id, [key]: details };
};

describe('sfn texts', () => {
  it('writes choice rules and task targets', () => {
    expect(choiceText({ Variable: '$.n', NumericGreaterThanEquals: 10 })).toBe('$.n >= 10');
    expect(choiceText({ Variable: '$.a', StringEqualsPath: '$.b' })).toBe('$.a == $.b');
    expect(choiceText({ Variable: '$.s', StringEquals: 'x' })).toBe('$.s == "x"');
    expect(choiceText({ Not: { Variable: '$.p', IsPresent: true } })).toBe('Not $.p IsPresent true');
    expect(choiceText({ And: [{}, {}] })).toBe('And (2)');
    expect(choiceText({ Condition: '{% $x > 1 %}' })).toBe('$x > 1');
    expect(choiceText({ Next: 'x' })).toBe('Rule');
    expect(taskTarget({ Resource: 'arn:aws:states:::lambda:invoke', Parameters: { FunctionName: 'arn:aws:lambda:eu-west-1:1:function:charge:$LATEST' } })).toBe('λ charge');
    expect(taskTarget({ Resource: 'arn:aws:lambda:eu-west-1:1:function:ship' })).toBe('λ ship');
    expect(taskTarget({ Resource: 'arn:aws:states:::ecs:runTask.sync' })).toBe('ecs:runTask');
    expect(taskTarget({ Resource: 'arn:aws:states:eu-west-1:1:activity:approve' })).toBe('activity approve');
    expect(taskTarget({})).toBeNull();
  });

  it('formats durations and payloads', () => {
    const cases: [number | null, string][] = [[null, '—'], [999, '999ms'], [1234, '1.23s'], [59999, '60.0s'], [61000, '1m 01s'], [3600000, '1h 00m'], [49 * 3600000, '2d 1h']];
    for (const [ms, text] of cases) expect(formatDuration(ms)).toBe(text);
    expect([formatPayload(1023), formatPayload(1536), formatPayload(20 * 1024)]).toEqual(['1023 B', '1.5 KB', '20 KB']);
  });
});

describe('sfn run model', () => {
  it('measures a finished run whose history has no closing event to its stop, not to now', () => {
    id = 0;
    const events = [ev('ExecutionStarted', {}, 0), ev('TaskStateEntered', { name: 'Wait for it' })];
    const stoppedAt = Number(events[1].timestamp) * 1000 + 1250;
    const run = buildRun(events, false, stoppedAt + 970 * 86_400_000, stoppedAt);
    expect(run.states['Wait for it'].totalMs).toBe(1250);
    expect(run.visits[0].exitedAt).toBe(stoppedAt);
  });

  it('makes a caught Task and a failed Fail state', () => {
    id = 0;
    const events = [
      ev('ExecutionStarted', {}, 0),
      ev('TaskStateEntered', { name: 'Charge', input: '{}' }),
      ev('TaskScheduled', { resource: 'invoke' }),
      ev('TaskFailed', { error: 'Card.Declined', cause: 'no' }),
      ev('FailStateEntered', { name: 'Give up' }),
      ev('ExecutionFailed', { error: 'Card.Declined', cause: 'no' }),
    ];
    const run = buildRun(events, false);
    expect(run.states['Charge'].status).toBe('caught');
    expect(run.states['Give up'].status).toBe('failed');
    expect(run.failedState).toBe('Give up');
    expect(failStateInfo(run, (n) => (n === 'Give up' ? 'Fail' : 'Task'))).toEqual({ failState: 'Give up', caught: { name: 'Charge', error: 'Card.Declined' } });
  });

  it('shows a redriven run that succeeded by its new statuses', () => {
    id = 0;
    const events = [
      ev('ExecutionStarted', {}, 0),
      ev('TaskStateEntered', { name: 'Ship' }),
      ev('TaskScheduled', {}),
      ev('TaskFailed', { error: 'Boom' }),
      ev('ExecutionFailed', { error: 'Boom' }),
      ev('ExecutionRedriven', { redriveCount: 1 }),
      ev('TaskStateEntered', { name: 'Ship' }),
      ev('TaskScheduled', {}),
      ev('TaskSucceeded', {}),
      ev('TaskStateExited', { name: 'Ship', output: '{"ok":true}' }),
      ev('ExecutionSucceeded', {}),
    ];
    const run = buildRun(events, false);
    expect(run.failedState).toBeNull();
    expect(run.failure).toBeNull();
    expect(run.redrives).toEqual([{ id: 6, at: (1700000000 + 6) * 1000, count: 1 }]);
    expect(run.states['Ship'].status).toBe('succeeded');
    expect(run.states['Ship'].visits).toBe(2);
    expect(run.largestPayload).toEqual({ bytes: 11, state: 'Ship', field: 'output' });
  });

  it('numbers Map iterations and counts retries', () => {
    id = 0;
    const events = [ev('ExecutionStarted', {}, 0), ev('MapStateEntered', { name: 'Each' })];
    const map = id;
    for (const index of [0, 1]) {
      events.push(ev('MapIterationStarted', { index }, map));
      events.push(ev('TaskStateEntered', { name: 'Work' }));
      events.push(ev('TaskScheduled', {}));
      events.push(ev('TaskFailed', { error: 'Retry' }));
      events.push(ev('TaskScheduled', {}));
      events.push(ev('TaskSucceeded', {}));
      events.push(ev('TaskStateExited', { name: 'Work' }));
    }
    const run = buildRun(events, true);
    expect(run.visits.filter((v) => v.name === 'Work').map((v) => v.iteration)).toEqual([0, 1]);
    expect(run.states['Work'].retries).toBe(2);
    expect(run.states['Each'].status).toBe('running');
  });
});

describe('sfn statistics and causes', () => {
  it('summarises executions by nearest rank', () => {
    const s = executionStats([
      { status: 'SUCCEEDED', startedAt: 0, stoppedAt: 100 },
      { status: 'SUCCEEDED', startedAt: 0, stoppedAt: 300 },
      { status: 'FAILED', startedAt: 0, stoppedAt: 200 },
      { status: 'RUNNING', startedAt: 0, stoppedAt: null },
    ]);
    expect(s).toMatchObject({ total: 4, finished: 3, succeeded: 2, failed: 1, running: 1, p50: 200, p95: 300, max: 300, lastFailure: 200 });
    expect(s.successRate).toBeCloseTo(2 / 3);
    expect(parseCause('{"errorMessage":"bad","errorType":"E","stackTrace":["a","b"]}')).toEqual({ message: 'bad', type: 'E', trace: 'a\nb' });
    expect(parseCause('plain')).toEqual({ message: 'plain' });
  });
});

describe('sfn graph layout', () => {
  it('draws a retry loop in a lane to the right without pushing layers down', async () => {
    const { layoutGraph } = await import('./sfnModel');
    const layout = layoutGraph({ StartAt: 'A', States: { A: { Type: 'Task', Resource: 'x', Next: 'B' }, B: { Type: 'Choice', Choices: [{ Variable: '$.again', BooleanEquals: true, Next: 'A' }], Default: 'C' }, C: { Type: 'Succeed' } } });
    const loop = layout.edges.find((e) => e.from === 'B' && e.to === 'A');
    expect(loop?.loop).toBe(true);
    const y = (id: string) => layout.nodes.find((n) => n.id === id)?.y ?? -1;
    expect(y('A')).toBeLessThan(y('B'));
    expect(y('B')).toBeLessThan(y('C'));
    expect(Math.max(...(loop?.points ?? []).map((p) => p[0]))).toBeGreaterThan(Math.max(...layout.nodes.map((n) => n.x + n.w)));
    expect(layout.edges.find((e) => e.from === 'B' && e.to === 'A')?.label).toBe('$.again == true');
  });
});
