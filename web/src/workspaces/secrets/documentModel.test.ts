import { describe, expect, it } from 'vitest';
import { applyMergeChoices, keyChanges, threeWayMerge, validateDocument } from './documentModel';
import { compactJsonTree, parseJsonTree } from './jsonTree';

const doc = (text: string) => parseJsonTree(text);

describe('secrets document checks', () => {
  it('finds errors and warnings against the wrapper key', () => {
    const cases: [string, [string, string][]][] = [
      ['[]', [['error', 'The document must be a JSON object.']]],
      ['{"sops": {}, "w": {}}', [['error', 'Remove the "sops" key; SOPS adds its own metadata when encrypting.']]],
      ['{"x": {}}', [['error', 'Missing the "w" wrapper key.']]],
      ['{"w": []}', [['error', '"w" must be an object of secret names.']]],
      ['{"w": {"bad name": {"A": "1"}}}', [['error', '"bad name" is not a valid secret name (A–Z a–z 0–9 / _ + = . @ -).']]],
      ['{"w": {"s": "x", "//c": "comment", "_meta": 1}}', [['error', '"s" must be an object of keys.']]],
      ['{"w": {"s": {"__description__": "d"}}}', [['warning', '"s" has no keys; it deploys as {}.']]],
      ['{"w": {"s": {" ": "v"}}}', [['error', '"s" has an empty key.']]],
      ['{"w": {"s": {"db-url": "v", "EMPTY": ""}}}', [['warning', 's · db-url is not an environment-variable style key.'], ['warning', 's · EMPTY is empty.']]],
      ['{"w": {"s": {"A": "1", "__tags__": {"t": null}}}}', [['error', '__tags__ in "s" must map tag names to scalars.']]],
      ['{"w": {"s": {"A": "1", "__tags__": {"t": 1, "u": "x"}}}}', []],
    ];
    for (const [text, want] of cases)
      expect([text, validateDocument(doc(text), 'w').map((i) => [i.level, i.message])]).toEqual([text, want]);
  });

  it('lists key-level changes', () => {
    const before = doc('{"w": {"a": {"K": "1", "R": "x"}, "gone": {"K": "1"}, "flat": "1"}}');
    const after = doc('{"w": {"a": {"K": "2", "N": "y"}, "new": {"K": "1"}, "flat": "2"}}');
    expect(keyChanges(before, after, 'w')).toEqual([
      { kind: 'changed', secret: 'a', key: 'K' },
      { kind: 'added', secret: 'a', key: 'N' },
      { kind: 'removed', secret: 'a', key: 'R' },
      { kind: 'added', secret: 'new' },
      { kind: 'changed', secret: 'flat' },
      { kind: 'removed', secret: 'gone' },
    ]);
    expect(keyChanges(before, before, 'w')).toEqual([]);
  });
});

describe('three-way merge', () => {
  const base = doc('{"w": {"a": {"K": "1", "L": "1"}, "b": {"K": "1"}}, "other": 1}');

  it('takes each side where only it changed and reports both-sided changes', () => {
    const mine = doc('{"w": {"a": {"K": "mine", "L": "1"}, "b": {"K": "1"}, "m": {"X": "new"}}, "other": 1}');
    const theirs = doc('{"w": {"a": {"K": "theirs", "L": "2"}, "t": {"Y": "1"}}, "other": 2}');
    const { merged, conflicts } = threeWayMerge(base, mine, theirs, 'w');
    // b: unchanged by me, removed by them -> removed; outside the wrapper comes from theirs.
    expect(compactJsonTree(merged)).toBe('{"w":{"a":{"K":"mine","L":"2"},"t":{"Y":"1"},"m":{"X":"new"}},"other":2}');
    expect(conflicts.map((c) => [c.secret, c.key, c.mine && compactJsonTree(c.mine), c.theirs && compactJsonTree(c.theirs)])).toEqual([
      ['a', 'K', '"mine"', '"theirs"'],
    ]);
    const chosen = applyMergeChoices(merged, conflicts, new Set([0]), 'w');
    expect(compactJsonTree(chosen)).toBe('{"w":{"a":{"K":"theirs","L":"2"},"t":{"Y":"1"},"m":{"X":"new"}},"other":2}');
  });

  it('merges a secret whole when it is not an object on every side', () => {
    const mine = doc('{"w": {"a": "flat", "b": {"K": "1"}}}');
    const theirs = doc('{"w": {"a": {"K": "9", "L": "1"}, "b": {"K": "2"}}}');
    const { merged, conflicts } = threeWayMerge(base, mine, theirs, 'w');
    expect(compactJsonTree(merged)).toBe('{"w":{"a":"flat","b":{"K":"2"}}}');
    expect(conflicts.map((c) => [c.secret, c.key])).toEqual([['a', null]]);
    expect(compactJsonTree(applyMergeChoices(merged, conflicts, new Set([0]), 'w'))).toBe('{"w":{"a":{"K":"9","L":"1"},"b":{"K":"2"}}}');
  });

  it('a key removed by me and changed by them is a conflict; the same edit on both sides is none', () => {
    const mine = doc('{"w": {"a": {"L": "1"}, "b": {"K": "same"}}}');
    const theirs = doc('{"w": {"a": {"K": "2", "L": "1"}, "b": {"K": "same"}}}');
    const { merged, conflicts } = threeWayMerge(base, mine, theirs, 'w');
    expect(compactJsonTree(merged)).toBe('{"w":{"a":{"L":"1"},"b":{"K":"same"}}}');
    expect(conflicts).toEqual([{ secret: 'a', key: 'K', mine: undefined, theirs: { kind: 'string', value: '2' } }]);
    expect(compactJsonTree(applyMergeChoices(merged, conflicts, new Set([0]), 'w'))).toBe('{"w":{"a":{"L":"1","K":"2"},"b":{"K":"same"}}}');
  });
});
