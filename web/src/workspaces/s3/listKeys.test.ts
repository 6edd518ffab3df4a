import { describe, expect, it } from 'vitest';
import { listKeyStep, type ListKey } from './listKeys';

const keys = ['a/', 'b', 'c', 'd', 'e', 'f'];
const key = (k: string, mods: Partial<ListKey> = {}): ListKey => ({ key: k, shift: false, alt: false, mod: false, ...mods });
const at = (cursor: number, selected: string[] = [], anchor: string | null = null) => ({ cursor, anchor, selected: new Set(selected) });
const sel = (step: ReturnType<typeof listKeyStep>) => (step && step.kind === 'move' ? { cursor: step.cursor, anchor: step.anchor, selection: step.selection && [...step.selection].sort() } : step);

describe('the object list keys', () => {
  it('move the cursor and the selection, stretch it with Shift, and toggle with Space', () => {
    // [key, where the cursor and selection are, expected cursor, anchor and selection (null: unchanged)]
    const cases: [ListKey, ReturnType<typeof at>, ReturnType<typeof sel>][] = [
      [key('ArrowDown'), at(0), { cursor: 1, anchor: 'b', selection: ['b'] }],
      [key('ArrowUp'), at(0), { cursor: 0, anchor: 'a/', selection: ['a/'] }],
      [key('End'), at(1), { cursor: 5, anchor: 'f', selection: ['f'] }],
      [key('Home'), at(4), { cursor: 0, anchor: 'a/', selection: ['a/'] }],
      [key('PageDown'), at(0), { cursor: 3, anchor: 'd', selection: ['d'] }],
      [key('PageDown'), at(4), { cursor: 5, anchor: 'f', selection: ['f'] }],
      [key('PageUp'), at(4), { cursor: 1, anchor: 'b', selection: ['b'] }],
      // Shift stretches from the anchor, both ways; a lost anchor means the cursor's row.
      [key('ArrowDown', { shift: true }), at(1, ['b'], 'b'), { cursor: 2, anchor: 'b', selection: ['b', 'c'] }],
      [key('End', { shift: true }), at(2, ['b', 'c'], 'b'), { cursor: 5, anchor: 'b', selection: ['b', 'c', 'd', 'e', 'f'] }],
      [key('ArrowUp', { shift: true }), at(1, ['b'], 'b'), { cursor: 0, anchor: 'b', selection: ['a/', 'b'] }],
      [key('ArrowDown', { shift: true }), at(3, [], 'gone'), { cursor: 4, anchor: 'd', selection: ['d', 'e'] }],
      // Control moves the cursor alone; Space checks and unchecks its row.
      [key('ArrowDown', { mod: true }), at(1, ['b'], 'b'), { cursor: 2, anchor: 'b', selection: null }],
      [key(' '), at(2, ['b']), { cursor: 2, anchor: 'c', selection: ['b', 'c'] }],
      [key(' '), at(2, ['b', 'c']), { cursor: 2, anchor: 'c', selection: ['b'] }],
      // The rest of the list's keys.
      [key('Enter'), at(3), { kind: 'open' } as never],
      [key('Backspace'), at(3), { kind: 'parent' } as never],
      [key('ArrowUp', { alt: true }), at(3), { kind: 'parent' } as never],
      // The workspace's own keys pass.
      [key('Delete'), at(3), null],
      [key('F2'), at(3), null],
      [key('a', { mod: true }), at(3), null],
      [key('ArrowDown', { alt: true }), at(3), null],
      [key('Backspace', { mod: true }), at(3), null],
    ];
    for (const [k, where, expected] of cases) expect([k, where.cursor, sel(listKeyStep(k, keys, where, 3))]).toEqual([k, where.cursor, expected]);
  });

  it('does nothing in an empty list', () => {
    expect(listKeyStep(key('ArrowDown'), [], at(0), 3)).toBeNull();
    expect(listKeyStep(key('Enter'), [], at(0), 3)).toBeNull();
  });
});
