import { describe, expect, it } from 'vitest';
import { buildRun, failStateInfo } from './runModel';
import type { HistoryEvent } from './sfnModel';

let id = 0;
const ev = (type: string, details: Record<string, unknown> = {}, previous = id): HistoryEvent => {
  id += 1;
  const key = type.endsWith('StateEntered') ? 'stateEnteredEventDetails' : type.endsWith('StateExited') ? 'stateExitedEventDetails' : `${type[0].toLowerCase()}${type.slice(1)}EventDetails`;
  return { id, previousEventId: previous, type, timestamp: 1700000000 + id, [key]: details };
};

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
