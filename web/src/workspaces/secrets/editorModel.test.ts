import { describe, expect, it } from 'vitest';
import {
  addComment, addKey, addSecret, keyIssueText, moveEntry, parseValueText, removeEntry, renameEntry, renameKey,
  secretsFooter, selectedEntry, setDescription, splitName, wrapperMembers,
} from './editorModel';
import { compactJsonTree, parseJsonTree } from './jsonTree';

const doc = (text: string) => parseJsonTree(text);
const compact = (t: ReturnType<typeof doc>) => compactJsonTree(t);

describe('structured edits', () => {
  const base = doc('{"x": 1, "w": {"//1": "note", "app/db": {"K": "v"}, "app/api": {}}, "y": 2}');

  it('renames in place, or refuses with the field sentence and leaves the tree alone', () => {
    const cases: [string, string, string][] = [
      ['app/db', 'app/db', '{"x":1,"w":{"//1":"note","app/db":{"K":"v"},"app/api":{}},"y":2}'],
      ['app/db', 'svc/db', '{"x":1,"w":{"//1":"note","svc/db":{"K":"v"},"app/api":{}},"y":2}'],
      ['app/db', '', 'Name is required.'],
      ['app/db', 'app/api', 'A secret with this name already exists.'],
      ['app/db', 'has space', 'Use 1–512 of A–Z a–z 0–9 / _ + = . @ -'],
      ['app/db', '_meta note', '{"x":1,"w":{"//1":"note","_meta note":{"K":"v"},"app/api":{}},"y":2}'],
      ['app/db', 'a'.repeat(513), 'Use 1–512 of A–Z a–z 0–9 / _ + = . @ -'],
    ];
    for (const [from, to, want] of cases) {
      const r = renameEntry(base, 'w', from, to);
      expect(r.ok ? compact(r.tree) : r.error, `${from} -> ${to}`).toBe(want);
    }
  });

  it('adds secrets and comments under free names and keeps everything outside the wrapper', () => {
    let t = addSecret(base, 'w');
    expect(t.name).toBe('/new/secret');
    t = addSecret(t.tree, 'w');
    expect(t.name).toBe('/new/secret-2');
    expect(compact(wrapperMembers(t.tree, 'w')!.at(-1)![1])).toBe('{"__description__":""}');
    const c = addComment(addComment(t.tree, 'w').tree, 'w');
    expect(c.name).toBe('//3');
    expect(compact(c.tree).startsWith('{"x":1,"w":')).toBe(true);
    expect(compact(c.tree).endsWith(',"y":2}')).toBe(true);
  });

  it('moves, removes and picks the entry to show', () => {
    expect(wrapperMembers(moveEntry(base, 'w', 'app/db', -1), 'w')!.map(([k]) => k)).toEqual(['app/db', '//1', 'app/api']);
    expect(moveEntry(base, 'w', '//1', -1)).toBe(base);
    expect(wrapperMembers(removeEntry(base, 'w', 'app/db'), 'w')!.map(([k]) => k)).toEqual(['//1', 'app/api']);
    const members = wrapperMembers(base, 'w')!;
    expect(selectedEntry(members, null)).toBe('app/db');
    expect(selectedEntry(members, 'gone')).toBe('app/db');
    expect(selectedEntry(members, '//1')).toBe('//1');
    expect(selectedEntry([['//only', { kind: 'null' }]], null)).toBe('//only');
    expect(secretsFooter(members, 'w')).toBe('2 secrets · wrapper w');
    expect(splitName('team/app/db')).toEqual(['team/app/', 'db']);
  });

  it('edits keys and the description', () => {
    const rows: [string, (t: typeof base) => ReturnType<typeof renameKey>, string][] = [
      ['rename', (t) => renameKey(t, 'w', 'app/db', 'K', 'L'), '{"L":"v"}'],
      ['rename blank', (t) => renameKey(t, 'w', 'app/db', 'K', ' '), 'Key is required.'],
      ['add', (t) => addKey(t, 'w', 'app/db', 'NEW'), '{"K":"v","NEW":""}'],
      ['add blank', (t) => addKey(t, 'w', 'app/db', ''), 'Enter a key.'],
      ['add duplicate', (t) => addKey(t, 'w', 'app/db', 'K'), 'Duplicate key.'],
    ];
    for (const [name, edit, want] of rows) {
      const r = edit(base);
      expect(r.ok ? compact(wrapperMembers(r.tree, 'w')![1][1]) : r.error, name).toBe(want);
    }
    // Clearing a description that never existed keeps it absent; typing creates it.
    expect(setDescription(base, 'w', 'app/db', '')).toBe(base);
    const described = setDescription(base, 'w', 'app/db', 'db login');
    expect(compact(wrapperMembers(described, 'w')![1][1])).toBe('{"__description__":"db login","K":"v"}');
    expect(compact(wrapperMembers(setDescription(described, 'w', 'app/db', ''), 'w')![1][1])).toBe('{"__description__":"","K":"v"}');
  });

  it('reads JSON value text and trims key messages', () => {
    expect(parseValueText('{"a":')).toEqual({ ok: false, error: 'Not valid JSON; the last valid value is kept.' });
    const n = parseValueText('1.50');
    expect(n.ok && compactJsonTree(n.value)).toBe('1.50');
    expect(keyIssueText({ level: 'warning', message: 'app/db · K is empty.', secret: 'app/db', key: 'K' })).toBe('is empty.');
  });
});
