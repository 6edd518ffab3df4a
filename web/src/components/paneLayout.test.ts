import { describe, expect, it } from 'vitest';
import { clampPanelWidth } from './ResizablePanel';
import { paneLayout } from './paneLayout';

describe('three-pane layout', () => {
  it.each<[number, boolean, boolean, boolean, boolean]>([
    [600, true, true, true, false],
    [692, true, true, true, true],
    [505, true, true, false, false],
    [506, false, true, false, true],
  ])('width %d (left %s, right %s) docks left %s, right %s', (width, left, right, leftDocked, rightDocked) => {
    expect(paneLayout({ width, left, right, leftWidth: 286, rightWidth: 286 })).toMatchObject({ leftDocked, rightDocked });
  });

  it('keeps docked widths within what the main view leaves', () => {
    expect(paneLayout({ width: 900, left: true, right: true, leftWidth: 500, rightWidth: 286 })).toMatchObject({ leftWidth: 900 - 286 - 320 - 12, rightWidth: 286 });
    expect(paneLayout({ width: 600, left: true, right: false, leftWidth: 50, rightWidth: 0 }).leftWidth).toBe(180);
  });

  it('with a main view floor of its own, the resource list gives way before the main view is squeezed', () => {
    // 1113 wide at zoom 1.15 leaves about 900 for the panes.
    expect(paneLayout({ width: 900, left: true, right: true, leftWidth: 286, rightWidth: 440, mainMin: 520 })).toEqual({ leftDocked: false, rightDocked: true, leftWidth: 286, rightWidth: 374 });
    // Room for the list at its narrowest: it stays, narrowed.
    expect(paneLayout({ width: 1200, left: true, right: true, leftWidth: 286, rightWidth: 440, mainMin: 520 })).toEqual({ leftDocked: true, rightDocked: true, leftWidth: 228, rightWidth: 440 });
    // Without a floor the default rule holds: both stay docked and the main view gets 320.
    expect(paneLayout({ width: 900, left: true, right: true, leftWidth: 286, rightWidth: 440 })).toMatchObject({ leftDocked: true, rightDocked: true });
  });

  it('keeps a side panel between 280 and the parent width minus 320', () => {
    expect(clampPanelWidth(100, 1000)).toBe(280);
    expect(clampPanelWidth(900, 1000)).toBe(680);
    expect(clampPanelWidth(500, 400)).toBe(280);
  });
});
