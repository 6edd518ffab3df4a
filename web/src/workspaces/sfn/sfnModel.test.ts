import { describe, expect, it } from 'vitest';
import { choiceText, executionStats, formatDuration, formatPayload, parseCause, taskTarget } from './sfnModel';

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
