import { describe, expect, it } from 'vitest';
import { formatBytes, formatCount, formatDuration, formatMetricNumber, formatSize, relativeTime } from './format';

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
  ])('relative %s', (t, text) => expect(relativeTime(t, NOW)).toBe(text));
});
