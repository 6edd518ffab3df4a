import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { filterOptions, ListPicker } from './ListPicker';

afterEach(cleanup);

const options = ['alpha-logs', 'Beta-Data', 'gamma'].map((v) => ({ value: v, label: v }));

describe('list picker', () => {
  it.each([
    ['', ['alpha-logs', 'Beta-Data', 'gamma']],
    ['  ', ['alpha-logs', 'Beta-Data', 'gamma']],
    ['data', ['Beta-Data']],
    ['A-', ['alpha-logs', 'Beta-Data']],
    ['zeta', []],
  ])('the filter %j keeps %j', (text, kept) => {
    expect(filterOptions(options, text).map((o) => o.value)).toEqual(kept);
  });

  it('opens on a filter over the options and answers the one chosen', async () => {
    const chosen: string[] = [];
    const many = Array.from({ length: 5000 }, (_, i) => ({ value: `b-${i}`, label: `bucket-${i}` }));
    const host = await render(<ListPicker label="Bucket" value="b-1" options={many} onChange={(v) => chosen.push(v)} />);
    const trigger = host.querySelector<HTMLButtonElement>('[role="combobox"]')!;
    expect(trigger.textContent).toBe('bucket-1');
    await act(async () => {
      trigger.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
      trigger.click();
    });
    const drawn = document.querySelectorAll('.list-picker [role="option"]');
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(60);
    // Whichever rows the list drew, a click on one answers that option's value.
    const row = drawn[Math.min(3, drawn.length - 1)] as HTMLElement;
    const label = row.textContent;
    await act(async () => row.click());
    expect(chosen).toEqual([many.find((o) => o.label === label)?.value]);
    expect(document.querySelector('.list-picker')).toBeNull();
  });
});
