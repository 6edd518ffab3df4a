import { describe, expect, it } from 'vitest';
import type { KeyAnswer } from './keysModel';
import {
  addRecent,
  channelRuleCheck,
  foundChannels,
  foundTitle,
  latestCount,
  liveSize,
  publishSuggestions,
  pubsubStyle,
  readLiveLimits,
  readRecents,
  streamRows,
  styleHint,
  subscribesToEverything,
  subscriptionCheck,
  type LiveMessage,
} from './liveModel';
import type { CacheUser, UserAccess } from './valkeyModel';

const access = (over: Partial<UserAccess> = {}): UserAccess => ({
  enabled: true, keyPatterns: ['*'], channelPatterns: [], writeKeyPatterns: [], writeCommands: [], commandsAllowed: [], commandsDenied: [],
  categoriesAllowed: [], categoriesDenied: [], readOnly: false, canSubscribe: true, canSsubscribe: true, canListChannels: false,
  canListShardChannels: false, canInfo: false, ...over,
});
const user = (userId: string, a: Partial<UserAccess> = {}): CacheUser => ({
  userId, userName: userId, authType: 'iam', status: 'active', accessString: '', access: access(a), userGroupIds: ['ug'], unusable: null,
});
const text = (t: string, truncated = false) => ({ encoding: 'text' as const, text: t, size: t.length, truncated });

describe('publish suggestions', () => {
  const recents = (over: Partial<Record<'channel' | 'shardChannel', string[]>> = {}) => ({ ...readRecents(null), ...over });
  it.each([
    { name: 'nothing known', recents: recents(), users: [], heard: [], want: [] },
    { name: 'recents first, then rule channels, then heard ones', recents: recents({ channel: ['a'], shardChannel: ['s'] }), users: [user('u', { channelPatterns: ['orders.*', 'news', 'a'] })], heard: [{ name: 'billing' }, { name: 'news' }], want: ['a', 's', 'news', 'billing'] },
    { name: 'rule patterns are not channel names', recents: recents(), users: [user('u', { channelPatterns: ['*', 'x?', 'y[12]'] }), user('v', { channelPatterns: ['plain'] })], heard: [], want: ['plain'] },
  ])('$name', ({ recents: r, users, heard, want }) => expect(publishSuggestions(r, users, heard)).toEqual(want));

  it('offers at most 200 names', () => {
    const heard = Array.from({ length: 250 }, (_, i) => ({ name: `ch${i}` }));
    const got = publishSuggestions(recents({ channel: ['first'] }), [], heard);
    expect(got).toHaveLength(200);
    expect(got[0]).toBe('first');
    expect(got[199]).toBe('ch198');
  });
});

describe('live limits and recents', () => {
  it.each([
    [null, 1000, 8],
    [{ maxMessages: 250.9, maxMiB: 2 }, 250, 2],
    [{ maxMessages: 0, maxMiB: -1 }, 1000, 8],
    [{ maxMessages: 9000, maxMiB: 64 }, 5000, 32],
    [{ maxMessages: 'x' }, 1000, 8],
  ] as const)('%o', (raw, messages, mib) => expect(readLiveLimits(raw)).toEqual({ maxMessages: messages, maxMiB: mib }));

  it('recents read leniently, move a name to the front and keep 20', () => {
    const r = readRecents({ channel: ['a', 'b', 'a', 3, ''], stream: 'nope' });
    expect(r.channel).toEqual(['a', 'b']);
    expect(r.stream).toEqual([]);
    expect(addRecent(r, 'channel', 'b').channel).toEqual(['b', 'a']);
    let many = readRecents(null);
    for (let i = 0; i < 25; i++) many = addRecent(many, 'pattern', `p${i}`);
    expect(many.pattern.length).toBe(20);
    expect(many.pattern[0]).toBe('p24');
    expect(readRecents('garbage').keyPattern).toEqual([]);
  });

  it('the size of a live message for the memory limit', () => {
    const m: LiveMessage = { kind: 'entry', channel: 'abc', pattern: 'a*', id: '1-0', payload: text('hello'), fields: [{ field: text('f'), value: text('vv') }], size: 0, receivedAt: 0 };
    expect(liveSize(m)).toBe(96 + 3 + 2 + 3 + 5 + (1 + 2 + 32));
  });
});

describe('subscription checks', () => {
  const orders = user('orders', { channelPatterns: ['orders.*'] });
  it.each([
    ['a sharded glob is refused', orders, 'sharded', 'orders.*', 'Sharded channels take exact names: SSUBSCRIBE has no pattern form. Find channels → Shard channels lists the names in use.'],
    ['the same text as a pattern exactly as the rule', orders, 'pattern', 'orders.*', null],
    ['a pattern not among the rules', orders, 'pattern', 'orders.c*', 'This user can only subscribe to these patterns, exactly as written: orders.*. ElastiCache compares PSUBSCRIBE patterns literally.'],
    ['a channel matching the rule', orders, 'channel', 'orders.created', null],
    ['a channel outside the rule', orders, 'channel', 'billing.created', 'No channel rule of this user matches billing.created. Its channel rules are: orders.*.'],
    ['sharded without +ssubscribe', user('n', { canSsubscribe: false }), 'sharded', 'x', 'This user may not use sharded Pub/Sub: its access string has no +ssubscribe.'],
    ['a blank name', orders, 'channel', ' ', 'Enter a name.'],
    ['a user without channel rules', user('none'), 'channel', 'a', 'No channel rule of this user matches a. Its channel rules are: none.'],
  ] as const)('%s', (_, u, kind, name, error) => expect(subscriptionCheck(u, kind, name)).toBe(error));

  it('without a connected user every name is allowed', () => expect(channelRuleCheck(null, 'pattern', 'x*')).toBeNull());

  it.each([
    [[{ kind: 'pattern', name: '**' }], true],
    [[{ kind: 'pattern', name: '*' }], true],
    [[{ kind: 'pattern', name: 'orders.*' }], false],
    [[{ kind: 'channel', name: '*' }], false],
  ] as const)('subscribing to %o asks first: %s', (entries, asks) => expect(subscribesToEverything(entries)).toBe(asks));
});

describe('Pub/Sub style of the users', () => {
  const sp = (id: string) => user(id, { writeCommands: ['spublish'] });
  const pub = (id: string) => user(id, { writeCommands: ['publish'] });
  it.each([
    ['sharded publishers', [sp('a'), user('r')], 'sharded'],
    ['classic publishers', [pub('a'), pub('b')], 'classic'],
    ['both kinds', [sp('a'), pub('b')], null],
    ['judged by subscribers', [user('s', { canSubscribe: false, canSsubscribe: true })], 'sharded'],
    ['nobody limited', [user('x')], null],
  ] as const)('%s', (_, users, style) => expect(pubsubStyle(users).style).toBe(style));

  it.each([
    [[sp('a')], 'sharded', false, "Sharded, like this cache's services: a publishes with SPUBLISH only. Sharded channels take exact names, no patterns."],
    [[sp('a'), sp('b')], 'pattern', false, "This cache's services use sharded Pub/Sub: a, b publish with SPUBLISH only. Pattern subscriptions never hear those messages; choose Sharded (this user may not SSUBSCRIBE: connect as one that may)."],
    [[pub('a'), pub('b'), pub('c'), pub('d')], 'channel', true, "Classic Pub/Sub, like this cache's services: a, b, c and 1 more publish with PUBLISH only."],
    [[sp('a'), pub('b')], 'channel', true, 'Both kinds are in use: a publishes with SPUBLISH only; b publishes with PUBLISH only. SPUBLISH only reaches Sharded subscriptions, and PUBLISH only Channel and Pattern ones.'],
  ] as const)('hint %#', (users, kind, canSs, text) => expect(styleHint(users, kind, canSs).text).toBe(text));
});

describe('streams read at once', () => {
  const stream = (entries: { id: string; timeMs?: number }[]): KeyAnswer => ({
    key: { text: 's', base64: 'cw==' }, type: 'stream', ttlMs: null, encoding: null, memoryBytes: null, length: entries.length, pageSize: 100, notes: [],
    body: { kind: 'stream', entries: entries.map((e) => ({ ...e, fields: [{ field: text('f'), value: text('vv') }] })) },
  });
  it('rows sorted by milliseconds then sequence, keys that are not streams reported', () => {
    const { rows, notStreams } = streamRows(
      [
        { stream: 'a', answer: stream([{ id: '10-1' }, { id: '9-0' }]) },
        { stream: 'b', answer: stream([{ id: '10-0', timeMs: 10 }, { id: '100-0' }]) },
        { stream: 'c', answer: { ...stream([]), body: { kind: 'missing' } } },
      ],
      5,
    );
    expect(rows.map((r) => `${r.channel}:${r.id}`)).toEqual(['a:9-0', 'b:10-0', 'a:10-1', 'b:100-0']);
    expect(rows[0].size).toBe(3);
    expect(rows[0].receivedAt).toBe(9);
    expect(notStreams).toEqual(['c']);
  });

  it.each([['50', 50], ['0', 100], ['501', 100], ['abc', 100], ['1', 1], ['2.5', 100]] as const)('latest %s reads %d', (t, n) => expect(latestCount(t)).toBe(n));
});

describe('channels found', () => {
  it('one entry per kind and name with its sources, counted ones first', () => {
    const users = [user('a', { channelPatterns: ['orders.*', 'news'] }), user('b', { channelPatterns: ['news'] })];
    const found = foundChannels(users, [{ name: 'news', messages: 3 }, { name: 'billing', messages: 7 }], ['news', 'zeta'], ['shard-1']);
    expect(found.map((f) => [f.kind, f.name, f.count, f.sources.join('+')])).toEqual([
      ['channel', 'billing', 7, 'heard'],
      ['channel', 'news', 3, 'rules+heard+active'],
      ['channel', 'zeta', null, 'active'],
      ['pattern', 'orders.*', null, 'rules'],
      ['sharded', 'shard-1', null, 'shard'],
    ]);
    expect(foundTitle(found[1])).toBe('Add as a channel · From access rules, Heard, PUBSUB CHANNELS');
    expect(foundTitle(found[3])).toBe('Add as a pattern · From access rules');
  });

  it('literal rule names count as sharded channels when the services use sharded Pub/Sub', () => {
    const users = [user('svc', { writeCommands: ['spublish'], channelPatterns: ['orders'] })];
    expect(foundChannels(users, [], [], []).map((f) => f.kind)).toEqual(['sharded']);
  });
});
