// The traffic chart's time texts: ticks read hour and minute, or month, day and hour once the
// points span more than a day; the tooltip reads the bin's local date and time. The locale and
// time zone default to the user's and are given only by tests.

const DAY_MS = 86_400_000;

export interface TimeTextOptions { locale?: string; timeZone?: string }

/** The tick formatter for points at these times (epoch milliseconds). */
export function tickFormatter(times: readonly number[], options: TimeTextOptions = {}): (t: number) => string {
  const span = times.length ? Math.max(...times) - Math.min(...times) : 0;
  const dated = span > DAY_MS;
  const format = new Intl.DateTimeFormat(
    options.locale,
    dated
      ? { month: 'short', day: 'numeric', hour: '2-digit', hourCycle: 'h23', timeZone: options.timeZone }
      : { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: options.timeZone },
  );
  return (t) => format.format(new Date(t));
}

/** A bin's local date and time, for the tooltip. */
export function binTime(t: number, options: TimeTextOptions = {}): string {
  return new Date(t).toLocaleString(options.locale, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: options.timeZone });
}

/** The chart's subtitle: "<month day hh:mm> – <hh:mm>" from the analysis's start and end (epoch seconds). */
export function rangeSubtitle(startSeconds: number, endSeconds: number, options: TimeTextOptions = {}): string {
  const start = new Date(startSeconds * 1000).toLocaleString(options.locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: options.timeZone });
  const end = new Date(endSeconds * 1000).toLocaleTimeString(options.locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: options.timeZone });
  return `${start} – ${end}`;
}
