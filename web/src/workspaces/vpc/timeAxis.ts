// The traffic chart's time texts: ticks read hour and minute, or month, day and hour once the
// points span more than a day; the tooltip reads the bin's local date and time. The locale and
// time zone default to the display's and are given only by tests.

import { formatMoment } from '../../lib/format';

const DAY_MS = 86_400_000;

export interface TimeTextOptions { locale?: string; timeZone?: string }

/** The tick formatter for points at these times (epoch milliseconds). */
export function tickFormatter(times: readonly number[], options: TimeTextOptions = {}): (t: number) => string {
  const span = times.length ? Math.max(...times) - Math.min(...times) : 0;
  const shape = span > DAY_MS ? 'monthDayHour' : 'hourMinute';
  return (t) => formatMoment(t, shape, options);
}

/** A bin's local date and time, for the tooltip. */
export function binTime(t: number, options: TimeTextOptions = {}): string {
  return formatMoment(t, 'fullShortDateTime', options);
}

/** The chart's subtitle: "<month day hh:mm> – <hh:mm>" from the analysis's start and end (epoch seconds). */
export function rangeSubtitle(startSeconds: number, endSeconds: number, options: TimeTextOptions = {}): string {
  return `${formatMoment(startSeconds * 1000, 'shortDateTime', options)} – ${formatMoment(endSeconds * 1000, 'hourMinute', options)}`;
}
