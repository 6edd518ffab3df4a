import { describe, expect, it } from 'vitest';
import {
  canBrowse,
  confirmSentence,
  defaultUserId,
  globMatch,
  permissionHint,
  unsupportedText,
  writeFailureText,
  writeNotice,
  writeSwitchFrom,
  writeSwitchLabel,
  writesOn,
} from './sessionModel';
import type { CacheUser, UserAccess } from './valkeyModel';

const access = (over: Partial<UserAccess> = {}): UserAccess => ({
  enabled: true, keyPatterns: ['*'], channelPatterns: [], writeKeyPatterns: [], writeCommands: [], commandsAllowed: [], commandsDenied: [],
  categoriesAllowed: [], categoriesDenied: [], readOnly: false, canSubscribe: true, canSsubscribe: false, canListChannels: false,
  canListShardChannels: false, canInfo: false, ...over,
});
const user = (userId: string, a: Partial<UserAccess> = {}, unusable: string | null = null): CacheUser => ({
  userId, userName: userId, authType: 'iam', status: 'active', accessString: 'on ~app:* -@all +@read', access: access(a), userGroupIds: ['ug'], unusable,
});

describe('the user offered', () => {
  const rw = user('rw');
  const ro = user('ro', { readOnly: true });
  const broken = user('broken', { readOnly: true }, 'off');
  it.each([
    ['the stored usable user', [rw, ro], 'rw', 'rw'],
    ['the first read-only user without a stored one', [rw, ro], null, 'ro'],
    ['a stored user that is unusable is passed over', [broken, rw], 'broken', 'rw'],
    ['a stored user no longer listed is passed over', [rw, ro], 'gone', 'ro'],
    ['the first usable when none is read-only', [broken, rw], null, 'rw'],
    ['none without usable users', [broken], null, null],
  ] as const)('%s', (_, users, stored, expected) => expect(defaultUserId(users, stored)).toBe(expected));
});

describe('the write switch', () => {
  const now = 1_000_000;
  it.each([
    ['off', { writesEnabled: false }, 0, 'Writes off', false],
    ['40 s left reads one minute', { writesEnabled: true, writesOffInMs: 40_000 }, 0, 'Writes on · 1 min', true],
    ['61 s left rounds up', { writesEnabled: true, writesOffInMs: 61_000 }, 0, 'Writes on · 2 min', true],
    ['15 min left', { writesEnabled: true, writesOffInMs: 900_000 }, 0, 'Writes on · 15 min', true],
    ['off once the time has passed, before any ping', { writesEnabled: true, writesOffInMs: 40_000 }, 40_000, 'Writes off', false],
  ] as const)('%s', (_, state, later, label, on) => {
    const w = writeSwitchFrom(state, now);
    expect(writeSwitchLabel(w, now + later)).toBe(label);
    expect(writesOn(w, now + later)).toBe(on);
  });
});

describe('which caches can be browsed', () => {
  it.each([
    [{ id: 'a', kind: 'replicationGroup', clusterMode: 'disabled' }, true, ''],
    [{ id: 'b', kind: 'replicationGroup', clusterMode: 'enabled' }, false, 'b is in cluster mode enabled. Calderix browses caches with cluster mode disabled (one shard) for now. The Overview still works.'],
    [{ id: 'c', kind: 'serverless', clusterMode: null }, false, 'c is a serverless cache. Calderix browses caches with cluster mode disabled (one shard) for now. The Overview still works.'],
    [{ id: 'd', kind: 'cacheCluster', clusterMode: 'disabled' }, false, 'd is in cluster mode disabled. Calderix browses caches with cluster mode disabled (one shard) for now. The Overview still works.'],
  ] as const)('%o', (c, ok, text) => {
    expect(canBrowse(c)).toBe(ok);
    if (!ok) expect(unsupportedText(c)).toBe(text);
  });
});

describe('the write confirmation and its outcome', () => {
  const size = (n: number) => `${n} B`;
  it.each([
    [{ title: 'Set field', operation: 'HSET user:1', size: 12, caution: 'An existing field with the same name is overwritten.' }, 'Set field: HSET user:1 on orders as app · 12 B. An existing field with the same name is overwritten.'],
    [{ title: 'Delete key', operation: 'UNLINK k', irreversible: true }, "Delete key: UNLINK k on orders as app. This can't be undone."],
    [{ title: 'Delete field', operation: 'HDEL k f', irreversible: true, caution: 'If this is the last one, Valkey deletes the key.' }, "Delete field: HDEL k f on orders as app. This can't be undone. If this is the last one, Valkey deletes the key."],
  ])('%o', (r, text) => expect(confirmSentence(r, 'orders', 'app', size)).toBe(text));

  it('a publish says that replicas are not counted', () => {
    expect(writeNotice({ reply: 'Set 1 field', command: 'HSET' }, false)).toBe('Set 1 field. (HSET)');
    expect(writeNotice({ reply: '0 subscribers received it', command: 'PUBLISH' }, true)).toBe(
      '0 subscribers received it. Subscribers connected to replicas are not counted, so 0 does not mean nobody received it. (PUBLISH)',
    );
  });

  it.each([
    ["NOPERM this user has no permissions to run the 'hset' command", "NOPERM this user has no permissions to run the 'hset' command This user's access string: on ~app:* -@all +@read"],
    ['WRONGTYPE Operation against a key holding the wrong kind of value', 'WRONGTYPE Operation against a key holding the wrong kind of value'],
  ])('a refusal %s', (text, shown) => expect(writeFailureText(text, user('app'))).toBe(shown));
});

describe('glob matching of rules', () => {
  it.each([
    ['*', 'anything', true],
    ['orders.*', 'orders.created', true],
    ['orders.*', 'billing.created', false],
    ['user:?', 'user:1', true],
    ['user:?', 'user:12', false],
    ['h[ae]llo', 'hello', true],
    ['h[ae]llo', 'hillo', false],
    ['h[^e]llo', 'hallo', true],
    ['h[^e]llo', 'hello', false],
    ['h[a-c]t', 'hbt', true],
    ['a\\*b', 'a*b', true],
    ['a\\*b', 'axb', false],
    ['[]', '[]', false],
    ['abc[', 'abc[', false],
    ['app:*', 'app', false],
  ] as const)('%s against %s', (p, n, ok) => expect(globMatch(p, n)).toBe(ok));
});

describe('permission hints under write forms', () => {
  const writer = user('w', { writeCommands: ['hset', 'set'], writeKeyPatterns: ['app:*'] });
  it.each([
    ['a command the user lacks', 'xadd', 'app:s', "This user's access string may not allow xadd. If the cache refuses it, connect as a user allowed to xadd, e.g. one marked Can write."],
    ['a key outside the write rules', 'hset', 'other:1', 'No write key rule of this user matches other:1 (app:*). The cache will likely refuse it.'],
    ['a key inside the write rules', 'hset', 'app:1', null],
    ['no key to check', 'set', null, null],
  ] as const)('%s', (_, cmd, key, hint) => expect(permissionHint(writer, cmd, key)).toBe(hint));

  it('names "none" when the user has no write key rules', () => {
    expect(permissionHint(user('x', { writeCommands: ['set'] }), 'set', 'k')).toBe('No write key rule of this user matches k (none). The cache will likely refuse it.');
  });
});
