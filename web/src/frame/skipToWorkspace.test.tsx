import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { SkipToWorkspace, workspaceFocusTarget } from './SkipToWorkspace';

afterEach(cleanup);

function area(html: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = html;
  document.body.append(el);
  return el;
}

describe('skip to workspace', () => {
  it.each([
    [
      'the Tab stop of the shown workspace list, not of a hidden one',
      '<div hidden><div role="listbox"><div tabindex="0" id="hidden-row"></div></div></div><div><button id="refresh">r</button><div role="listbox"><div tabindex="-1"></div><div tabindex="0" id="row"></div></div></div>',
      'row',
    ],
    ['the first control when the workspace shows no list', '<div hidden><button id="elsewhere">x</button></div><div><button disabled>d</button><input id="field"></div>', 'field'],
    ['nothing in an empty workspace', '<div><p>empty</p></div>', null],
  ])('lands on %s', (_, html, id) => {
    expect(workspaceFocusTarget(area(html))?.id ?? null).toBe(id);
  });

  it('moves the focus there when followed', async () => {
    const target = area('<div role="listbox"><div tabindex="0" id="row">a row</div></div>');
    const host = await render(<SkipToWorkspace area={() => target} />);
    const link = host.querySelector('a')!;
    expect(link.textContent).toBe('Skip to workspace');
    await act(async () => link.click());
    expect(document.activeElement?.id).toBe('row');
  });
});
