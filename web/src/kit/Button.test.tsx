import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { Button, IconButton } from './Button';
import { returnFocus } from './focusReturn';

afterEach(cleanup);

let setBusy: (busy: boolean) => void = () => {};

function Host({ make, onClick }: { make: (busy: boolean, onClick: () => void) => React.ReactElement; onClick: () => void }) {
  const [busy, set] = useState(false);
  setBusy = set;
  return make(busy, onClick);
}

// A disabled button would drop the focus to the page (the next Tab starting over at the top): a
// busy one stays focusable and says it is unavailable, and its clicks do nothing until it is done.
describe('a busy button', () => {
  it.each([
    ['Button', (busy: boolean, onClick: () => void) => <Button isLoading={busy} onClick={onClick}>Refresh</Button>],
    ['IconButton', (busy: boolean, onClick: () => void) => <IconButton label="Refresh" icon={<span />} busy={busy} onClick={onClick} />],
  ])('%s keeps the focus and ignores clicks while busy', async (_, make) => {
    const onClick = vi.fn();
    const host = await render(<Host make={make} onClick={onClick} />);
    const button = host.querySelector('button')!;
    await act(async () => button.focus());
    await act(async () => setBusy(true));
    expect(host.querySelector('button')).toBe(button);
    expect(button.disabled).toBe(false);
    expect(document.activeElement).toBe(button);
    expect([button.getAttribute('aria-busy'), button.getAttribute('aria-disabled')]).toEqual(['true', 'true']);
    button.click();
    expect(onClick).not.toHaveBeenCalled();

    await act(async () => setBusy(false));
    expect([button.getAttribute('aria-busy'), button.getAttribute('aria-disabled')]).toEqual([null, null]);
    button.click();
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('a busy submit button does not submit its form', async () => {
    const onSubmit = vi.fn((e: React.FormEvent) => e.preventDefault());
    const host = await render(
      <form onSubmit={onSubmit}>
        <Button type="submit" isLoading>Save</Button>
      </form>,
    );
    host.querySelector('button')!.click();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it('a disabled button stays disabled, busy or not', async () => {
    const host = await render(<Button disabled isLoading>Save</Button>);
    const button = host.querySelector('button')!;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('aria-disabled')).toBeNull();
  });
});

// Buttons that disable themselves while their work runs (a Scan, a dialog's Cancel) keep the
// focus as a busy one does; one disabled when the focus is given back to it takes it too.
describe('a button disabled while it has the focus', () => {
  let setOff: (off: boolean) => void = () => {};
  function Switchable({ onClick }: { onClick: () => void }) {
    const [off, set] = useState(false);
    setOff = set;
    return (
      <>
        <Button disabled={off} onClick={onClick}>Scan</Button>
        <button type="button">elsewhere</button>
      </>
    );
  }

  it('keeps the focus, ignores clicks, and is disabled once the focus leaves', async () => {
    const onClick = vi.fn();
    const host = await render(<Switchable onClick={onClick} />);
    const [button, elsewhere] = [...host.querySelectorAll('button')];
    await act(async () => button.focus());
    await act(async () => setOff(true));
    expect(document.activeElement).toBe(button);
    expect([button.disabled, button.getAttribute('aria-disabled')]).toEqual([false, 'true']);
    button.click();
    expect(onClick).not.toHaveBeenCalled();
    await act(async () => elsewhere.focus());
    expect([button.disabled, button.getAttribute('aria-disabled')]).toEqual([true, null]);
  });

  it('takes the focus given back to it while disabled', async () => {
    const host = await render(<Switchable onClick={() => undefined} />);
    const button = host.querySelector('button')!;
    await act(async () => setOff(true));
    expect(button.disabled).toBe(true);
    await act(async () => returnFocus(button));
    expect(document.activeElement).toBe(button);
    expect([button.disabled, button.getAttribute('aria-disabled')]).toEqual([false, 'true']);
    await act(async () => setOff(false));
    expect([button.disabled, button.getAttribute('aria-disabled'), document.activeElement]).toEqual([false, null, button]);
  });
});
