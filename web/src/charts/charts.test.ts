import { describe, expect, it } from 'vitest';
import { alarmStateTone, alarmStateWord, comparisonSymbol } from './alarmWords';
import { mergeSeries, seriesColors } from './MetricChart';

describe('metric chart and alarm words', () => {
  it('merges series by timestamp, sorted by time', () => {
    expect(mergeSeries([
      { id: 'a', label: 'A', points: [{ t: 2, v: 1 }, { t: 1, v: 0 }] },
      { id: 'b', label: 'B', points: [{ t: 2, v: 5 }, { t: 3, v: 6 }] },
    ])).toEqual([{ t: 1, s0: 0 }, { t: 2, s0: 1, s1: 5 }, { t: 3, s1: 6 }]);
  });

  it('takes given colours first and cycles the palette', () => {
    expect(seriesColors(4, ['red'], ['p0', 'p1', 'p2'])).toEqual(['red', 'p1', 'p2', 'p0']);
  });

  it.each<[string, string, string]>([
    ['OK', 'OK', 'success'],
    ['ALARM', 'In alarm', 'danger'],
    ['INSUFFICIENT_DATA', 'Insufficient data', 'warning'],
    ['OTHER', 'OTHER', 'neutral'],
  ])('state %s', (state, word, tone) => {
    expect(alarmStateWord(state)).toBe(word);
    expect(alarmStateTone(state)).toBe(tone);
  });

  it('symbols', () => {
    expect(comparisonSymbol('LessThanLowerOrGreaterThanUpperThreshold')).toBe('outside band');
  });
});
