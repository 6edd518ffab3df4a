import { describe, expect, it } from 'vitest';
import {
  atRestText,
  authLabel,
  clusterModeLabel,
  engineText,
  filterCaches,
  inTransitText,
  listEngine,
  logDeliveryLine,
  nodesText,
  primaryLabel,
  statusTone,
  userAccessLabel,
  userRulesText,
  type CacheDetail,
  type CacheUser,
  type UserAccess,
  type ValkeyCache,
} from './valkeyModel';

const cache = (over: Partial<ValkeyCache> = {}): ValkeyCache => ({
  id: 'orders', arn: 'arn:aws:elasticache:us-east-1:1:replicationgroup:orders', kind: 'replicationGroup', engine: 'valkey',
  engineVersion: '8.0.1', status: 'available', clusterMode: 'disabled', tls: true, auth: 'iam', primary: null, reader: null,
  nodeType: 'cache.t4g.micro', userGroupIds: [], members: 2, ...over,
});

const detail = (over: Partial<CacheDetail> = {}): CacheDetail => ({
  ...cache(), transitEncryptionMode: null, atRestEncryption: null, authTokenEnabled: false, securityGroups: [], subnetGroup: null,
  subnetIds: [], nodes: [], logDelivery: [], multiAz: null, automaticFailover: null, snapshotRetentionDays: null, createdMs: null,
  nodesError: null, ...over,
});

const access = (over: Partial<UserAccess> = {}): UserAccess => ({
  enabled: true, keyPatterns: [], channelPatterns: [], writeKeyPatterns: [], writeCommands: [], commandsAllowed: [], commandsDenied: [],
  categoriesAllowed: [], categoriesDenied: [], readOnly: false, canSubscribe: false, canSsubscribe: false, canListChannels: false,
  canListShardChannels: false, canInfo: false, ...over,
});

const user = (over: Partial<CacheUser> = {}, a: Partial<UserAccess> = {}): CacheUser => ({
  userId: 'app', userName: 'app', authType: 'iam', status: 'active', accessString: '', access: access(a), userGroupIds: ['ug'], unusable: null, ...over,
});

describe('cache labels', () => {
  it.each([
    ['iam', 'IAM'], ['password', 'Passwords'], ['token', 'AUTH token'], ['mixed', 'Mixed'], ['users', 'User group'], ['none', 'None'], ['other', 'other'],
  ])('auth %s reads %s', (auth, label) => expect(authLabel(auth)).toBe(label));

  it.each([
    ['disabled', 'Disabled'], ['enabled', 'Enabled'], ['compatible', 'Compatible'], [null, '—'],
  ] as const)('cluster mode %s reads %s', (mode, label) => expect(clusterModeLabel(mode)).toBe(label));

  it.each([
    ['valkey', '8.0.1', 'Valkey 8.0.1', 'valkey 8.0'],
    ['redis', '7.1.0', 'Redis OSS 7.1.0', 'redis 7.1'],
    ['redis', '7', 'Redis OSS 7', 'redis 7'],
    ['valkey', null, 'Valkey', 'valkey'],
  ] as const)('engine %s %s', (engine, engineVersion, long, short) => {
    expect(engineText({ engine, engineVersion })).toBe(long);
    expect(listEngine({ engine, engineVersion })).toBe(short);
  });

  it.each([
    ['available', 'success'], ['active', 'success'], ['deleting', 'danger'], ['create-failed', 'danger'], ['modifying', 'warning'], [null, 'warning'],
  ] as const)('status %s is %s', (status, tone) => expect(statusTone(status)).toBe(tone));

  it('filters by id, ignoring case', () => {
    const caches = [cache({ id: 'Orders' }), cache({ id: 'sessions', arn: 'x' })];
    expect(filterCaches(caches, ' ORD ').map((c) => c.id)).toEqual(['Orders']);
    expect(filterCaches(caches, '')).toHaveLength(2);
    expect(filterCaches(caches, 'zzz')).toEqual([]);
  });

  it('names the nodes or the serverless type, and the configuration endpoint of a sharded cache', () => {
    expect(nodesText(cache())).toEqual({ label: 'Nodes', value: '2 × cache.t4g.micro' });
    expect(nodesText(cache({ kind: 'serverless' }))).toEqual({ label: 'Type', value: 'Serverless' });
    expect(primaryLabel(cache())).toBe('Primary');
    expect(primaryLabel(cache({ clusterMode: 'enabled' }))).toBe('Configuration');
    expect(primaryLabel(cache({ clusterMode: 'compatible' }))).toBe('Configuration');
  });
});

describe('cache detail', () => {
  it.each([
    [{ tls: true, transitEncryptionMode: 'required' }, 'TLS required'],
    [{ tls: true, transitEncryptionMode: null }, 'TLS'],
    [{ tls: false, transitEncryptionMode: 'preferred' }, 'Off'],
  ])('in transit %o', (over, text) => expect(inTransitText(detail(over))).toBe(text));

  it.each([[true, 'Encrypted'], [false, 'Off'], [null, '—']] as const)('at rest %s', (atRest, text) =>
    expect(atRestText(detail({ atRestEncryption: atRest }))).toBe(text));

  it.each([
    [{ logType: 'slow-log', destinationType: 'cloudwatch-logs', destination: '/ec/slow', status: 'active' }, 'slow-log delivery', 'cloudwatch-logs · /ec/slow · active'],
    [{ logType: null, destinationType: 'kinesis-firehose', destination: null, status: 'enabling' }, 'Log delivery', 'kinesis-firehose · enabling'],
    [{ logType: null, destinationType: null, destination: null, status: null }, 'Log delivery', '—'],
  ])('log delivery %o', (l, label, value) => expect(logDeliveryLine(l)).toEqual({ label, value }));
});

describe('cache users', () => {
  it.each([
    [user({ unusable: 'IAM users only for now.', authType: 'password' }), 'Not IAM'],
    [user({ unusable: 'This user is turned off (its access string has no "on").' }), 'Unusable'],
    [user({}, { readOnly: true }), 'Read-only'],
    [user(), 'Can write'],
  ])('access of %#', (u, text) => expect(userAccessLabel(u).text).toBe(text));

  it('explains that writes stay off for a user who can write', () => {
    expect(userAccessLabel(user()).title).toBe('This user can write. Writes stay off until you turn them on.');
  });

  it.each([
    [{ keyPatterns: ['app:*', 'logs:*'], channelPatterns: ['*'], categoriesAllowed: ['read'], commandsAllowed: ['info', 'pubsub'] }, 'keys app:* logs:* · channels * · @read info pubsub'],
    [{}, 'keys no keys · channels no channels · nothing'],
    [{ categoriesAllowed: ['all'] }, 'keys no keys · channels no channels · @all'],
  ])('rules %o', (a, text) => expect(userRulesText(user({}, a))).toBe(text));
});
