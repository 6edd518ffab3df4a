import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

// Rendering for page tests under happy-dom: one root at a time, torn down after each test.

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

/** Renders into a fresh element of the document and lets effects and answered promises settle. */
export async function render(node: React.ReactNode, settleMs = 0): Promise<HTMLElement> {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(node));
  await act(async () => new Promise((r) => setTimeout(r, settleMs)));
  return host;
}

/**
 * Lets effects, answered promises and the timers they start run until `done` holds, a turn of the
 * event loop at a time (at most `turns`): for a first answer that takes more than one hop to land.
 */
export async function settleUntil(done: () => boolean, turns = 200): Promise<void> {
  for (let i = 0; i < turns && !done(); i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
}

/** Unmounts what render mounted and empties the document (call from afterEach). */
export async function cleanup(): Promise<void> {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = '';
}
