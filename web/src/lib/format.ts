// The pages' formats of sizes, numbers, dates and durations; every view formats through here.

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

function oneDecimal(value: number): string {
  const text = value.toFixed(1);
  return text.endsWith('.0') ? text.slice(0, -2) : text;
}

/** "--" for 0 or no value; else the size in the largest unit that keeps it at least 1 ("1.5 KB"). */
export function formatSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes)) return '--';
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${oneDecimal(value)} ${SIZE_UNITS[unit]}`;
}

// One locale for every date and time the pages show: the desktop's time format, handed over by
// the host in the document head ("" or absent: the browser's default). No hour cycle is forced;
// the locale says whether the clock has 12 or 24 hours.
let displayLocale: string | undefined;

/** The locale the host handed the page, or undefined for the browser's default. */
export function readHostLocale(doc: Pick<Document, 'querySelector'> = document): string | undefined {
  const tag = doc.querySelector('meta[name="calderix-locale"]')?.getAttribute('content') ?? '';
  if (!tag) return undefined;
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([tag]).length > 0 ? tag : undefined;
  } catch {
    return undefined;
  }
}

export function setDisplayLocale(locale: string | undefined): void {
  displayLocale = locale || undefined;
  formats.clear();
}

export function getDisplayLocale(): string | undefined {
  return displayLocale;
}

const SHAPES = {
  /** Short month, day, year, hour and minute. */
  dateTime: { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' },
  /** Short month, day, hour, minute and second. */
  dateTimeSeconds: { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit' },
  /** Short month, day, hour and minute. */
  shortDateTime: { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' },
  /** Year, short month, day, hour and minute. */
  fullShortDateTime: { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' },
  /** Short month, day and hour. */
  monthDayHour: { month: 'short', day: 'numeric', hour: '2-digit' },
  /** Short month and day. */
  monthDay: { month: 'short', day: 'numeric' },
  /** The numeric date. */
  date: { year: 'numeric', month: 'numeric', day: 'numeric' },
  /** The numeric date and the time of day with seconds. */
  numericDateTime: { year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: '2-digit', second: '2-digit' },
  /** Hour, minute and second. */
  timeOfDay: { hour: '2-digit', minute: '2-digit', second: '2-digit' },
  /** Hour and minute. */
  hourMinute: { hour: '2-digit', minute: '2-digit' },
} as const satisfies Record<string, Intl.DateTimeFormatOptions>;

export type DateShape = keyof typeof SHAPES;

export interface DateFormatOptions {
  /** An IANA zone; the local zone when absent. */
  timeZone?: string;
  /** Overrides the display locale (tests and previews). */
  locale?: string;
}

const formats = new Map<string, Intl.DateTimeFormat>();

function formatter(shape: DateShape, options: DateFormatOptions): Intl.DateTimeFormat {
  const locale = options.locale ?? displayLocale;
  const key = `${shape}|${locale ?? ''}|${options.timeZone ?? ''}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, { ...SHAPES[shape], timeZone: options.timeZone });
    formats.set(key, f);
  }
  return f;
}

/** A moment in one of the pages' shapes; `empty` for no value or an invalid one. */
export function formatMoment(t: Time, shape: DateShape, options: DateFormatOptions = {}, empty = '—'): string {
  const ms = toMs(t);
  if (ms === null) return empty;
  return formatter(shape, options).format(new Date(ms));
}

/** "--" for no value; else the local date with short month, day, year, hour and minute. */
export function formatDateTime(time: string | number | Date | null | undefined, options: DateFormatOptions = {}): string {
  return formatMoment(time, 'dateTime', options, '--');
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const;

/** "0 B" for anything not a positive finite number; whole numbers from 100 on and for bytes. */
export function formatBytes(n: number | null | undefined): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return '0 B';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = value >= 100 || unit === 0 ? String(Math.round(value)) : value.toFixed(1);
  return `${text} ${BYTE_UNITS[unit]}`;
}

/** The local number format, compact from 10,000 on, at most one decimal. */
export function formatCount(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale, {
    notation: Math.abs(n) >= 10_000 ? 'compact' : 'standard',
    maximumFractionDigits: 1,
  }).format(n);
}

export function formatInteger(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}

/**
 * A count with its noun, singular for exactly one: "1 item", "2 items". `shown` is the count as
 * the sentence writes it (the plain number unless given, e.g. grouped by `formatInteger`).
 */
export function plural(n: number, one: string, many = `${one}s`, shown: string = String(n)): string {
  return `${shown} ${n === 1 ? one : many}`;
}

/** Tiny values in exponential notation; compact from 100,000 on; no decimals from 100 on. */
export function formatMetricNumber(v: number, locale?: string): string {
  const abs = Math.abs(v);
  if (abs > 0 && abs < 0.01) return v.toExponential(1);
  return new Intl.NumberFormat(locale, {
    notation: abs >= 100_000 ? 'compact' : 'standard',
    maximumFractionDigits: abs >= 100 ? 0 : 2,
  }).format(v);
}

type Time = number | string | Date | null | undefined;

function toMs(t: Time): number | null {
  if (t === null || t === undefined || t === '') return null;
  const ms = t instanceof Date ? t.getTime() : typeof t === 'number' ? t : Date.parse(t);
  return Number.isNaN(ms) ? null : ms;
}

export function formatDateTimeSeconds(t: Time, options: DateFormatOptions = {}): string {
  return formatMoment(t, 'dateTimeSeconds', options);
}

/** Month, day, hour and minute: time ranges and chart points. */
export function formatShortDateTime(t: Time, options: DateFormatOptions = {}): string {
  return formatMoment(t, 'shortDateTime', options);
}

/** The time of day with seconds. */
export function formatTimeOfDay(t: Time, options: DateFormatOptions = {}): string {
  return formatMoment(t, 'timeOfDay', options);
}

export function relativeTime(t: Time, now: number = Date.now()): string {
  const ms = toMs(t);
  if (ms === null) return '—';
  const s = Math.round((now - ms) / 1000);
  if (s < 0) return 'just now';
  if (s < 60) return `${s}s ago`;
  // Whole units by floor, as `formatDuration` counts them: a task started 376.6 days ago reads
  // "376d ago" beside an uptime of "376d", never "377d ago".
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.floor(m / 60);
  if (h < 48) return `${h}h ago`;
  return `${Math.floor(h / 24)}d ago`;
}

/** A span of milliseconds: "850ms", "2.50s", "3m 05s", "2h 04m", "3d 4h"; a dash when unknown. */
export function formatElapsed(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '—';
  if (ms < 1000) return `${Math.round(ms)}ms`;
  if (ms < 60000) return `${(ms / 1000).toFixed(ms < 10000 ? 2 : 1)}s`;
  const s = Math.floor(ms / 1000);
  const two = (n: number) => String(n).padStart(2, '0');
  if (s < 3600) return `${Math.floor(s / 60)}m ${two(s % 60)}s`;
  if (s < 48 * 3600) return `${Math.floor(s / 3600)}h ${two(Math.floor((s % 3600) / 60))}m`;
  return `${Math.floor(s / 86400)}d ${Math.floor((s % 86400) / 3600)}h`;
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
