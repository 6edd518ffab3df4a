import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { SplitPane } from './SplitPane';

afterEach(cleanup);

// The pane without a measured size lays out at 1,200 pixels: the resource list docks at its
// default 286, and may grow until the main view keeps its 320 (less the handle's 6).
describe('a resize handle', () => {
  it.each([
    ['ArrowRight', '302'],
    ['ArrowLeft', '270'],
    ['Home', '180'],
    ['End', '874'],
  ])('carries its value and range, and %s moves it to %s', async (key, after) => {
    const host = await render(<SplitPane left={<div>list</div>}>main</SplitPane>);
    const handle = () => host.querySelector<HTMLElement>('[role="separator"]')!;
    expect(['aria-valuenow', 'aria-valuemin', 'aria-valuemax', 'aria-label'].map((a) => handle().getAttribute(a))).toEqual(['286', '180', '874', 'Resize resources']);
    await act(async () => {
      handle().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    });
    expect(handle().getAttribute('aria-valuenow')).toBe(after);
  });
});
