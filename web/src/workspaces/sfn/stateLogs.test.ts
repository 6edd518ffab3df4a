import { describe, expect, it } from 'vitest';
import { buildRun } from './runModel';
import type { HistoryEvent } from './sfnModel';
import { defaultSource, ecsStreams, executionFilterPattern, lambdaFunction, readWindow, stateLogSources, taskFamily } from './stateLogs';

const events: HistoryEvent[] = [
  { id: 1, type: 'ExecutionStarted', timestamp: 1000, executionStartedEventDetails: {} },
  { id: 2, previousEventId: 1, type: 'TaskStateEntered', timestamp: 1001, stateEnteredEventDetails: { name: 'Charge' } },
  { id: 3, previousEventId: 2, type: 'TaskScheduled', timestamp: 1002, taskScheduledEventDetails: { resourceType: 'lambda', resource: 'invoke', parameters: '{"FunctionName":"arn:aws:lambda:eu-west-1:123456789012:function:charge:$LATEST"}' } },
  { id: 4, previousEventId: 3, type: 'TaskSucceeded', timestamp: 1003, taskSucceededEventDetails: { resourceType: 'lambda', resource: 'invoke', output: '{}' } },
  { id: 5, previousEventId: 4, type: 'TaskStateExited', timestamp: 1004, stateExitedEventDetails: { name: 'Charge', output: '{}' } },
  { id: 6, previousEventId: 5, type: 'TaskStateEntered', timestamp: 1005, stateEnteredEventDetails: { name: 'Ship' } },
  { id: 7, previousEventId: 6, type: 'TaskScheduled', timestamp: 1006, taskScheduledEventDetails: { resourceType: 'ecs', resource: 'runTask.sync', parameters: '{"TaskDefinition":"arn:aws:ecs:eu-west-1:123456789012:task-definition/shipper:7"}' } },
  { id: 8, previousEventId: 7, type: 'TaskSubmitted', timestamp: 1007, taskSubmittedEventDetails: { resourceType: 'ecs', resource: 'runTask.sync', output: '{"Tasks":[{"TaskArn":"arn:aws:ecs:eu-west-1:123456789012:task/prod/abc123"}]}' } },
];

describe('state log sources', () => {
  const run = buildRun(events, true, 1_010_000);
  const machine = { logGroups: ['arn:aws:logs:eu-west-1:123456789012:log-group:/aws/states/orders:*'], logLevel: 'ALL' };

  it('finds the Lambda function, the ECS task and the machine log', () => {
    const charge = stateLogSources('Charge', events, run, machine);
    expect(charge.map((s) => s.label)).toEqual(['Lambda charge', 'State machine log (ALL)']);
    const ship = stateLogSources('Ship', events, run, machine);
    expect(ship[0]).toMatchObject({ kind: 'ecs', label: 'ECS shipper', taskIds: ['abc123'], open: true });
    expect(defaultSource(ship)?.kind).toBe('ecs');
    expect(stateLogSources('Charge', events, run, { logGroups: [], logLevel: 'OFF' }).map((s) => s.kind)).toEqual(['lambda']);
    expect(stateLogSources('Nothing', events, run, { logGroups: [], logLevel: 'OFF' })).toEqual([]);
  });

  it('reads a Lambda from 2 s before its entry to 5 s after its exit, the machine log with a minute after', () => {
    const [lambda, log] = stateLogSources('Charge', events, run, machine);
    expect(readWindow(lambda, { startedAt: 1_000_000, stoppedAt: null }, 2_000_000)).toEqual({ startTime: 999_000, endTime: 1_009_000 });
    expect(readWindow(log, { startedAt: 1_000_000, stoppedAt: 1_004_000 }, 2_000_000)).toEqual({ startTime: 999_000, endTime: 1_064_000 });
    expect(readWindow(log, { startedAt: 1_000_000, stoppedAt: null }, 1_030_000).endTime).toBe(1_030_000);
    expect(executionFilterPattern('arn:x')).toBe('{ $.execution_arn = "arn:x" }');
  });

  it('names functions, families and streams', () => {
    expect(lambdaFunction('charge')).toEqual({ name: 'charge', region: null });
    expect(lambdaFunction('123456789012:function:charge:prod')).toEqual({ name: 'charge', region: null });
    expect(taskFamily('shipper:7')).toBe('shipper');
    expect(ecsStreams([{ name: 'app', awslogs: { group: 'g', region: null, streamPrefix: 'ecs' } }, { name: 'side', awslogs: null }], ['t1'])).toEqual([{ group: 'g', region: null, stream: 'ecs/app/t1' }]);
    expect(ecsStreams([{ name: 'app', awslogs: { group: 'g', region: null, streamPrefix: null } }], ['t1'])).toBeNull();
  });
});
