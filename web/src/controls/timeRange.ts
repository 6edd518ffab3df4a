import { formatShortDateTime } from '../lib/format';

export interface TimeRange {
  preset: string;
  customStart?: number;
  customEnd?: number;
}

export interface Preset {
  key: string;
  label: string;
  hours: number;
}

export const TIME_PRESETS: readonly Preset[] = [
  { key: '15m', label: 'Last 15 minutes', hours: 0.25 },
  { key: '1h', label: 'Last hour', hours: 1 },
  { key: '3h', label: 'Last 3 hours', hours: 3 },
  { key: '12h', label: 'Last 12 hours', hours: 12 },
  { key: '24h', label: 'Last 24 hours', hours: 24 },
  { key: '7d', label: 'Last 7 days', hours: 168 },
];

export const DEFAULT_TIME_RANGE: TimeRange = { preset: '3h' };
export const MAX_CUSTOM_HOURS = 720;
const HOUR = 3_600_000;

export const timeRangeMessages = {
  missing: 'Choose a start and end time.',
  order: 'The start time must be before the end time.',
  future: 'The end time cannot be in the future.',
  tooLong: 'Choose a range of 30 days or less.',
  customEntry: 'Custom range (up to 30 days)…',
  label: 'Time range',
  from: 'From',
  to: 'To',
  apply: 'Apply',
} as const;

export type ResolvedRange = { startTime: number; endTime: number } | { error: string };

function preset(key: string): Preset {
  return TIME_PRESETS.find((p) => p.key === key) ?? TIME_PRESETS[2];
}

export function resolveTimeRange(range: TimeRange, now: number): ResolvedRange {
  if (range.preset !== 'custom') return { startTime: now - preset(range.preset).hours * HOUR, endTime: now };
  const { customStart: start, customEnd: end } = range;
  if (typeof start !== 'number' || typeof end !== 'number' || Number.isNaN(start) || Number.isNaN(end)) {
    return { error: timeRangeMessages.missing };
  }
  if (start >= end) return { error: timeRangeMessages.order };
  if (end > now + 5 * 60_000) return { error: timeRangeMessages.future };
  if (end - start > MAX_CUSTOM_HOURS * HOUR) return { error: timeRangeMessages.tooLong };
  return { startTime: start, endTime: end };
}

export function timeRangeLabel(range: TimeRange): string {
  if (range.preset !== 'custom') return preset(range.preset).label;
  const start = typeof range.customStart === 'number' ? formatShortDateTime(range.customStart) : '—';
  const end = typeof range.customEnd === 'number' ? formatShortDateTime(range.customEnd) : '—';
  return `${start} – ${end}`;
}
