import { describe, expect, it } from 'vitest';
import { logGroupArn, taskRuns, taskSearchWindow } from './taskLogs';

const MIN = 60_000;
const DAY = 86_400_000;
const now = Date.UTC(2026, 0, 15, 10, 0, 0);

describe('task search window', () => {
  it.each<[string, { startedAt: number | null; createdAt: number | null; stoppedAt: number | null }, { startTime: number; endTime: number }]>([
    ['running: its start less a minute until now', { startedAt: now - 3_600_000, createdAt: now - 3_700_000, stoppedAt: null }, { startTime: now - 3_600_000 - MIN, endTime: now }],
    ['stopped: until a minute after it stopped', { startedAt: now - 7_200_000, createdAt: null, stoppedAt: now - 3_600_000 }, { startTime: now - 7_200_000 - MIN, endTime: now - 3_600_000 + MIN }],
    ['stopped seconds ago: never past now', { startedAt: now - 7_200_000, createdAt: null, stoppedAt: now - 10_000 }, { startTime: now - 7_200_000 - MIN, endTime: now }],
    ['not started: from its creation', { startedAt: null, createdAt: now - 600_000, stoppedAt: null }, { startTime: now - 600_000 - MIN, endTime: now }],
    ['no times: 24 hours before the end', { startedAt: null, createdAt: null, stoppedAt: null }, { startTime: now - DAY - MIN, endTime: now }],
    ['running 45 days: only the last 30 days', { startedAt: now - 45 * DAY, createdAt: null, stoppedAt: null }, { startTime: now - 30 * DAY + MIN, endTime: now }],
    ['exactly 30 days: the minute before is cut', { startedAt: now - 30 * DAY, createdAt: null, stoppedAt: null }, { startTime: now - 30 * DAY + MIN, endTime: now }],
  ])('%s', (_, task, want) => {
    expect(taskSearchWindow(task, now)).toEqual(want);
  });
});

describe('live tail of a task', () => {
  it.each<[string, string | null, string | null, number | null, boolean]>([
    ['running', 'RUNNING', 'RUNNING', null, true],
    ['provisioning', 'PROVISIONING', 'RUNNING', null, true],
    ['stopping by request', 'RUNNING', 'STOPPED', null, false],
    ['stopped', 'STOPPED', 'STOPPED', now, false],
    ['a stop time without the status yet', 'DEPROVISIONING', 'RUNNING', now, false],
  ])('%s', (_, lastStatus, desiredStatus, stoppedAt, want) => {
    expect(taskRuns({ lastStatus, desiredStatus, stoppedAt })).toBe(want);
  });

  it.each<[string, string, string | null]>([
    ['arn:aws:ecs:eu-west-1:123456789012:task/prod/abc', 'us-east-1', 'arn:aws:logs:us-east-1:123456789012:log-group:/ecs/api'],
    ['arn:aws-cn:ecs:cn-north-1:123456789012:task/prod/abc', 'cn-north-1', 'arn:aws-cn:logs:cn-north-1:123456789012:log-group:/ecs/api'],
    ['not-an-arn', 'eu-west-1', null],
  ])('the group ARN from %s', (taskArn, logRegion, want) => {
    expect(logGroupArn(taskArn, logRegion, '/ecs/api')).toBe(want);
  });
});
