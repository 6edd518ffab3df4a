// The EC2 workspace's logic without React: the list filter, state groups and tones, the
// instance actions, the status-check summary and the following of a state change.
import type { Tone } from '../../kit';
import { readJsonSetting, writeSetting } from '../../lib/storage';

export interface InstanceSummary {
  id: string;
  name: string | null;
  state: string;
  instanceType: string | null;
  privateIp: string | null;
  publicIp: string | null;
  availabilityZone: string | null;
  launchTime: number | null;
  [key: string]: unknown;
}

export interface InstanceList {
  region: string;
  instances: InstanceSummary[];
  truncated: boolean;
}

// Timer constants of the workspace; tests scale them down through window.__calderixTimers.ec2.
export const ec2Timers = { followIntervalMs: 4000, followLimitMs: 5 * 60 * 1000, copiedMs: 1500 };
const injected = (globalThis as { __calderixTimers?: { ec2?: Partial<typeof ec2Timers> } }).__calderixTimers?.ec2;
if (injected) Object.assign(ec2Timers, injected);

// ---- list filter ---------------------------------------------------------------------------

export type StateGroup = 'all' | 'running' | 'stopped' | 'other';
export interface ListFilter {
  state: StateGroup;
  hideTerminated: boolean;
}
export const FILTER_KEY = 'calderix.ec2.listFilter.v1';
export const DEFAULT_FILTER: ListFilter = { state: 'all', hideTerminated: true };

export function parseFilter(value: unknown): ListFilter | undefined {
  if (!value || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  const state = ['all', 'running', 'stopped', 'other'].includes(v.state as string) ? (v.state as StateGroup) : DEFAULT_FILTER.state;
  const hideTerminated = typeof v.hideTerminated === 'boolean' ? v.hideTerminated : DEFAULT_FILTER.hideTerminated;
  return { state, hideTerminated };
}

export function readFilter(): ListFilter {
  return readJsonSetting(FILTER_KEY, DEFAULT_FILTER, parseFilter);
}

export function writeFilter(filter: ListFilter): void {
  writeSetting(FILTER_KEY, JSON.stringify(filter));
}

export function stateGroup(state: string): Exclude<StateGroup, 'all'> {
  return state === 'running' || state === 'stopped' ? state : 'other';
}

export function groupCounts(instances: readonly InstanceSummary[], hideTerminated: boolean) {
  const shown = hideTerminated ? instances.filter((i) => i.state !== 'terminated') : instances;
  const counts = { all: shown.length, running: 0, stopped: 0, other: 0 };
  for (const i of shown) counts[stateGroup(i.state)] += 1;
  return counts;
}

export function matchesText(i: InstanceSummary, text: string): boolean {
  const q = text.trim().toLowerCase();
  if (!q) return true;
  return [i.name, i.id, i.privateIp, i.publicIp, i.instanceType, i.state, i.availabilityZone].some((v) => typeof v === 'string' && v.toLowerCase().includes(q));
}

export function filterInstances(instances: readonly InstanceSummary[], filter: ListFilter, text: string): InstanceSummary[] {
  return instances.filter(
    (i) => (!filter.hideTerminated || i.state !== 'terminated') && (filter.state === 'all' || stateGroup(i.state) === filter.state) && matchesText(i, text),
  );
}

// ---- words and tones -----------------------------------------------------------------------

export function instanceStateTone(state: string | null | undefined): Tone {
  switch (state) {
    case 'running':
      return 'success';
    case 'pending':
    case 'stopping':
    case 'shutting-down':
      return 'info';
    case 'stopped':
      return 'warning';
    default:
      return 'muted';
  }
}

export function checkTone(status: string | null | undefined): Tone {
  switch (status) {
    case 'ok':
    case 'passed':
      return 'success';
    case 'impaired':
    case 'failed':
      return 'danger';
    case 'initializing':
      return 'info';
    case 'insufficient-data':
      return 'warning';
    default:
      return 'muted';
  }
}

/** "shutting-down" -> "Shutting down". */
export function stateWord(state: string | null | undefined): string {
  if (!state) return '—';
  const spaced = state.replace(/-/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function displayName(i: { name?: string | null; id: string }): string {
  return i.name || i.id;
}

// ---- actions -------------------------------------------------------------------------------

export type Ec2Action = 'start' | 'stop' | 'hibernate' | 'reboot';
export interface ActionInfo {
  label: string;
  doing: string;
  needs: string;
  settles: string | null;
  tone: 'warning' | 'danger';
  effect: string;
  iam: string;
}

export const ACTIONS: Record<Ec2Action, ActionInfo> = {
  start: { label: 'Start', doing: 'Starting', needs: 'stopped', settles: 'running', tone: 'warning', effect: 'Billing for the instance resumes; an auto-assigned public IP changes.', iam: 'ec2:StartInstances' },
  stop: { label: 'Stop', doing: 'Stopping', needs: 'running', settles: 'stopped', tone: 'danger', effect: 'The operating system shuts down, instance-store data is lost and an auto-assigned public IP is released.', iam: 'ec2:StopInstances' },
  hibernate: { label: 'Hibernate', doing: 'Hibernating', needs: 'running', settles: 'stopped', tone: 'danger', effect: 'Memory is saved to the root volume and restored on the next start; instance-store data is lost and an auto-assigned public IP is released.', iam: 'ec2:StopInstances' },
  reboot: { label: 'Reboot', doing: 'Rebooting', needs: 'running', settles: null, tone: 'danger', effect: 'The operating system restarts; the instance keeps its IPs and volumes.', iam: 'ec2:RebootInstances' },
};

export const ACTION_ORDER: readonly Ec2Action[] = ['start', 'stop', 'hibernate', 'reboot'];

export function offeredActions(hibernationConfigured: boolean): Ec2Action[] {
  return ACTION_ORDER.filter((a) => a !== 'hibernate' || hibernationConfigured);
}

// ---- status checks summary -----------------------------------------------------------------

export interface StatusChecks {
  systemStatus: string | null;
  instanceStatus: string | null;
  ebsStatus: string | null;
  [key: string]: unknown;
}

export function checksSummary(status: StatusChecks | null | undefined): { passed: number; total: number; tone: Tone } | null {
  if (!status) return null;
  const values = [status.systemStatus, status.instanceStatus, status.ebsStatus].filter((s): s is string => !!s && s !== 'not-applicable');
  if (values.length === 0) return null;
  const passed = values.filter((s) => s === 'ok').length;
  let tone: Tone = 'warning';
  if (values.some((s) => s === 'impaired')) tone = 'danger';
  else if (passed === values.length) tone = 'success';
  else if (values.some((s) => s === 'initializing')) tone = 'info';
  return { passed, total: values.length, tone };
}

// ---- following a state change --------------------------------------------------------------

export const TRANSITIONAL = new Set(['pending', 'stopping', 'shutting-down']);

export type FollowVerdict = { kind: 'continue' } | { kind: 'settled' } | { kind: 'unexpected' } | { kind: 'timeout' };

/** What one read of the state means for a change that should settle at `settle`. */
export function followVerdict(state: string, settle: string, elapsedMs: number): FollowVerdict {
  if (state === settle) return { kind: 'settled' };
  if (!TRANSITIONAL.has(state)) return { kind: 'unexpected' };
  if (elapsedMs >= ec2Timers.followLimitMs) return { kind: 'timeout' };
  return { kind: 'continue' };
}

/** The path with a new state appended unless it repeats the last one. */
export function extendPath(path: readonly string[], state: string): string[] {
  return path[path.length - 1] === state ? [...path] : [...path, state];
}

export function elapsedSeconds(ms: number): number {
  return Math.max(1, Math.round(ms / 1000));
}

// ---- metrics -------------------------------------------------------------------------------

export const METRIC_RANGES = [
  { id: '1h', label: '1h', hours: 1 },
  { id: '3h', label: '3h', hours: 3 },
  { id: '12h', label: '12h', hours: 12 },
  { id: '1d', label: '1d', hours: 24 },
  { id: '3d', label: '3d', hours: 72 },
  { id: '7d', label: '7d', hours: 168 },
] as const;

export interface SeriesPoints {
  id: string;
  label: string;
  points: { t: number; v: number }[];
}

/** The series of a metric-data answer by query id, whichever of the usual shapes it has. */
export function metricSeries(answer: unknown): Map<string, SeriesPoints> {
  const out = new Map<string, SeriesPoints>();
  const root = answer as Record<string, unknown> | null;
  const list = Array.isArray(answer) ? answer : Array.isArray(root?.results) ? root?.results : Array.isArray(root?.series) ? root?.series : [];
  for (const raw of list as Record<string, unknown>[]) {
    if (!raw || typeof raw.id !== 'string') continue;
    let points: { t: number; v: number }[] = [];
    if (Array.isArray(raw.points)) {
      points = (raw.points as Record<string, unknown>[]).map((p) => ({ t: Number(p.t ?? p.timestamp), v: Number(p.v ?? p.value) }));
    } else if (Array.isArray(raw.timestamps) && Array.isArray(raw.values)) {
      const ts = raw.timestamps as unknown[];
      const vs = raw.values as unknown[];
      points = ts.map((t, i) => ({ t: Number(t), v: Number(vs[i]) }));
    }
    points = points.filter((p) => Number.isFinite(p.t) && Number.isFinite(p.v)).sort((a, b) => a.t - b.t);
    out.set(raw.id, { id: raw.id, label: typeof raw.label === 'string' ? raw.label : raw.id, points });
  }
  return out;
}
