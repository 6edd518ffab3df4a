import { describe, expect, it } from 'vitest';
import { binTime, rangeSubtitle, tickFormatter } from './timeAxis';

const utc = { locale: 'en-GB', timeZone: 'UTC' };
const at = (iso: string) => Date.parse(iso);

describe('time axis', () => {
  it.each([
    ['an hour of minute bins', ['2026-03-04T10:00:00Z', '2026-03-04T11:00:00Z'], '2026-03-04T10:15:00Z', '10:15'],
    ['one point', ['2026-03-04T10:00:00Z'], '2026-03-04T10:00:00Z', '10:00'],
    ['no points', [], '2026-03-04T23:59:00Z', '23:59'],
    ['exactly a day', ['2026-03-04T10:00:00Z', '2026-03-05T10:00:00Z'], '2026-03-05T00:30:00Z', '00:30'],
    ['a day and a bin', ['2026-03-04T10:00:00Z', '2026-03-05T10:10:00Z'], '2026-03-05T00:30:00Z', '5 Mar, 00'],
    ['three days', ['2026-03-01T22:00:00Z', '2026-03-02T12:00:00Z', '2026-03-04T22:00:00Z'], '2026-03-02T13:00:00Z', '2 Mar, 13'],
    ['across a year', ['2025-12-30T00:00:00Z', '2026-01-02T00:00:00Z'], '2026-01-01T07:00:00Z', '1 Jan, 07'],
  ])('%s: a tick reads %j', (_, times, tick, text) => {
    expect(tickFormatter(times.map(at), utc)(at(tick))).toBe(text);
  });

  it('reads the local zone when none is given', () => {
    const t = at('2026-03-04T10:15:00Z');
    const local = new Date(t);
    const hh = String(local.getHours()).padStart(2, '0');
    const mm = String(local.getMinutes()).padStart(2, '0');
    expect(tickFormatter([t, t + 3_600_000], { locale: 'en-GB' })(t)).toBe(`${hh}:${mm}`);
  });

  it('dates the tooltip and the subtitle', () => {
    expect(binTime(at('2026-03-04T10:15:00Z'), utc)).toBe('4 Mar 2026, 10:15');
    expect(rangeSubtitle(at('2026-03-04T09:15:00Z') / 1000, at('2026-03-04T10:15:00Z') / 1000, utc)).toBe('4 Mar, 09:15 – 10:15');
  });
});
