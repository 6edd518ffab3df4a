import type { Tone } from '../kit/tone';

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

export function serviceTone(s: ServiceLike): Tone {
  const running = s.runningCount ?? 0;
  const desired = s.desiredCount ?? 0;
  if (s.status !== 'ACTIVE') return 'muted';
  if (s.rolloutState === 'FAILED') return 'danger';
  if (running < desired) return running === 0 && desired > 0 ? 'danger' : 'warning';
  if (s.rolloutState === 'IN_PROGRESS') return 'info';
  return 'success';
}

export function statusInWords(status: string | null | undefined): string {
  if (!status) return '—';
  const text = status.toLowerCase().replace(/_/g, ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function serviceLabel(s: ServiceLike): string {
  if (s.status !== 'ACTIVE') return statusInWords(s.status);
  if (s.rolloutState === 'IN_PROGRESS') return 'Deploying';
  if (s.rolloutState === 'FAILED') return 'Rollout failed';
  if ((s.runningCount ?? 0) < (s.desiredCount ?? 0)) return 'Degraded';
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

type Time = number | string | Date | null | undefined;

function toMs(t: Time): number | null {
  if (t === null || t === undefined || t === '') return null;
  const ms = t instanceof Date ? t.getTime() : typeof t === 'number' ? t : Date.parse(t);
  return Number.isNaN(ms) ? null : ms;
}

export function formatDateTimeSeconds(t: Time): string {
  const ms = toMs(t);
  if (ms === null) return '—';
  return new Date(ms).toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
}

export function formatTimeOfDay(t: Time): string {
  const ms = toMs(t);
  if (ms === null) return '—';
  return new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23' });
}

export function relativeTime(t: Time, now: number = Date.now()): string {
  const ms = toMs(t);
  if (ms === null) return '—';
  const s = Math.round((now - ms) / 1000);
  if (s < 0) return 'just now';
  if (s < 60) return `${s}s ago`;
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.round(m / 60);
  if (h < 48) return `${h}h ago`;
  return `${Math.round(h / 24)}d ago`;
}

export function formatDuration(start: Time, end: Time): string {
  const a = toMs(start);
  const b = toMs(end);
  if (a === null || b === null || b < a) return '—';
  const s = Math.round((b - a) / 1000);
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
  if (s < 172_800) return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
  return `${Math.floor(s / 86_400)}d`;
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

export { errorText } from '../commands/errorText';
