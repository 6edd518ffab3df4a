// Whether the window is in front: visible and focused. The root element carries the answer as
// data-window="front" or "background", and the style sheet pauses every animation in the
// background, so a hidden or unfocused window draws nothing on its own.

export type WindowState = 'front' | 'background';

export function windowState(doc: Document = document): WindowState {
  return doc.visibilityState === 'hidden' || !doc.hasFocus() ? 'background' : 'front';
}

let followed: (() => void) | null = null;

/** Keeps the root element's data-window up to date; answers a function that stops following. */
export function followWindowActivity(win: Window = window): () => void {
  if (followed) return followed;
  const doc = win.document;
  const update = () => {
    doc.documentElement.dataset.window = windowState(doc);
  };
  update();
  win.addEventListener('focus', update);
  win.addEventListener('blur', update);
  doc.addEventListener('visibilitychange', update);
  followed = () => {
    win.removeEventListener('focus', update);
    win.removeEventListener('blur', update);
    doc.removeEventListener('visibilitychange', update);
    delete doc.documentElement.dataset.window;
    followed = null;
  };
  return followed;
}
