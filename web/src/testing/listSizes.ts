import { act } from 'react';
import { vi } from 'vitest';
import { sizeBoxes } from './boxSizes';

// Sizes for the virtual lists of a page under test, which happy-dom does not lay out: every list's
// box is `view` pixels high and each of its rows `row`, so a list draws the rows of one view.

/** Gives every virtual list a view of `view` pixels and rows of `row`; the answer undoes it. */
export function sizeLists(view: number, row: number): () => void {
  const height = (el: HTMLElement) => (el.classList.contains('virtual-list') ? view : el.hasAttribute('data-index') ? row : 0);
  const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const h = height(this);
    return { width: 800, height: h, x: 0, y: 0, top: 0, left: 0, right: 800, bottom: h, toJSON: () => ({}) } as DOMRect;
  });
  const unsize = sizeBoxes({ offsetHeight: height, clientHeight: height, offsetWidth: () => 800 });
  return () => {
    unsize();
    rect.mockRestore();
  };
}

/** Waits out `count` animation frames: a list scrolls to its cursor over its next frames. */
export async function nextFrames(count = 3): Promise<void> {
  for (let i = 0; i < count; i++) await act(async () => new Promise<void>((r) => requestAnimationFrame(() => r())));
}

/** Presses `key` on the focused element, then lets the list scroll to the cursor over its next frames. */
export async function pressKey(key: string): Promise<void> {
  await act(async () => {
    document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
  await nextFrames();
}
