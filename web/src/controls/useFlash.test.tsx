import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { useFlash } from './useFlash';

let flashOut: ((v: string) => void) | null = null;

function Probe() {
  const [value, flash] = useFlash<string>(1500);
  flashOut = flash;
  return <span data-testid="flash">{value ?? ''}</span>;
}

describe('useFlash', () => {
  afterEach(async () => {
    await cleanup();
    vi.useRealTimers();
  });

  it('a later flash keeps its full moment although an earlier one was still showing', async () => {
    const host = await render(<Probe />);
    vi.useFakeTimers();
    const shown = () => host.querySelector('[data-testid="flash"]')!.textContent;
    act(() => flashOut!('Copied name'));
    act(() => vi.advanceTimersByTime(1000));
    act(() => flashOut!('Copied ARN'));
    act(() => vi.advanceTimersByTime(1000)); // the first flash's moment is over; the second's is not
    expect(shown()).toBe('Copied ARN');
    act(() => vi.advanceTimersByTime(500));
    expect(shown()).toBe('');
  });

  it('leaves no timer behind after unmount', async () => {
    await render(<Probe />);
    vi.useFakeTimers();
    act(() => flashOut!('Copied name'));
    await cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });
});
