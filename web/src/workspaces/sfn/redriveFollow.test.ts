import { describe, expect, it } from 'vitest';
import { followRedrive } from './redriveFollow';
import type { RunModel } from './runModel';

const run = (over: Partial<RunModel>): RunModel => ({
  start: 0, end: 10, visits: [], states: {}, failedState: null, failure: null, ownerOf: new Map(), largestPayload: null, redrives: [], ...over,
});
const visit = (redrive: number) => ({ id: 1, name: 'Charge', type: 'Task', enteredAt: 0, exitedAt: 1, input: null, output: null, attempts: [], status: 'failed' as const, redrive, from: null, iteration: null, error: null, cause: null, ledOn: false });

describe('following a redrive', () => {
  const pending = { before: 0, at: 1_000 };
  it.each([
    ['not reported yet', { status: 'FAILED', redriveCount: 0 }, run({}), true, 20_000, null, false],
    ['not reported after 30 s', { status: 'FAILED', redriveCount: 0 }, run({}), true, 31_000, 'The redrive was accepted, but the execution has not reported it yet. Refresh to check.', true],
    ['running', { status: 'RUNNING', redriveCount: 1 }, run({}), true, 2_000, 'Redrive #1 started. Following the execution…', false],
    ['succeeded', { status: 'SUCCEEDED', redriveCount: 1 }, run({}), true, 2_000, 'Redrive #1 succeeded.', true],
    ['failed again in a state', { status: 'FAILED', redriveCount: 1 }, run({ failedState: 'Charge', redrives: [{ id: 9, at: 5, count: 1 }], visits: [visit(1)] }), true, 2_000, 'Redrive #1 failed again in Charge.', true],
    ['failed at once', { status: 'FAILED', redriveCount: 1 }, run({ failedState: 'Fail', redrives: [{ id: 9, at: 5, count: 1 }], visits: [visit(0)] }), true, 2_000, 'Redrive #1 failed again in Fail immediately — no task was rerun.', true],
    ['failed, history cut', { status: 'FAILED', redriveCount: 1 }, run({ failedState: 'Fail', redrives: [{ id: 9, at: 5, count: 1 }], visits: [visit(0)] }), false, 2_000, 'Redrive #1 failed again in Fail.', true],
    ['timed out', { status: 'TIMED_OUT', redriveCount: 2 }, run({}), true, 2_000, 'Redrive #2 ended timed out.', true],
  ])('%s', (_name, execution, model, complete, now, text, done) => {
    const step = followRedrive(pending, execution, model, complete, now);
    expect(step.text).toBe(text);
    expect(step.done).toBe(done);
  });
});
