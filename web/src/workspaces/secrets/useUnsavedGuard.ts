import { useEffect, useRef, useState } from 'react';
import { isSaveShortcut } from './saveShortcut';
import { guardStep, type GuardedAction, type PendingAction } from './unsavedGuard';

// Unsaved edits are never dropped unasked: an action that would drop the open document waits on
// the question while the document is dirty, and closing or reloading the window asks first.

export function useUnsavedGuard(dirty: boolean, dropDocument: () => void) {
  const [pending, setPending] = useState<PendingAction | null>(null);

  // While the document holds unsaved edits, closing or reloading the window asks first.
  useEffect(() => {
    if (!dirty) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [dirty]);

  const answerGuard = (step: ReturnType<typeof guardStep>) => {
    if (step.kind === 'ask') return setPending(step.pending);
    setPending(null);
    if (step.kind === 'run') {
      if (step.drop) dropDocument();
      step.run();
    }
  };
  /** Runs an action that drops the open document, asking first while it holds unsaved edits. */
  const guarded = (action: GuardedAction, run: () => void) => answerGuard(guardStep({ kind: 'request', action, run, dirty }, pending));
  const keep = () => answerGuard(guardStep({ kind: 'keep' }, pending));
  const discard = () => answerGuard(guardStep({ kind: 'discard' }, pending));

  return { pending, guarded, keep, discard };
}

/** Ctrl+S (Command+S on Apple keyboards) saves while the workspace is the active one and a document is open. */
export function useSaveShortcut(active: boolean, docOpen: boolean, save: () => Promise<void>) {
  const shortcutSave = useRef(save);
  shortcutSave.current = save;
  useEffect(() => {
    if (!active || !docOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isSaveShortcut(e)) return;
      e.preventDefault();
      void shortcutSave.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, docOpen]);
}
