import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function rejection(reason: unknown): Event {
  const event = new Event('unhandledrejection', { cancelable: true });
  Object.assign(event, { reason });
  return event;
}

describe('ErrorBoundary', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it.each<[string, unknown, boolean]>([
    ['Canceled is ignored', Object.assign(new Error('Canceled'), { name: 'Canceled' }), false],
    ['an error shows the screen', new Error('boom'), true],
    ['a text reason shows the screen', 'went wrong', true],
  ])('%s', async (_name, reason, shown) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => root.render(<ErrorBoundary><p>page</p></ErrorBoundary>));
    const event = rejection(reason);
    await act(async () => {
      window.dispatchEvent(event);
    });
    expect(host.textContent?.includes('Application Error')).toBe(shown);
    expect(host.textContent?.includes('page')).toBe(!shown);
    if (!shown) expect(event.defaultPrevented).toBe(true);
    await act(async () => root.unmount());
  });
});
