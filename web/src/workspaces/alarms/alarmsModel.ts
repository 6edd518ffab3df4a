import { isMuted, isPicked, type AlarmRef, type AlarmWatchSettings, type AlarmWatchStatus } from '../../background/alarmWatch';
import { formatMoment, formatShortDateTime } from '../../lib/format';
import type { WidgetPin } from '../../background/widgetPins';
import { comparisonSymbol, COMPARISON_SYMBOLS } from '../../charts/alarmWords';

// The Alarms workspace's pure logic: the alarm record, the one-line condition, "since" texts,
// the list's order and filters, the firing banner and what the notification toggle offers.

export interface MetricDimension {
  name: string;
  value: string;
}

export interface AlarmSummary {
  name: string;
  arn?: string | null;
  composite: boolean;
  state: string;
  reason: string;
  updatedMs?: number | null;
  description?: string | null;
  actionsEnabled: boolean;
  alarmActions: string[];
  namespace?: string | null;
  metricName?: string | null;
  dimensions: MetricDimension[];
  statistic?: string | null;
  period?: number | null;
  evaluationPeriods?: number | null;
  datapointsToAlarm?: number | null;
  threshold?: number | null;
  comparison?: string | null;
  unit?: string | null;
  metricMath: boolean;
  rule?: string | null;
}

export interface AlarmList {
  region: string;
  alarms: AlarmSummary[];
  /** The region holds more alarms than the list read. */
  truncated: boolean;
}

export interface AlarmHistoryEntry {
  timestampMs?: number | null;
  summary: string;
}

export type StateFilter = 'all' | 'ALARM' | 'INSUFFICIENT_DATA' | 'OK';

const STATE_ORDER: Record<string, number> = { ALARM: 0, INSUFFICIENT_DATA: 1, OK: 2 };

/** A period as "2 h", "5 min" or "90 s"; empty when missing. */
export function periodText(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds)) return '';
  if (seconds > 0 && seconds % 3600 === 0) return `${seconds / 3600} h`;
  if (seconds > 0 && seconds % 60 === 0) return `${seconds / 60} min`;
  return `${seconds} s`;
}

function thresholdText(t: number | null | undefined): string {
  return t == null ? '' : String(t);
}

export function conditionText(a: AlarmSummary): string {
  if (a.composite) return 'Composite rule';
  const symbol = a.comparison ? (COMPARISON_SYMBOLS[a.comparison] ?? '') : '';
  if (a.metricMath) return `Metric math ${symbol} ${thresholdText(a.threshold)}`.replace(/\s+/g, ' ').trim();
  const evaluation = a.evaluationPeriods ?? 1;
  const points = a.datapointsToAlarm != null && a.datapointsToAlarm !== evaluation ? `${a.datapointsToAlarm} of ${evaluation}` : `${evaluation}`;
  const op = a.comparison ? comparisonSymbol(a.comparison) : '';
  return `${a.statistic ?? ''} ${a.metricName ?? ''} ${op} ${thresholdText(a.threshold)} for ${points} × ${periodText(a.period)}`.replace(/\s+/g, ' ').trim();
}

/** "just now", "<n> min ago", "<n> h ago", else the local date; "—" without a time. */
export function sinceText(updatedMs: number | null | undefined, now: number): string {
  if (updatedMs == null) return '—';
  const minutes = Math.round((now - updatedMs) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  if (minutes < 2880) return `${Math.round(minutes / 60)} h ago`;
  return formatMoment(updatedMs, 'date');
}

// One collator for every comparison: the same order as localeCompare, without building one per call.
const byName = new Intl.Collator();

export function filterAlarms(alarms: readonly AlarmSummary[], state: StateFilter, text: string): AlarmSummary[] {
  const needle = text.trim().toLowerCase();
  return alarms
    .filter((a) => (state === 'all' || a.state === state) && (!needle || a.name.toLowerCase().includes(needle)))
    .sort((a, b) => (STATE_ORDER[a.state] ?? 3) - (STATE_ORDER[b.state] ?? 3) || byName.compare(a.name, b.name));
}

export function stateCounts(alarms: readonly AlarmSummary[]): Record<StateFilter, number> {
  const counts: Record<StateFilter, number> = { all: alarms.length, ALARM: 0, INSUFFICIENT_DATA: 0, OK: 0 };
  for (const a of alarms) if (a.state in STATE_ORDER) counts[a.state as StateFilter] += 1;
  return counts;
}

/** Whether the alarm has one metric the page can chart. */
export function chartable(a: AlarmSummary): boolean {
  return !a.composite && !a.metricMath && !!a.namespace && !!a.metricName;
}

export function metricQuery(a: AlarmSummary) {
  return {
    id: 'm0',
    namespace: a.namespace,
    metricName: a.metricName,
    dimensions: a.dimensions,
    stat: a.statistic || 'Average',
    ...(a.period ? { period: a.period } : {}),
    label: a.metricName,
  };
}

/** The last part of each action ARN ("ops" of "arn:aws:sns:…:ops"). */
export function actionNames(arns: readonly string[]): string {
  return arns.map((a) => a.split(':').pop() ?? a).join(', ');
}

export interface FiringRow extends AlarmRef {
  reason: string;
  updatedMs: number | null;
}

export interface FiringBanner {
  rows: FiringRow[];
  lastChecked: number | null;
  /** Whether at least one target was read to the end: only then can the banner say nothing fires. */
  anyChecked: boolean;
  failedText: string | null;
  failedTooltip: string;
}

export function firingBanner(statuses: readonly AlarmWatchStatus[], settings: AlarmWatchSettings): FiringBanner {
  const rows: FiringRow[] = [];
  for (const s of statuses) {
    for (const a of s.alarms) {
      const ref = { profile: s.profile, region: s.region, name: a.name };
      if (!isMuted(settings, ref)) rows.push({ ...ref, reason: a.reason, updatedMs: a.updatedMs });
    }
  }
  const checked = statuses.map((s) => s.checkedMs).filter((t) => t > 0);
  const failed = statuses.filter((s) => s.error);
  const names = [...new Set(failed.map((s) => s.profile))];
  const shown = names.slice(0, 2).join(', ') + (names.length > 2 ? '…' : '');
  const failedText = failed.length === 0 ? null : `${failed.length} ${failed.length === 1 ? 'profile' : 'profiles'} could not be checked (${shown})`;
  const anyChecked = statuses.some((s) => !s.error && s.checkedMs > 0);
  return { rows, lastChecked: checked.length ? Math.max(...checked) : null, anyChecked, failedText, failedTooltip: failed.map((s) => `${s.profile}: ${s.error}`).join('\n') };
}

export type NotifyToggle =
  | { kind: 'mute'; muted: boolean }
  | { kind: 'unwatched' }
  | { kind: 'pick'; picked: boolean };

export function notifyToggle(settings: AlarmWatchSettings, ref: AlarmRef): NotifyToggle {
  if (settings.enabled && settings.mode === 'all') {
    const watched = settings.profiles === 'all' || settings.profiles.includes(ref.profile);
    return watched ? { kind: 'mute', muted: isMuted(settings, ref) } : { kind: 'unwatched' };
  }
  return { kind: 'pick', picked: settings.enabled && isPicked(settings, ref) };
}

export function alarmPinOf(pins: readonly WidgetPin[], ref: AlarmRef): WidgetPin | undefined {
  return pins.find((p) => p.kind === 'alarm' && p.profile === ref.profile && p.region === ref.region && p.alarmName === ref.name);
}

/** History times: month, day, hour and minute. */
export function historyTime(ms: number | null | undefined): string {
  return formatShortDateTime(ms);
}
