import { describe, expect, it } from 'vitest';
import { adoptedScope, besideSide, initialSplit, routeClick, splitReducer, type SplitAction, type SplitState } from './splitReducer';
import { activeScope, initialTabs, tabsReducer, type TabsAction } from './tabsReducer';

const A = { profile: 'a', region: 'eu-west-1' };
const B = { profile: 'b', region: '' };

const runTabs = (actions: TabsAction[]) => actions.reduce(tabsReducer, initialTabs());
const runSplit = (actions: SplitAction[], start: SplitState = initialSplit()) => actions.reduce(splitReducer, start);

describe('tab group', () => {
  it.each<[string, TabsAction[], number[], number]>([
    ['open appends and activates', [{ type: 'open', resourceId: 'x', scope: A, key: 1, nonce: 1 }], [0, 1], 1],
    [
      'same scope and resource reactivates',
      [
        { type: 'open', resourceId: 'x', scope: A, key: 1, nonce: 1 },
        { type: 'select', key: 0 },
        { type: 'open', resourceId: 'x', scope: A, key: 2, nonce: 2 },
      ],
      [0, 1],
      1,
    ],
    ['the main tab never closes', [{ type: 'close', key: 0 }], [0], 0],
    [
      'closing the active tab activates the one before',
      [
        { type: 'open', resourceId: 'x', scope: A, key: 1, nonce: 1 },
        { type: 'open', resourceId: 'y', scope: B, key: 2, nonce: 2 },
        { type: 'close', key: 2 },
      ],
      [0, 1],
      1,
    ],
    [
      'closing an inactive tab keeps the active one',
      [
        { type: 'open', resourceId: 'x', scope: A, key: 1, nonce: 1 },
        { type: 'open', resourceId: 'y', scope: B, key: 2, nonce: 2 },
        { type: 'close', key: 1 },
      ],
      [0, 2],
      2,
    ],
  ])('%s', (_name, actions, keys, active) => {
    const state = runTabs(actions);
    expect(state.tabs.map((t) => t.key)).toEqual(keys);
    expect(state.active).toBe(active);
  });

  it('the main tab has no scope and cannot be given one', () => {
    const state = runTabs([{ type: 'setScope', key: 0, scope: A }, { type: 'open', resourceId: 'x', scope: A, key: 1, nonce: 1 }, { type: 'setScope', key: 1, scope: B }]);
    expect(state.tabs[0].scope).toBeNull();
    expect(activeScope(state)).toEqual(B);
  });
});

describe('split host', () => {
  it.each<[string, SplitAction[], (string | null)[], number]>([
    ['open beside adds a right pane', [{ type: 'openBeside', side: 'right', id: 'q', scope: null, nonce: 1 }], [null, 'q'], 1],
    [
      'opening what a pane shows activates it',
      [
        { type: 'recordShown', key: 0, id: 'q' },
        { type: 'openBeside', side: 'right', id: 'q', scope: null, nonce: 1 },
      ],
      ['q'],
      0,
    ],
    [
      'a third open replaces the pane on that side',
      [
        { type: 'openBeside', side: 'right', id: 'q', scope: null, nonce: 1 },
        { type: 'openBeside', side: 'left', id: 'r', scope: A, nonce: 2 },
      ],
      ['a|eu-west-1|r', 'q'],
      0,
    ],
    [
      'dropping on the right what the left shows activates the left',
      [
        { type: 'recordShown', key: 0, id: 'q' },
        { type: 'openBeside', side: 'right', id: 'z', scope: null, nonce: 1 },
        { type: 'openBeside', side: 'right', id: 'q', scope: null, nonce: 2 },
      ],
      ['q', 'z'],
      0,
    ],
  ])('%s', (_name, actions, shown, active) => {
    const state = runSplit(actions);
    expect(state.panes.map((p) => p.shown)).toEqual(shown);
    expect(state.active).toBe(active);
  });

  it('closing the unscoped pane adopts the scoped pane and strips its route prefix', () => {
    const split = runSplit([{ type: 'openBeside', side: 'right', id: 'q', scope: A, nonce: 1 }]);
    expect(adoptedScope(split, 0)).toEqual(A);
    const closed = splitReducer(split, { type: 'closePane', key: 0 });
    expect(closed.panes).toEqual([{ key: 1, open: { id: 'q', nonce: 1 }, shown: 'q', scope: null }]);
  });

  it('routes clicks', () => {
    const split = runSplit([
      { type: 'recordShown', key: 0, id: 'a' },
      { type: 'openBeside', side: 'right', id: 'b', scope: null, nonce: 1 },
    ]);
    expect(routeClick(split, 1, 'a')).toEqual({ kind: 'activate', key: 0 });
    expect(routeClick(split, 0, 'c')).toEqual({ kind: 'openInActive', key: 1 });
    expect(routeClick(split, 1, 'c')).toEqual({ kind: 'proceed' });
    expect(besideSide(split, 1)).toBe('left');
    expect(besideSide(initialSplit(), 0)).toBe('right');
  });
});
