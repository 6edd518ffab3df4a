import { describe, expect, it } from 'vitest';
import { formatSize } from './format';
import { formatBytes, formatCount } from '../lib/numberFormat';
import { formatMetricNumber } from '../charts/metricNumber';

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
