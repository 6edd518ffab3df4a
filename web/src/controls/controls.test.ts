import { describe, expect, it } from 'vitest';
import { resolveTimeRange, timeRangeLabel, type TimeRange } from './timeRange';

const NOW = Date.UTC(2026, 0, 31, 12);
const H = 3_600_000;

describe('time range bounds', () => {
  it.each<[string, TimeRange, object]>([
    ['preset', { preset: '1h' }, { startTime: NOW - H, endTime: NOW }],
    ['unknown preset is 3 hours', { preset: 'nope' }, { startTime: NOW - 3 * H, endTime: NOW }],
    ['end 4 minutes ahead', { preset: 'custom', customStart: NOW - H, customEnd: NOW + 4 * 60_000 }, { startTime: NOW - H, endTime: NOW + 4 * 60_000 }],
    ['end 6 minutes ahead', { preset: 'custom', customStart: NOW - H, customEnd: NOW + 6 * 60_000 }, { error: 'The end time cannot be in the future.' }],
    ['exactly 30 days', { preset: 'custom', customStart: NOW - 720 * H, customEnd: NOW }, { startTime: NOW - 720 * H, endTime: NOW }],
    ['30 days and 1 ms', { preset: 'custom', customStart: NOW - 720 * H - 1, customEnd: NOW }, { error: 'Choose a range of 30 days or less.' }],
    ['missing end', { preset: 'custom', customStart: NOW }, { error: 'Choose a start and end time.' }],
    ['start after end', { preset: 'custom', customStart: NOW, customEnd: NOW - 1 }, { error: 'The start time must be before the end time.' }],
  ])('%s', (_name, range, expected) => expect(resolveTimeRange(range, NOW)).toEqual(expected));

  it('labels an unknown preset as the last 3 hours', () => expect(timeRangeLabel({ preset: 'x' })).toBe('Last 3 hours'));
});
