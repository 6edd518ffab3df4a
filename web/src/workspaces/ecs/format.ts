import type { Tone } from '../../kit/tone';

// ECS words and tones: task, service, rollout and event states, CPU units and memory.

export function taskStatusTone(status: string | null | undefined): Tone {
  switch (status) {
    case 'RUNNING':
      return 'success';
    case 'PROVISIONING':
    case 'PENDING':
    case 'ACTIVATING':
      return 'info';
    case 'DEACTIVATING':
    case 'STOPPING':
    case 'DEPROVISIONING':
      return 'warning';
    case 'STOPPED':
    case 'DELETED':
      return 'muted';
    default:
      return 'neutral';
  }
}

export function healthTone(health: string | null | undefined): Tone {
  return health === 'HEALTHY' ? 'success' : health === 'UNHEALTHY' ? 'danger' : 'muted';
}

export function rolloutTone(state: string | null | undefined): Tone {
  return state === 'COMPLETED' ? 'success' : state === 'FAILED' ? 'danger' : state === 'IN_PROGRESS' ? 'info' : 'muted';
}

export interface ServiceLike {
  status?: string | null;
  rolloutState?: string | null;
  runningCount?: number | null;
  desiredCount?: number | null;
}

/** Running and desired counts when both are known (an unknown count says nothing of the service's health). */
function knownCounts(s: ServiceLike): [number, number] | null {
  return s.runningCount == null || s.desiredCount == null ? null : [s.runningCount, s.desiredCount];
}

export function serviceTone(s: ServiceLike): Tone {
  const [running, desired] = knownCounts(s) ?? [0, 0];
  if (s.status !== 'ACTIVE') return 'muted';
  if (s.rolloutState === 'FAILED') return 'danger';
  if (running < desired) return running === 0 && desired > 0 ? 'danger' : 'warning';
  if (s.rolloutState === 'IN_PROGRESS') return 'info';
  return 'success';
}

/** "IN_PROGRESS" → "In progress"; a stop code "EssentialContainerExited" → "Essential container exited". */
export function statusInWords(status: string | null | undefined): string {
  if (!status) return '—';
  const text = status.replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase().replace(/_/g, ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function serviceLabel(s: ServiceLike): string {
  if (s.status !== 'ACTIVE') return statusInWords(s.status);
  if (s.rolloutState === 'IN_PROGRESS') return 'Deploying';
  if (s.rolloutState === 'FAILED') return 'Rollout failed';
  const counts = knownCounts(s);
  if (counts && counts[0] < counts[1]) return 'Degraded';
  return statusInWords(s.status);
}

const WARNING_EVENT =
  /unable to (place|consistently start)|unhealthy|health ?checks? fail|failed|insufficient|error|rolling back|rolled back|circuit breaker|throttl|is not authorized|cannot pull|CannotPull|ResourceInitializationError|OutOfMemory|exited/i;
const SUCCESS_EVENT = /reached a steady state|deployment (\S+ )?completed/i;

export function eventTone(message: string): Tone {
  if (WARNING_EVENT.test(message)) return 'warning';
  if (SUCCESS_EVENT.test(message)) return 'success';
  return 'neutral';
}

export function shortId(text: string): string {
  return text.length > 12 ? text.slice(0, 8) : text;
}

export function lastSegment(text: string | null | undefined): string {
  if (!text) return '';
  return text.slice(text.lastIndexOf('/') + 1);
}

export function lastSegmentOrDash(text: string | null | undefined): string {
  return lastSegment(text) || '—';
}

const twoDecimals = (n: number) => String(Number(n.toFixed(2)));

export function formatCpuUnits(units: unknown): string {
  if (units === null || units === undefined || units === '' || Number.isNaN(Number(units))) return '—';
  const n = Number(units);
  if (n === 0) return '0';
  return `${twoDecimals(n / 1024)} vCPU`;
}

export function formatMemory(mib: unknown): string {
  if (mib === null || mib === undefined || mib === '' || Number.isNaN(Number(mib))) return '—';
  const n = Number(mib);
  return n >= 1024 ? `${twoDecimals(n / 1024)} GB` : `${n} MiB`;
}
