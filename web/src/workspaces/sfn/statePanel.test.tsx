import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import { buildRun } from './runModel';
import type { HistoryEvent } from './sfnModel';
import { StatePanel } from './StatePanel';

afterEach(cleanup);

// Two states calling the same function a minute apart (history times in seconds): each one's logs
// are its own call's.
const charge = '{"FunctionName":"arn:aws:lambda:eu-west-1:123456789012:function:charge:$LATEST"}';
const task = (id: number, name: string, at: number): HistoryEvent[] => [
  { id, previousEventId: id - 1, type: 'TaskStateEntered', timestamp: at, stateEnteredEventDetails: { name } },
  { id: id + 1, previousEventId: id, type: 'TaskScheduled', timestamp: at + 1, taskScheduledEventDetails: { resourceType: 'lambda', resource: 'invoke', parameters: charge } },
  { id: id + 2, previousEventId: id + 1, type: 'TaskSucceeded', timestamp: at + 2, taskSucceededEventDetails: { resourceType: 'lambda', resource: 'invoke', output: '{}' } },
  { id: id + 3, previousEventId: id + 2, type: 'TaskStateExited', timestamp: at + 3, stateExitedEventDetails: { name, output: '{}' } },
];
const events: HistoryEvent[] = [
  { id: 1, type: 'ExecutionStarted', timestamp: 1_000_000, executionStartedEventDetails: {} },
  ...task(2, 'Charge', 1_000_000),
  ...task(6, 'Refund', 1_060_000),
];
const run = buildRun(events, true, 1_100_000);
const execution = { arn: 'arn:aws:states:eu-west-1:123456789012:execution:orders:e1', startedAt: 1_000_000, stoppedAt: 1_070_000 };

describe('state logs', () => {
  it('reads the next state\'s own call of the same function and shows none of the last one\'s lines meanwhile', async () => {
    const held = heldAnswers();
    const t = new RecordingTransport((cmd, args) => {
      if (cmd !== 'search_lambda_logs') return null;
      const answer = { events: [{ timestamp: args.startTime + 2000, message: `line from ${args.startTime}` }], nextToken: null };
      return args.startTime === 999_998_000 ? answer : held.hold('refund', answer);
    });
    useTransport(t);
    let choose: (name: string) => void = () => {};
    function Graph() {
      const [name, setName] = useState('Charge');
      choose = setName;
      return <StatePanel name={name} state={{ Type: 'Task' }} run={run} events={events} now={1_100_000} profile="p" region="eu-west-1"
        execution={execution} machine={{ logGroups: [], logLevel: 'OFF' }} onClose={() => {}} />;
    }
    const host = await render(<Graph />);
    const logsTab = [...host.querySelectorAll('[role="tab"]')].find((b) => b.textContent === 'Logs') as HTMLElement;
    await act(async () => logsTab.click());
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    const panel = () => host.querySelector('[role="tabpanel"]')?.textContent ?? '';
    expect(panel()).toContain('line from 999998000');

    await act(async () => choose('Refund'));
    const reads = t.calls.filter((c) => c.cmd === 'search_lambda_logs').map((c) => (c.args as { startTime: number }).startTime);
    expect(reads).toEqual([999_998_000, 1_059_998_000]);
    expect(panel()).not.toContain('line from 999998000');

    await held.release('refund');
    expect(panel()).toContain('line from 1059998000');
  });
});
