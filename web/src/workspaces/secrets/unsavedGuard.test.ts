import { describe, expect, it } from 'vitest';
import { parseJsonTree } from './jsonTree';
import { isSaveShortcut } from './saveShortcut';
import { documentDirty, guardStep, unsavedChangesText, type GuardedAction } from './unsavedGuard';

describe('unsaved-changes guard', () => {
  it('finds a document dirty when its text does not parse or its tree differs from the base', () => {
    const base = parseJsonTree('{"w": {"a": {"K": "1", "n": 1.50}}}');
    const cases: [string, boolean][] = [
      ['{"w": {"a": {"K": "1", "n": 1.50}}}', false],
      // Only white space differs: the same tree.
      ['{\n  "w": {"a": {"K":"1","n":1.50}}\n}', false],
      ['{"w": {"a": {"K": "2", "n": 1.50}}}', true],
      // The exact text of a number counts.
      ['{"w": {"a": {"K": "1", "n": 1.5}}}', true],
      // Member order counts although no key changed.
      ['{"w": {"a": {"n": 1.50, "K": "1"}}}', true],
      ['{"w": {"a": {"K": "1", "n": 1.50}}', true],
      ['{"w": {"a": {"K": "1", "K": "1", "n": 1.50}}}', true],
    ];
    for (const [raw, dirty] of cases) expect([raw, documentDirty(raw, base)]).toEqual([raw, dirty]);
  });

  it('asks with the label, the key changes and the action', () => {
    const cases: [string | null, number, GuardedAction, string][] = [
      ['Production', 0, 'switch', 'You have unsaved edits to Production. To switch files, discard them or go back and save.'],
      ['Production', 1, 'create', 'You have unsaved edits to Production (1 key change). To create a file, discard them or go back and save.'],
      ['Production', 3, 'import', 'You have unsaved edits to Production (3 key changes). To import a file, discard them or go back and save.'],
      ['', 2, 'lock', 'You have unsaved edits to an open file (2 key changes). To lock this file, discard them or go back and save.'],
      [null, 0, 'forget', 'You have unsaved edits to an open file. To forget this file, discard them or go back and save.'],
    ];
    for (const [label, n, action, text] of cases) expect(unsavedChangesText(label, n, action)).toBe(text);
  });

  it('runs a clean action at once, holds a dirty one, and runs it only after a discard', () => {
    const run = () => {};
    expect(guardStep({ kind: 'request', action: 'lock', run, dirty: false }, null)).toEqual({ kind: 'run', run, drop: false });
    const asked = guardStep({ kind: 'request', action: 'switch', run, dirty: true }, null);
    expect(asked).toEqual({ kind: 'ask', pending: { action: 'switch', run } });
    const pending = asked.kind === 'ask' ? asked.pending : null;
    expect(guardStep({ kind: 'keep' }, pending)).toEqual({ kind: 'close' });
    expect(guardStep({ kind: 'discard' }, pending)).toEqual({ kind: 'run', run, drop: true });
    // A stray answer with nothing held runs nothing.
    expect(guardStep({ kind: 'discard' }, null)).toEqual({ kind: 'close' });
  });
});

describe('save shortcut', () => {
  it('takes S with Ctrl or Command and no other modifier', () => {
    const none = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
    const cases: [Partial<typeof none> & { key: string }, boolean][] = [
      [{ key: 's', ctrlKey: true }, true],
      [{ key: 'S', ctrlKey: true }, true],
      [{ key: 's', metaKey: true }, true],
      [{ key: 's' }, false],
      [{ key: 's', ctrlKey: true, shiftKey: true }, false],
      [{ key: 's', metaKey: true, altKey: true }, false],
      [{ key: 'd', ctrlKey: true }, false],
    ];
    for (const [e, want] of cases) expect([e, isSaveShortcut({ ...none, ...e })]).toEqual([e, want]);
  });
});
