import { virtualKeyTarget } from '../../kit/VirtualList';

// What a key does on a row of the object list, as a file manager's list does it: the arrows,
// Home, End, PageUp and PageDown move the cursor and the selection with it (with Control or
// Command the cursor alone; with Shift the selection stretches from its anchor to the cursor);
// Space checks or unchecks the row under the cursor; Enter opens it; Backspace and Alt+Up go
// to the folder above. Other keys (Delete, F2, the Control shortcuts) are the workspace's.

export interface ListKey {
  key: string;
  shift: boolean;
  alt: boolean;
  mod: boolean;
}

export interface ListCursor {
  /** The row under the cursor. */
  cursor: number;
  /** The key Shift extends from; null or a key no longer listed means the cursor's row. */
  anchor: string | null;
  selected: ReadonlySet<string>;
}

export type ListKeyStep =
  | { kind: 'open' }
  | { kind: 'parent' }
  /** The cursor's new row, the anchor after the key and the new selection (null: unchanged). */
  | { kind: 'move'; cursor: number; anchor: string | null; selection: Set<string> | null };

export function listKeyStep(k: ListKey, keys: readonly string[], at: ListCursor, page: number): ListKeyStep | null {
  const count = keys.length;
  if (count === 0) return null;
  const cursor = Math.min(Math.max(0, at.cursor), count - 1);
  if ((k.key === 'Backspace' && !k.mod && !k.alt && !k.shift) || (k.key === 'ArrowUp' && k.alt && !k.mod)) return { kind: 'parent' };
  if (k.alt) return null;
  if (k.key === 'Enter' && !k.mod && !k.shift) return { kind: 'open' };
  if (k.key === ' ' && !k.mod) {
    const selection = new Set(at.selected);
    const key = keys[cursor];
    if (selection.has(key)) selection.delete(key);
    else selection.add(key);
    return { kind: 'move', cursor, anchor: key, selection };
  }
  const next = virtualKeyTarget(k.key, cursor, count, Math.max(1, page));
  if (next === null) return null;
  if (k.shift) {
    const anchored = at.anchor === null ? -1 : keys.indexOf(at.anchor);
    const from = anchored >= 0 ? anchored : cursor;
    const [lo, hi] = from <= next ? [from, next] : [next, from];
    return { kind: 'move', cursor: next, anchor: keys[from], selection: new Set(keys.slice(lo, hi + 1)) };
  }
  if (k.mod) return { kind: 'move', cursor: next, anchor: at.anchor, selection: null };
  return { kind: 'move', cursor: next, anchor: keys[next], selection: new Set([keys[next]]) };
}
