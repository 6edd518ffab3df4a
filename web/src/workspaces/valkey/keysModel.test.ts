import { describe, expect, it } from 'vitest';
import {
  appendKeys,
  appendPage,
  checkEditValue,
  checkNewKey,
  checkRows,
  defaultKeyPattern,
  editBlocked,
  editOp,
  editOperation,
  groupLine,
  keyDisplay,
  newKeyOp,
  newKeyOperation,
  nextPageRequest,
  previewLine,
  removeBlocked,
  rowsOp,
  rowsSize,
  scanRun,
  shownText,
  sortKeysByTtl,
  statusText,
  ttlMsOfSeconds,
  ttlText,
  typeLabel,
  type KeyAnswer,
  type Preview,
  type ScanAnswer,
  type ScanKey,
} from './keysModel';

const p = (text: string, over: Partial<Preview> = {}): Preview => ({ encoding: 'text', text, size: new TextEncoder().encode(text).length, truncated: false, ...over });
const key = (name: string): ScanKey => ({ key: { text: name, base64: btoa(name) }, type: 'string', ttlMs: null });
const answer = (body: KeyAnswer['body'], over: Partial<KeyAnswer> = {}): KeyAnswer => ({
  key: { text: 'k', base64: 'aw==' }, type: body.kind, ttlMs: null, encoding: null, memoryBytes: null, length: 10, pageSize: 2, notes: [], body, ...over,
});

describe('labels', () => {
  it.each([
    ['string', 'String'], ['zset', 'Sorted set'], ['ReJSON-RL', 'JSON'], ['vectorset', 'vectorset'], [null, '—'],
  ] as const)('type %s', (t, label) => expect(typeLabel(t)).toBe(label));

  it.each([
    [null, 'No expiry'], [0, '0s'], [59_999, '59s'], [60_000, '1m 00s'], [3_599_000, '59m 59s'], [3_600_000, '1h 00m'], [86_399_000, '23h 59m'], [86_400_000, '1d 0h'], [90_061_000, '1d 1h'],
  ] as const)('TTL %s', (ms, text) => expect(ttlText(ms)).toBe(text));

  it.each([
    [null, ['a', 'b', 'c', 'd', 'e']],
    ['asc', ['c', 'a', 'e', 'b', 'd']],
    ['desc', ['e', 'a', 'c', 'b', 'd']],
  ] as const)('TTL order %s keeps keys without expiry last', (direction, names) => {
    const keys = [['a', 5000], ['b', null], ['c', 10], ['d', null], ['e', 60_000]].map(([n, ttl]) => ({ ...key(n as string), ttlMs: ttl as number | null }));
    expect(sortKeysByTtl(keys, direction).map((x) => x.key.text)).toEqual(names);
  });

  it.each([
    [p('a  b\n c'), 240, 'a b c'],
    [p('abcdef'), 3, 'abc…'],
    [p('abc', { truncated: true }), 240, 'abc…'],
    [p('AAEC', { encoding: 'base64', size: 3 }), 240, 'binary · 3 B'],
    [p('', { encoding: 'null' }), 240, ''],
  ] as const)('preview %o cut at %d', (v, limit, text) => expect(previewLine(v, limit)).toBe(text));

  it('names that are not UTF-8 show as base64', () => {
    expect(keyDisplay({ text: null, base64: '/w==' })).toBe('base64:/w==');
    expect(keyDisplay({ text: 'k', base64: 'aw==' })).toBe('k');
  });

  it.each([[['app:*'], 'app:*'], [['a:*', 'b:*'], '*'], [[], '*'], [undefined, '*']] as const)('default pattern for %o', (patterns, expected) =>
    expect(defaultKeyPattern(patterns as string[] | undefined)).toBe(expected),
  );
});

describe('scan runs', () => {
  // A keyspace served 70 keys a page, the cursor counting pages, "0" after the last.
  const pages = (total: number, perPage = 70) => {
    const calls: string[] = [];
    const page = async (cursor: string): Promise<ScanAnswer> => {
      calls.push(cursor);
      const start = Number(cursor) * perPage;
      const keys = Array.from({ length: Math.max(0, Math.min(perPage, total - start)) }, (_, i) => key(`k${start + i}`));
      return { cursor: start + perPage >= total ? '0' : String(Number(cursor) + 1), keys };
    };
    return { page, calls };
  };

  it.each([
    ['stops at 200 keys even when the cursor is not 0', 1000, '0', 3, 210, '3'],
    ['stops when the scan completes', 100, '0', 2, 100, '0'],
    ['continues from a saved cursor', 1000, '3', 3, 210, '6'],
  ] as const)('%s', async (_, total, from, callCount, keyCount, cursor) => {
    const { page, calls } = pages(total);
    const run = await scanRun(page, from);
    expect(calls.length).toBe(callCount);
    expect(run?.keys.length).toBe(keyCount);
    expect(run?.cursor).toBe(cursor);
  });

  it('gives up after 25 calls of empty pages', async () => {
    let calls = 0;
    const run = await scanRun(async () => ({ cursor: String(++calls), keys: [] }), '0');
    expect(calls).toBe(25);
    expect(run?.cursor).toBe('25');
  });

  it('a page cut by the back end marks the whole run cut', async () => {
    const answers: ScanAnswer[] = [{ cursor: '1', keys: [], cut: true }, { cursor: '0', keys: [key('a')] }];
    const run = await scanRun(async () => answers.shift()!, '0');
    expect(run?.cut).toBe(true);
    expect(await scanRun(async () => ({ cursor: '0', keys: [key('a')] }), '0').then((r) => r?.cut)).toBe(false);
  });

  it('a superseded run drops its answer', async () => {
    expect(await scanRun(async () => ({ cursor: '0', keys: [key('a')] }), '0', () => false)).toBeNull();
  });

  it('the list keeps at most 20,000 keys: the 20,000th is the last', () => {
    const list = Array.from({ length: 19_999 }, (_, i) => key(`k${i}`));
    const { keys, capped } = appendKeys(list, [key('last'), key('dropped')]);
    expect(keys.length).toBe(20_000);
    expect(keys[19_999].key.text).toBe('last');
    expect(capped).toBe(true);
    expect(appendKeys([], [key('a')]).capped).toBe(false);
  });

  it.each([[3, '0', '3 keys · scan complete'], [200, '17', '200 keys · more to scan']] as const)('status of %d keys at cursor %s', (n, c, text) =>
    expect(statusText(n, c)).toBe(text),
  );
});

describe('key pages', () => {
  it.each([
    ['hash with a cursor', { kind: 'hash', entries: [], cursor: '17' }, { key: 'aw==', cursor: '17' }],
    ['hash at its end', { kind: 'hash', entries: [], cursor: '0' }, null],
    ['list with a next offset', { kind: 'list', items: [], offset: 0, nextOffset: 100 }, { key: 'aw==', offset: 100 }],
    ['zset at its end', { kind: 'zset', members: [], offset: 0, nextOffset: null }, null],
    ['stream with older entries', { kind: 'stream', entries: [], nextBefore: '5-0' }, { key: 'aw==', before: '5-0' }],
    ['string', { kind: 'string', value: p('v') }, null],
  ] as const)('%s', (_, body, request) => expect(nextPageRequest('aw==', answer(body as KeyAnswer['body']))).toEqual(request));

  it('a following page is appended and a list keeps its first offset', () => {
    const first = answer({ kind: 'list', items: [p('a'), p('b')], offset: 0, nextOffset: 2 });
    const next = answer({ kind: 'list', items: [p('c')], offset: 2, nextOffset: null });
    const both = appendPage(first, next);
    expect(both.body.items?.map((x) => x.text)).toEqual(['a', 'b', 'c']);
    expect(both.body.offset).toBe(0);
    expect(both.body.nextOffset).toBeNull();
    expect(shownText(both)).toBe('3 of 10 · 2 per page');
    expect(shownText(answer({ kind: 'string', value: p('v') }, { length: 1 }))).toBe('1 · 2 per page');
  });

  it('consumer groups in one line', () => {
    expect(groupLine({ name: 'g', consumers: 2, pending: 3, lastDeliveredId: '5-0', lag: 4, consumerList: [{ name: 'c1', pending: 1, idleMs: 61_000 }] })).toBe(
      '2 consumers · 3 pending · last delivered 5-0 · lag 4 · c1 (1 pending, idle 1m 01s)',
    );
    expect(groupLine({ name: 'g', consumers: null, pending: null, lastDeliveredId: null })).toBe('? consumers · ? pending · last delivered —');
  });
});

describe('write forms', () => {
  const MiB = 1_048_576;
  it.each([
    ['no filled rows', 'hash', [['', '']], 'Add at least one field.'],
    ['no filled rows of a set', 'set', [['']], 'Add at least one value.'],
    ['no filled rows of a sorted set', 'zset', [['', '']], 'Add at least one member.'],
    ['101 rows', 'list', Array.from({ length: 101 }, () => ['v']), 'Write at most 100 at once.'],
    ['a cell over 1 MiB', 'hash', [['f', 'x'.repeat(MiB + 1)]], 'Each value can be at most 1 MiB.'],
    ['a score that is not finite', 'zset', [['Infinity', 'm']], 'Every score must be a finite number.'],
    ['a blank score', 'zset', [['', 'm']], 'Every score must be a finite number.'],
    ['good rows with an empty one ignored', 'hash', [['f', 'v'], ['', '']], null],
  ] as const)('%s', (_, kind, rows, error) => expect(checkRows(rows as string[][], kind)).toBe(error));

  it('ops are built from the filled rows with keys in base64', () => {
    expect(rowsOp('hash', 'aw==', [['f', 'v'], ['', '']])).toEqual({ op: 'hset', key: 'aw==', fields: [{ field: { text: 'f' }, value: { text: 'v' } }] });
    expect(rowsOp('zset', 'aw==', [['1.5', 'm']])).toEqual({ op: 'zadd', key: 'aw==', members: [{ score: 1.5, member: { text: 'm' } }] });
    expect(rowsOp('list', 'aw==', [['a']], 'left')).toEqual({ op: 'push', key: 'aw==', end: 'left', values: [{ text: 'a' }] });
    expect(rowsSize([['ab', 'é'], ['', '']])).toBe(4);
  });

  it.each([[0.0001, 1], [1.5, 1500], [0, 1]] as const)('a TTL of %d s sends %d ms', (s, ms) => expect(ttlMsOfSeconds(s)).toBe(ms));

  it.each([
    ['exactly 1 MiB can be edited', p('', { size: MiB }), null],
    ['one byte more cannot', p('', { size: MiB + 1 }), 'This value is over 1 MiB: too large to edit here.'],
    ['a truncated value must be loaded first', p('', { size: 100, truncated: true }), 'Load the full value before editing it.'],
  ] as const)('%s', (_, v, blocked) => expect(editBlocked(v)).toBe(blocked));

  it.each([
    ['text', 'v', false, 'keep', '', null],
    ['bad base64', 'not base64!', true, 'keep', '', 'The value is binary: enter it as base64.'],
    ['good base64', 'AAEC', true, 'keep', '', null],
    ['a new TTL of zero', 'v', false, 'new', '0', 'Enter a TTL in seconds.'],
    ['text over 1 MiB', 'x'.repeat(MiB + 1), false, 'keep', '', 'The value can be at most 1 MiB.'],
  ] as const)('edit value: %s', (_, value, binary, ttl, secs, error) => expect(checkEditValue(value, binary, ttl, secs)).toBe(error));

  it('edit value operation and op', () => {
    expect(editOperation('k', 'keep', '')).toBe('SET k XX KEEPTTL');
    expect(editOperation('k', 'new', '2')).toBe('SET k XX PX 2000');
    expect(editOperation('k', 'clear', '')).toBe('SET k XX');
    expect(editOp('aw==', 'AAEC', true, 'new', '2')).toEqual({ op: 'set', key: 'aw==', value: { base64: 'AAEC' }, ttl: { ms: 2000 }, condition: 'xx' });
  });

  it.each([
    ['hash', null, 'Select a field in the table first.'],
    ['set', null, 'Select a member in the table first.'],
    ['hash', p('f', { truncated: true }), "This element is shown truncated, so Calderix cannot name it exactly. It can't be removed here."],
    ['zset', p('m'), null],
  ] as const)('removing from a %s with %o selected', (kind, sel, reason) => expect(removeBlocked(kind, sel)).toBe(reason));

  it.each([
    ['string', '', '', '', 'Enter a key name.'],
    ['string', 'k', 'v', '0', 'The TTL must be a positive number of seconds.'],
    ['string', 'k', 'v', '', null],
    ['hash', 'k', '', '', 'Add at least one field.'],
    ['list', 'k', '', '', 'Add at least one value.'],
  ] as const)('new %s key %s', (type, name, value, ttl, error) => expect(checkNewKey(type, name, value, ttl, [['', '']])).toBe(error));

  it('new keys: operations and ops', () => {
    expect(newKeyOperation('string', 'k')).toBe('SET k NX');
    expect(newKeyOperation('list', 'k')).toBe('RPUSH k');
    expect(newKeyOp('string', 'k', 'v', '', [])).toEqual({ op: 'set', key: 'aw==', value: { text: 'v' }, ttl: 'clear', condition: 'nx' });
    expect(newKeyOp('stream', 'k', '', '', [['f', 'v']])).toEqual({ op: 'xadd', key: 'aw==', fields: [{ field: { text: 'f' }, value: { text: 'v' } }], create: true });
  });
});
