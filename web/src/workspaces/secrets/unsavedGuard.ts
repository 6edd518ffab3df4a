import { compactJsonTree, tryParseJsonTree, type JsonTree } from './jsonTree';

// The guard in front of the actions that drop an open document: while the document holds edits
// that were not saved, the action waits for the user to discard them or go back to editing.

export type GuardedAction = 'switch' | 'create' | 'import' | 'lock' | 'forget';

const actionTexts: Record<GuardedAction, string> = {
  switch: 'switch files',
  create: 'create a file',
  import: 'import a file',
  lock: 'lock this file',
  forget: 'forget this file',
};

export const guardTexts = {
  title: 'Unsaved changes',
  keepEditing: 'Keep editing',
  discard: 'Discard and continue',
};

/** Dirty: the raw text does not parse, or its tree differs from the base tree (compact forms). */
export function documentDirty(raw: string, base: JsonTree): boolean {
  const parsed = tryParseJsonTree(raw);
  return !parsed.ok || compactJsonTree(parsed.tree) !== compactJsonTree(base);
}

/** The question of the guard for `action` on the file with `label` and `keyChanges` changed keys. */
export function unsavedChangesText(label: string | null | undefined, keyChanges: number, action: GuardedAction): string {
  const changes = keyChanges > 0 ? ` (${keyChanges} key ${keyChanges === 1 ? 'change' : 'changes'})` : '';
  return `You have unsaved edits to ${label || 'an open file'}${changes}. To ${actionTexts[action]}, discard them or go back and save.`;
}

/** An action held back by the guard, with what to run once the user discards the edits. */
export interface PendingAction {
  action: GuardedAction;
  run: () => void;
}

export type GuardStep =
  | { kind: 'run'; run: () => void; drop: boolean }
  | { kind: 'ask'; pending: PendingAction }
  | { kind: 'close' };

/**
 * What a request, or an answer to the question, leads to. A clean document lets the action run
 * at once; a dirty one asks first. "Discard and continue" drops the document, then runs the
 * action; "Keep editing" only closes the question.
 */
export function guardStep(
  event: { kind: 'request'; action: GuardedAction; run: () => void; dirty: boolean } | { kind: 'keep' } | { kind: 'discard' },
  pending: PendingAction | null,
): GuardStep {
  if (event.kind === 'request') {
    return event.dirty ? { kind: 'ask', pending: { action: event.action, run: event.run } } : { kind: 'run', run: event.run, drop: false };
  }
  if (event.kind === 'discard' && pending) return { kind: 'run', run: pending.run, drop: true };
  return { kind: 'close' };
}
