import { describe, expect, it } from 'vitest';
import { eventTone, formatCpuUnits, formatMemory, serviceLabel, serviceTone, statusInWords } from './format';

describe('ECS words and tones', () => {
  it.each<[string | null, string]>([
    ['IN_PROGRESS', 'In progress'],
    ['RUNNING', 'Running'],
    ['EssentialContainerExited', 'Essential container exited'],
    ['TaskFailedToStart', 'Task failed to start'],
    ['SpotInterruption', 'Spot interruption'],
    ['ServiceSchedulerInitiated', 'Service scheduler initiated'],
    [null, '—'],
  ])('%s in words is %s', (status, words) => expect(statusInWords(status)).toBe(words));

  it.each<[unknown, string, string]>([
    [256, '0.25 vCPU', '256 MiB'],
    [0, '0', '0 MiB'],
    [3072, '3 vCPU', '3 GB'],
    [null, '—', '—'],
  ])('cpu and memory %s', (v, cpu, mem) => {
    expect(formatCpuUnits(v)).toBe(cpu);
    expect(formatMemory(v)).toBe(mem);
  });

  it.each<[object, string, string]>([
    [{ status: 'DRAINING' }, 'muted', 'Draining'],
    [{ status: 'ACTIVE', rolloutState: 'FAILED', runningCount: 2, desiredCount: 2 }, 'danger', 'Rollout failed'],
    [{ status: 'ACTIVE', runningCount: 0, desiredCount: 2 }, 'danger', 'Degraded'],
    [{ status: 'ACTIVE', runningCount: 1, desiredCount: 2 }, 'warning', 'Degraded'],
    [{ status: 'ACTIVE', rolloutState: 'IN_PROGRESS', runningCount: 2, desiredCount: 2 }, 'info', 'Deploying'],
    [{ status: 'ACTIVE', runningCount: 2, desiredCount: 2 }, 'success', 'Active'],
  ])('service %j', (s, tone, label) => {
    expect(serviceTone(s)).toBe(tone);
    expect(serviceLabel(s)).toBe(label);
  });

  it.each<[string, string]>([
    ['(service web) has reached a steady state.', 'success'],
    ['(service web) deployment ecs-svc/123 completed.', 'success'],
    ['(service web) is unable to place a task', 'warning'],
    ['(service web) has started 1 tasks', 'neutral'],
  ])('event tone %s', (m, tone) => expect(eventTone(m)).toBe(tone));
});
