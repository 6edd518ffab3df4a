import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { LogLine } from './LogLine';

afterEach(cleanup);

const AT = Date.UTC(2026, 0, 15, 12);

describe('a log event from outside', () => {
  it.each<[string, string, string]>([
    ['ANSI colours', '\u001b[1;31mERROR\u001b[0m payment failed', 'ESC[1;31mERRORESC[0m payment failed'],
    ['HTML', '<script>window.__ran=1</script><img src=x onerror="window.__ran=1">', '<script>window.__ran=1</script><img src=x onerror="window.__ran=1">'],
    ['a reordering override', 'user \u202Enimda\u202C logged in', 'user ⟨RLO⟩nimda⟨PDF⟩ logged in'],
    ['lines and tabs kept', 'Traceback:\n\tat main()', 'Traceback:\n\tat main()'],
  ])('%s show as text', async (_, message, shown) => {
    const host = await render(<LogLine timestamp={AT} message={message} source={'stream\u2067x'} showSource />);
    expect(host.querySelector('.log-line__text')?.textContent).toBe(shown);
    expect(host.querySelectorAll('.log-line__text *:not(.text-mark)').length).toBe(0);
    expect(host.querySelector('.log-line__source')?.textContent).toBe('stream⟨RLI⟩x');
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });

  it('shows a JSON event with a hidden character marked in its JSON view', async () => {
    const host = await render(<LogLine timestamp={AT} message={'{"user":"\u202Enimda"}'} />);
    await act(async () => (host.querySelector('button[aria-pressed]') as HTMLButtonElement).click());
    expect(host.querySelector('.log-line__json')?.textContent).toContain('"⟨RLO⟩nimda"');
  });
});
