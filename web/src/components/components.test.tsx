import { act } from 'react';
import { cleanup, render as renderPage } from '../testing/render';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, ModalDialog, Notice, Select } from '../kit';
import { favouriteOpenMode } from './favourites';

// Dismissable layers attach their key listeners after the first frame.
const render = (node: React.ReactNode) => renderPage(node, 20);

afterEach(cleanup);

describe('page kit components', () => {
  it.each<[string | undefined, boolean | undefined, string | null]>([
    ['warning', undefined, 'status'],
    ['error', undefined, 'alert'],
    [undefined, undefined, 'alert'],
    ['error', false, null],
  ])('Notice tone %s live %s has role %s', async (tone, live, role) => {
    const host = await render(<Notice tone={tone} live={live}>text</Notice>);
    expect(host.querySelector('.notice')?.getAttribute('role')).toBe(role);
  });

  it('a ContextMenu without entries renders its content alone', async () => {
    const host = await render(<ContextMenu entries={[]}><span id="plain">content</span></ContextMenu>);
    expect(host.innerHTML).toBe('<span id="plain">content</span>');
  });

  it('a Select shows the option with the empty value as chosen', async () => {
    const host = await render(<Select label="Region" value="" onChange={() => {}} options={[{ value: '', label: 'Profile default' }, { value: 'eu-west-1', label: 'eu-west-1' }]} />);
    expect(host.textContent).toContain('Profile default');
    expect(host.querySelector('.select-trigger__placeholder')).toBeNull();
  });

  it('a busy ModalDialog ignores Escape and its close button', async () => {
    const onClose = vi.fn();
    await render(<ModalDialog open busy title="Deleting" onClose={onClose}>body</ModalDialog>);
    const close = document.querySelector<HTMLButtonElement>('[aria-label="Close dialog"]')!;
    expect(close.disabled).toBe(true);
    await act(async () => {
      document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(onClose).not.toHaveBeenCalled();
    expect(document.body.textContent).toContain('body');
  });

  it.each([
    ['its first field', <><p>Rename the file</p><input aria-label="Name" /><textarea aria-label="Note" /></>, <button type="button" className="btn btn--primary">Rename</button>, 'Name'],
    ['its primary action when it has no field', <p>Delete 3 files?</p>, <><button type="button">Cancel</button><button type="button" className="btn btn--primary">Delete</button></>, 'Delete'],
  ])('a ModalDialog opens on %s', async (_, body, footer, name) => {
    await render(<ModalDialog open title="Files" onClose={() => {}} footer={footer}>{body}</ModalDialog>);
    const at = document.activeElement as HTMLElement;
    expect(at.getAttribute('aria-label') ?? at.textContent).toBe(name);
  });

  it('an idle ModalDialog closes on Escape', async () => {
    const onClose = vi.fn();
    await render(<ModalDialog open title="Edit" onClose={onClose}>body</ModalDialog>);
    await act(async () => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(onClose).toHaveBeenCalled();
  });
});

describe('favourite clicks', () => {
  it.each<[boolean, boolean, 'tab' | 'split' | 'switch', string]>([
    [false, false, 'tab', 'switch'],
    [false, true, 'tab', 'split'],
    [true, false, 'split', 'split'],
    [true, true, 'switch', 'tab'],
    [true, true, 'tab', 'switch'],
  ])('elsewhere %s, modifier %s, preference %s → %s', (elsewhere, modifier, pref, mode) => {
    expect(favouriteOpenMode(elsewhere, modifier, pref)).toBe(mode);
  });
});
