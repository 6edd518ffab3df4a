import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { Tooltip } from './Tooltip';

afterEach(async () => {
  await cleanup();
  vi.useRealTimers();
});

const shown = () => document.querySelector('.tooltip') !== null;

describe('Tooltip', () => {
  it('opens for keyboard focus but not for focus handed back without the pointer over it', async () => {
    const host = await render(
      <>
        <Tooltip label="Network requests" delay={400}>
          <button type="button">open</button>
        </Tooltip>
        <input aria-label="elsewhere" />
      </>,
    );
    vi.useFakeTimers();
    const button = host.querySelector('button')!;
    const elsewhere = host.querySelector('input')!;
    // A menu that closes hands focus back to its trigger; the pointer is somewhere else.
    await act(async () => {
      elsewhere.focus();
      button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }));
      document.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse' }));
      elsewhere.focus();
      vi.advanceTimersByTime(1000);
    });
    // Whether focus counts as the keyboard's is the browser's call; the test makes it.
    let keyboard = false;
    Object.defineProperty(button, 'matches', { value: (q: string) => (q === ':focus-visible' ? keyboard : Element.prototype.matches.call(button, q)) });
    await act(async () => {
      button.focus();
      vi.advanceTimersByTime(1000);
    });
    expect(shown()).toBe(false);

    // Focus from the keyboard shows it.
    keyboard = true;
    await act(async () => {
      elsewhere.focus();
      vi.advanceTimersByTime(1000);
      button.focus();
      vi.advanceTimersByTime(1000);
    });
    expect(shown()).toBe(true);
  });
});
