import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addFavourite,
  canLoadMoreGroups,
  DEFAULT_QUERY,
  draftKey,
  draftWriter,
  favouriteTarget,
  favouriteTitle,
  LOGS_FAVOURITES_KEY,
  parseOpenRequest,
  groupSummary,
  parseFavourite,
  readDraft,
  readFavourites,
  removeSame,
  renameFavourite,
  sameFavourite,
  type LogsFavourite,
  withGroupPage,
} from './logsModel';

const groups = (logGroups: string[], profile = 'prod', region = 'eu-west-1') => ({ profile, region, logGroups });
const fav = (over: Partial<LogsFavourite> = {}): LogsFavourite => ({ id: 'f1', kind: 'filter', text: 'ERROR', scope: 'any', ...over });

describe('favourite records', () => {
  const long = (n: number) => 'x'.repeat(n);
  it.each<[string, unknown, LogsFavourite | undefined]>([
    ['minimal any', { id: 'a', kind: 'insights', text: 'fields @message', scope: 'any' }, { id: 'a', kind: 'insights', text: 'fields @message', scope: 'any' }],
    ['all optional fields', { id: 'a', kind: 'filter', text: 'ERROR', timeRange: '7d', view: 'tail', label: 'API', scope: groups(['/a']) }, { id: 'a', kind: 'filter', text: 'ERROR', timeRange: '7d', view: 'tail', label: 'API', scope: groups(['/a']) }],
    ['unknown kind', { id: 'a', kind: 'query', text: 'x', scope: 'any' }, undefined],
    ['empty text', { id: 'a', kind: 'filter', text: '', scope: 'any' }, undefined],
    ['text of 10,000 kept', { id: 'a', kind: 'filter', text: long(10_000), scope: 'any' }, { id: 'a', kind: 'filter', text: long(10_000), scope: 'any' }],
    ['text of 10,001 dropped', { id: 'a', kind: 'filter', text: long(10_001), scope: 'any' }, undefined],
    ['id of 129 dropped', { id: long(129), kind: 'filter', text: 'x', scope: 'any' }, undefined],
    ['custom time range is not stored', { id: 'a', kind: 'filter', text: 'x', timeRange: 'custom', scope: 'any' }, undefined],
    ['view on a query', { id: 'a', kind: 'insights', text: 'x', view: 'search', scope: 'any' }, undefined],
    ['label of 81', { id: 'a', kind: 'filter', text: 'x', label: long(81), scope: 'any' }, undefined],
    ['bad groups dropped, one remains', { id: 'a', kind: 'filter', text: 'x', scope: groups(['', long(513), '/ok']) }, { id: 'a', kind: 'filter', text: 'x', scope: groups(['/ok']) }],
    ['no group remains', { id: 'a', kind: 'filter', text: 'x', scope: groups(['']) }, undefined],
    ['profile of 129', { id: 'a', kind: 'filter', text: 'x', scope: groups(['/a'], long(129)) }, undefined],
    ['not an object', 'x', undefined],
  ])('%s', (_, raw, want) => {
    expect(parseFavourite(raw)).toEqual(want);
  });

  it('reads a stored list, dropping what breaks the rules', () => {
    localStorage.setItem(LOGS_FAVOURITES_KEY, JSON.stringify([fav(), { id: '' }, fav({ id: 'f2', kind: 'insights' })]));
    expect(readFavourites().map((f) => f.id)).toEqual(['f1', 'f2']);
    localStorage.setItem(LOGS_FAVOURITES_KEY, '{not json');
    expect(readFavourites()).toEqual([]);
  });
});

describe('same favourites', () => {
  it.each<[string, LogsFavourite, LogsFavourite, boolean]>([
    ['trimmed texts agree', fav({ text: ' ERROR \n' }), fav(), true],
    ['kinds differ', fav({ kind: 'insights' }), fav(), false],
    ['any against groups', fav(), fav({ scope: groups(['/a']) }), true],
    ['same groups in another order', fav({ scope: groups(['/a', '/b']) }), fav({ scope: groups(['/b', '/a']) }), true],
    ['other groups', fav({ scope: groups(['/a']) }), fav({ scope: groups(['/a', '/b']) }), false],
    ['other region', fav({ scope: groups(['/a']) }), fav({ scope: groups(['/a'], 'prod', 'us-east-1') }), false],
  ])('%s', (_, a, b, want) => {
    expect(sameFavourite(a, b)).toBe(want);
  });

  it('adds only a new one, removes every same one, renames by id', () => {
    const list = [fav(), fav({ id: 'f2', scope: groups(['/a']) })];
    expect(addFavourite(list, fav({ id: 'f3', text: 'ERROR ' }))).toHaveLength(2);
    expect(addFavourite(list, fav({ id: 'f3', text: 'WARN' }))).toHaveLength(3);
    expect(removeSame(list, fav({ scope: groups(['/zzz']) })).map((f) => f.id)).toEqual(['f2']);
    expect(removeSame(list, fav({ scope: 'any' }))).toEqual([]);
    expect(renameFavourite(list, 'f1', '  API errors  ')[0].label).toBe('API errors');
    expect('label' in renameFavourite([fav({ label: 'x' })], 'f1', '   ')[0]).toBe(false);
  });
});

describe('favourite titles', () => {
  it.each<[string, LogsFavourite, string]>([
    ['filter on any group', fav(), 'Filter · ERROR · any log group'],
    ['tail filter on one group', fav({ view: 'tail', scope: groups(['/aws/lambda/api']) }), 'Tail filter · ERROR · /aws/lambda/api'],
    ['query: first non-blank line, three groups', fav({ kind: 'insights', text: '\n  fields @message  \n| limit 5', scope: groups(['/a', '/b', '/c']) }), 'Insights · fields @message · /a +2'],
    ['a line of 60 is kept', fav({ text: 'y'.repeat(60) }), `Filter · ${'y'.repeat(60)} · any log group`],
    ['a line of 61 is cut to 59 and an ellipsis', fav({ text: 'y'.repeat(61) }), `Filter · ${'y'.repeat(59)}… · any log group`],
  ])('%s', (_, f, want) => {
    expect(favouriteTitle(f)).toBe(want);
  });
});

describe('where a favourite opens', () => {
  const here = { profile: 'prod', region: 'eu-west-1', profiles: ['prod', 'dev'], worked: ['/w'] };
  it.each<[string, LogsFavourite, typeof here, unknown]>([
    ['any: the groups worked on', fav(), here, { kind: 'here', groups: ['/w'] }],
    ['any without groups', fav(), { ...here, worked: [] }, { kind: 'noGroups' }],
    ['groups here', fav({ scope: groups(['/a']) }), here, { kind: 'here', groups: ['/a'] }],
    ['groups of another region', fav({ scope: groups(['/a'], 'prod', 'us-east-1') }), here, { kind: 'switch', profile: 'prod', region: 'us-east-1', groups: ['/a'] }],
    ['groups of a missing profile', fav({ scope: groups(['/a'], 'gone') }), here, { kind: 'profileMissing', profile: 'gone' }],
  ])('%s', (_, f, current, want) => {
    expect(favouriteTarget(f, current)).toEqual(want);
  });
});

describe('drafts', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('keys by profile and region, the default region as "default"', () => {
    expect(draftKey('prod', 'eu-west-1')).toBe('calderix.logs.draft.prod.eu-west-1');
    expect(draftKey('prod', '')).toBe('calderix.logs.draft.prod.default');
  });

  it.each<[string, string | null, { query: string; filter: string }]>([
    ['missing', null, { query: DEFAULT_QUERY, filter: '' }],
    ['unreadable', '{oops', { query: DEFAULT_QUERY, filter: '' }],
    ['partial', JSON.stringify({ filter: 'ERROR' }), { query: DEFAULT_QUERY, filter: 'ERROR' }],
    ['whole', JSON.stringify({ query: 'fields x', filter: 'WARN' }), { query: 'fields x', filter: 'WARN' }],
  ])('reads a %s draft', (_, raw, want) => {
    if (raw !== null) localStorage.setItem(draftKey('p', 'r'), raw);
    expect(readDraft('p', 'r')).toEqual(want);
  });

  it('writes 500 ms after the last edit, and an edit before a switch goes to its own scope', () => {
    const writer = draftWriter();
    writer.edit('prod', 'eu-west-1', { query: 'q1', filter: '' });
    vi.advanceTimersByTime(499);
    writer.edit('prod', 'eu-west-1', { query: 'q2', filter: '' });
    vi.advanceTimersByTime(499);
    expect(localStorage.getItem(draftKey('prod', 'eu-west-1'))).toBeNull();
    vi.advanceTimersByTime(1);
    expect(readDraft('prod', 'eu-west-1').query).toBe('q2');

    writer.edit('prod', 'eu-west-1', { query: 'edited right before the switch', filter: '' });
    writer.edit('dev', '', { query: 'dev query', filter: 'x' });
    expect(readDraft('prod', 'eu-west-1').query).toBe('edited right before the switch');
    expect(localStorage.getItem(draftKey('dev', ''))).toBeNull();
    vi.advanceTimersByTime(500);
    expect(readDraft('dev', '')).toEqual({ query: 'dev query', filter: 'x' });
    expect(readDraft('prod', 'eu-west-1').query).toBe('edited right before the switch');
  });
});

describe('open requests', () => {
  it.each([
    ['favourite:abc', { kind: 'favourite', id: 'abc' }],
    ['stream:/ecs/web|ecs/web/0f1e', { kind: 'stream', group: '/ecs/web', stream: 'ecs/web/0f1e' }],
    ['stream:/aws/lambda/x|2026/01/01/[$LATEST]a|b', { kind: 'stream', group: '/aws/lambda/x', stream: '2026/01/01/[$LATEST]a|b' }],
    ['stream:/ecs/web|', { kind: 'group', group: '/ecs/web' }],
    ['stream:/ecs/web', { kind: 'group', group: '/ecs/web' }],
    ['group:/ecs/web', { kind: 'group', group: '/ecs/web' }],
    ['/aws/lambda/orders-api', { kind: 'group', group: '/aws/lambda/orders-api' }],
    ['stream:|s', null],
    ['group:', null],
    ['favourite:', null],
    ['', null],
  ])('%s', (id, want) => {
    expect(parseOpenRequest(id)).toEqual(want);
  });
});

describe('the group summary', () => {
  const size = (b: number | null) => `${b ?? 0} B`;
  const date = (ms: number) => `day ${ms}`;
  const full = { storedBytes: 2048, retentionDays: 1, logGroupClass: 'INFREQUENT_ACCESS', creationTime: 5, kmsKeyId: 'key/abcd' };
  it.each([
    { name: 'every detail', g: full, worked: 1, want: ['2048 B', '1 day', 'day 5', 'Infrequent access', 'key/abcd'] },
    { name: 'never expires, standard, AWS owned key', g: { ...full, retentionDays: null, logGroupClass: 'STANDARD', kmsKeyId: null }, worked: 1, want: ['2048 B', 'Never expires', 'day 5', 'Standard', 'AWS owned key'] },
    { name: 'a raw class and 30 days', g: { ...full, retentionDays: 30, logGroupClass: 'DELIVERY' }, worked: 1, want: ['2048 B', '30 days', 'day 5', 'DELIVERY', 'key/abcd'] },
    { name: 'details not read', g: { storedBytes: null, retentionDays: null, logGroupClass: null }, worked: 1, want: ['—', '—', '—', '—', '—'] },
    { name: 'several groups', g: full, worked: 3, want: ['2048 B', '1 day', 'day 5', 'Infrequent access', 'key/abcd', '3 groups'] },
  ])('$name', ({ g, worked, want }) => {
    const items = groupSummary(g, worked, size, date);
    expect(items.map((i) => i.value)).toEqual(want);
    expect(items.map((i) => i.label)).toEqual(['Size', 'Retention', 'Created', 'Class', 'KMS', 'Selected'].slice(0, want.length));
  });
});

describe('the group list limit', () => {
  const names = (n: number, from = 0) => Array.from({ length: n }, (_, i) => `g${from + i}`);

  it.each<[string, number | null, number, boolean, number]>([
    ['a first page replaces the list', 10, 50, false, 50],
    ['a further page is appended', 4_000, 50, true, 4_050],
    ['the list stops at 5,000', 4_990, 50, true, 5_000],
    ['a first page is cut to 5,000 too', null, 6_000, false, 5_000],
  ])('%s', (_, old, page, appended, length) => {
    const list = withGroupPage(old === null ? null : names(old), names(page, 100_000), appended);
    expect(list.length).toBe(length);
  });

  it.each<[number, string | null, boolean, boolean]>([
    [100, 'next', false, true],
    [100, null, false, false],
    [100, 'next', true, false],
    [4_999, 'next', false, true],
    [5_000, 'next', false, false],
  ])('%i loaded, token %s, failed %s: load more %s', (count, token, failed, more) => {
    expect(canLoadMoreGroups(count, token, failed)).toBe(more);
  });
});
