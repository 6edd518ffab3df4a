import { afterEach, describe, expect, it } from 'vitest';
import {
  formatBytes,
  formatCount,
  formatDateTime,
  formatDateTimeSeconds,
  formatDuration,
  formatMetricNumber,
  formatMoment,
  formatShortDateTime,
  formatSize,
  formatTimeOfDay,
  getDisplayLocale,
  plural,
  readHostLocale,
  relativeTime,
  setDisplayLocale,
  type DateShape,
} from './format';

const NOW = Date.UTC(2026, 0, 31, 12);
const H = 3_600_000;

describe('number and size formats', () => {
  it.each<[number | null | undefined, string]>([
    [1536, '1.5 KB'],
    [1_048_576, '1 MB'],
    [0, '--'],
    [null, '--'],
    [512, '512 B'],
    [1024 ** 5 * 3, '3072 TB'],
  ])('formatSize(%s) = %s', (n, text) => expect(formatSize(n)).toBe(text));

  it.each<[number | null, string]>([
    [1536, '1.5 KB'],
    [0, '0 B'],
    [-5, '0 B'],
    [NaN, '0 B'],
    [512, '512 B'],
    [120 * 1024 * 1024, '120 MB'],
    [1024 ** 5 * 2.5, '2.5 PB'],
  ])('formatBytes(%s) = %s', (n, text) => expect(formatBytes(n)).toBe(text));

  it.each<[number, string]>([
    [12345, '12.3K'],
    [9999, '9,999'],
    [1.25, '1.3'],
  ])('formatCount(%s) = %s', (n, text) => expect(formatCount(n, 'en-US')).toBe(text));

  it.each<[number, string]>([
    [0.005, '5.0e-3'],
    [0, '0'],
    [12.345, '12.35'],
    [123.4, '123'],
    [250_000, '250K'],
  ])('formatMetricNumber(%s) = %s', (n, text) => expect(formatMetricNumber(n, 'en-US')).toBe(text));
});

describe('durations and relative times', () => {
  it.each<[number | undefined, number | undefined, string]>([
    [0, 59_400, '59s'],
    [0, 125_000, '2m 5s'],
    [0, 7_500_000, '2h 5m'],
    [0, 200_000_000, '2d'],
    [10, 5, '—'],
    [undefined, 5, '—'],
  ])('duration %s → %s', (a, b, text) => expect(formatDuration(a, b)).toBe(text));

  it.each<[number, string]>([
    [NOW + 1000, 'just now'],
    [NOW - 30_000, '30s ago'],
    [NOW - 5 * 60_000, '5m ago'],
    [NOW - 47 * H, '47h ago'],
    [NOW - 72 * H, '3d ago'],
    [NOW - 89 * 60_000, '1h ago'],
    [NOW - (376 * 24 + 14) * H, '376d ago'],
  ])('relative %s', (t, text) => expect(relativeTime(t, NOW)).toBe(text));

  // The age and the span of one start read the same whole units.
  it.each<[number]>([[(376 * 24 + 14) * H], [(47 * 60 + 40) * 60_000], [59 * 60_000 + 50_000], [5 * 60_000 + 31_000]])(
    'started %s ms ago reads as long as its uptime',
    (ago) => {
      const leading = (text: string) => text.split(' ')[0];
      expect(leading(relativeTime(NOW - ago, NOW))).toBe(leading(formatDuration(NOW - ago, NOW)));
    },
  );
});

describe('dates and times in the display locale', () => {
  const AT = Date.UTC(2026, 11, 28, 11, 52, 7);
  const EVENING = Date.UTC(2026, 11, 28, 18, 5, 9);
  const utc = { timeZone: 'UTC' };
  afterEach(() => setDisplayLocale(undefined));

  // Each locale keeps its own hour cycle: 12 hours in en-US, 24 in en-GB and de-DE.
  it.each<[string, DateShape, number, string]>([
    ['en-US', 'dateTime', AT, 'Dec 28, 2026, 11:52 AM'],
    ['en-GB', 'dateTime', AT, '28 Dec 2026, 11:52'],
    ['de-DE', 'dateTime', AT, '28. Dez. 2026, 11:52'],
    ['en-US', 'dateTimeSeconds', EVENING, 'Dec 28, 06:05:09 PM'],
    ['en-GB', 'dateTimeSeconds', EVENING, '28 Dec, 18:05:09'],
    ['de-DE', 'dateTimeSeconds', EVENING, '28. Dez., 18:05:09'],
    ['en-US', 'shortDateTime', EVENING, 'Dec 28, 06:05 PM'],
    ['en-GB', 'shortDateTime', EVENING, '28 Dec, 18:05'],
    ['en-US', 'timeOfDay', EVENING, '06:05:09 PM'],
    ['en-GB', 'timeOfDay', EVENING, '18:05:09'],
    ['de-DE', 'timeOfDay', EVENING, '18:05:09'],
    ['en-US', 'hourMinute', EVENING, '06:05 PM'],
    ['de-DE', 'hourMinute', EVENING, '18:05'],
    ['en-GB', 'monthDay', EVENING, '28 Dec'],
    ['en-US', 'date', EVENING, '12/28/2026'],
    ['de-DE', 'date', EVENING, '28.12.2026'],
    ['en-GB', 'numericDateTime', EVENING, '28/12/2026, 18:05:09'],
  ])('%s %s', (locale, shape, t, text) => {
    setDisplayLocale(locale);
    expect(formatMoment(t, shape, utc)).toBe(text);
  });

  it('formats every helper in the display locale, not the browser default', () => {
    setDisplayLocale('en-GB');
    expect([formatDateTime(EVENING, utc), formatDateTimeSeconds(EVENING, utc), formatShortDateTime(EVENING, utc), formatTimeOfDay(EVENING, utc)]).toEqual([
      '28 Dec 2026, 18:05',
      '28 Dec, 18:05:09',
      '28 Dec, 18:05',
      '18:05:09',
    ]);
    setDisplayLocale('en-US');
    expect(formatDateTime(EVENING, utc)).toBe('Dec 28, 2026, 06:05 PM');
  });

  it.each<[string, unknown, string]>([
    ['no value', null, '--'],
    ['an empty text', '', '--'],
    ['an unreadable text', 'not a date', '--'],
  ])('formatDateTime of %s is a dash', (_, t, text) => expect(formatDateTime(t as string)).toBe(text));

  it.each<[string, string | null, string | undefined]>([
    ['a language and region', 'en-GB', 'en-GB'],
    ['the browser default', '', undefined],
    ['no start value at all', null, undefined],
    ['a malformed tag', 'en_GB!', undefined],
  ])('reads %s from the host', (_, content, locale) => {
    const doc = new DOMParser().parseFromString(
      content === null ? '<head></head>' : `<head><meta name="calderix-locale" content="${content}"></head>`,
      'text/html',
    );
    expect(readHostLocale(doc)).toBe(locale);
    setDisplayLocale(readHostLocale(doc));
    expect(getDisplayLocale()).toBe(locale);
  });
});

describe('counts with their nouns', () => {
  it.each<[number, string, string | undefined, string | undefined, string]>([
    [0, 'item', undefined, undefined, '0 items'],
    [1, 'item', undefined, undefined, '1 item'],
    [2, 'item', undefined, undefined, '2 items'],
    [1, 'entry', 'entries', undefined, '1 entry'],
    [12_000, 'entry', 'entries', '12,000', '12,000 entries'],
    [1, 'key', 'keys', '1', '1 key'],
  ])('%d %s', (n, one, many, shown, text) => {
    expect(plural(n, one, many, shown)).toBe(text);
  });
});
