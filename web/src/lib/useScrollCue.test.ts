import { describe, expect, it } from 'vitest';
import { scrollCue } from './useScrollCue';

describe('scrollCue', () => {
  it.each<[string, number, number, number, { left: boolean; right: boolean }]>([
    ['fits', 0, 600, 600, { left: false, right: false }],
    ['wider, at the start', 0, 600, 999, { left: false, right: true }],
    ['in the middle', 200, 600, 999, { left: true, right: true }],
    ['at the end', 399, 600, 999, { left: true, right: false }],
    // a zoomed page leaves fractions: half a pixel short of the end is the end
    ['at the end at a zoom', 398.5, 600, 999, { left: true, right: false }],
    ['a pixel in', 0.6, 600, 999, { left: false, right: true }],
  ])('%s', (_, scrollLeft, clientWidth, scrollWidth, cue) => expect(scrollCue(scrollLeft, clientWidth, scrollWidth)).toEqual(cue));
});
