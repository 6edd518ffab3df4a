import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { railButtonName } from './ServiceRail';
import { ToastProvider, useToast, useToastHistory, type Toast } from './Toasts';

afterEach(async () => {
  await cleanup();
  vi.useRealTimers();
});

let show: (t: Toast) => void = () => {};

function Raise() {
  show = useToast();
  const history = useToastHistory();
  return <ol data-history>{history.map((t) => <li key={t.id}>{`${t.type}: ${t.message}`}</li>)}</ol>;
}

const polite = () => document.querySelector('[role="status"][aria-live="polite"]')!;
const assertive = () => document.querySelector('[role="alert"][aria-live="assertive"]')!;
const history = () => Array.from(document.querySelectorAll('[data-history] li'), (li) => li.textContent);

async function mount(ms = 3000) {
  await render(<ToastProvider ms={ms}><Raise /></ToastProvider>);
  vi.useFakeTimers();
}

describe('toasts', () => {
  it('puts each text into a live region that was in the page, empty, before it', async () => {
    await mount();
    expect([polite().textContent, assertive().textContent]).toEqual(['', '']);
    const regions = [polite(), assertive()];
    await act(async () => show({ type: 'success', message: 'Copied' }));
    expect(polite().textContent).toBe('Copied');
    await act(async () => show({ type: 'error', message: 'Could not delete' }));
    // The same two regions, a new text in the assertive one; one toast at a time.
    expect([polite(), assertive()]).toEqual(regions);
    expect([polite().textContent, assertive().textContent]).toEqual(['', 'Could not delete']);
  });

  it.each([
    ['a success leaves on its own', 'success', 3000, ''],
    ['an error stays until dismissed', 'error', 60_000, 'Could not read AWS profiles'],
  ] as const)('%s', async (_, type, wait, left) => {
    await mount();
    await act(async () => show({ type, message: 'Could not read AWS profiles' }));
    await act(async () => vi.advanceTimersByTime(wait));
    expect(document.querySelector('.toasts')!.textContent).toBe(left);
    if (type !== 'error') return;
    await act(async () => document.querySelector<HTMLButtonElement>('.toast button[aria-label="Dismiss"]')!.click());
    expect(assertive().textContent).toBe('');
  });

  it('waits while the pointer or the focus is on it, then takes its whole time again', async () => {
    await mount(1000);
    await act(async () => show({ type: 'success', message: 'Saved' }));
    const toast = () => document.querySelector<HTMLElement>('.toast');
    await act(async () => {
      toast()!.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body }));
    });
    await act(async () => vi.advanceTimersByTime(5000));
    expect(toast()).not.toBeNull();
    await act(async () => {
      toast()!.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }));
    });
    await act(async () => toast()!.querySelector('button')!.focus());
    await act(async () => vi.advanceTimersByTime(5000));
    expect(toast()).not.toBeNull();
    await act(async () => toast()!.querySelector('button')!.blur());
    await act(async () => vi.advanceTimersByTime(999));
    expect(toast()).not.toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(toast()).toBeNull();
  });

  it('keeps every toast in a short history, newest first', async () => {
    await mount();
    for (let i = 1; i <= 35; i++) await act(async () => show({ type: i % 2 ? 'success' : 'error', message: `message ${i}` }));
    const kept = history();
    expect(kept.length).toBe(30);
    expect([kept[0], kept[29]]).toEqual(['success: message 35', 'error: message 6']);
  });
});

describe('a rail button names its marks', () => {
  it.each([
    ['Alarms', 0, false, 'Alarms'],
    ['Alarms', 3, false, 'Alarms, 3 firing'],
    ['Alarms', 150, false, 'Alarms, 150 firing'],
    ['ECS', 0, true, 'ECS, Not allowed by your AWS role'],
  ])('%s with %i firing, denied %s', (label, badge, denied, name) => {
    expect(railButtonName(label, badge, denied)).toBe(name);
  });
});
