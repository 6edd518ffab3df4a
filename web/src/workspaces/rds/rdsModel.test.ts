import { describe, expect, it } from 'vitest';
import type { TunnelView } from '../../components/tunnel/tunnelClient';
import {
  appendToDraft,
  checkConnect,
  chosenTunnel,
  connectRequest,
  DEFAULT_FORM,
  elsewhereTunnel,
  filterTargets,
  formFrom,
  parseFavourites,
  programTunnelChoice,
  rdsTargetKey,
  reconnectRequest,
  relativeTime,
  storeFavourites,
  targetKindLine,
  tunnelsTo,
  withLabel,
  type RdsTarget,
  type SavedConnection,
} from './rdsModel';

const target = (over: Partial<RdsTarget> = {}): RdsTarget => ({
  id: 'arn:db', resourceArn: 'arn:db', identifier: 'orders', engine: 'aurora-postgresql', engineVersion: '15.4',
  endpoint: 'w.example', readerEndpoint: 'r.example', port: 5432, status: 'available', kind: 'auroraCluster', ...over,
});

const tunnel = (id: string, host: string, state: TunnelView['state'], over: Partial<TunnelView> = {}): TunnelView => ({
  id, name: `t-${id}`, profile: 'p', region: 'eu-west-1', kind: 'rds', resource: null, forwards: [{ host, port: 5432 }], state, ...over,
});

const saved = (over: Partial<SavedConnection> = {}): SavedConnection => ({
  id: 'c1', targetKey: 'p|eu-west-1|orders', mode: 'write', endpoint: 'r.example', port: 5432, localPort: 0,
  username: 'app', database: 'orders', lastUsedAt: 0, ...over,
});

describe('targets', () => {
  it('keys, labels and filters', () => {
    expect(rdsTargetKey('p', 'eu-west-1', 'orders')).toBe('p|eu-west-1|orders');
    expect(targetKindLine(target())).toBe('Aurora PostgreSQL · writer + reader');
    expect(targetKindLine(target({ kind: 'instance', readerEndpoint: null }))).toBe('RDS instance');
    expect(targetKindLine(target({ kind: 'multiAzCluster', readerEndpoint: null }))).toBe('Multi-AZ cluster');
    const list = [target({ identifier: 'Orders-DB' }), target({ identifier: 'billing' })];
    expect(filterTargets(list, ' orders').map((t) => t.identifier)).toEqual(['Orders-DB']);
    expect(filterTargets(list, '')).toHaveLength(2);
  });

  it('fills the form from the most recent saved connection', () => {
    expect(formFrom(target(), undefined)).toEqual(DEFAULT_FORM);
    expect(formFrom(target(), saved())).toEqual({ mode: 'write', endpoint: 'reader', localPort: '', user: 'app', database: 'orders' });
    expect(formFrom(target({ readerEndpoint: null }), saved({ localPort: 15432 })).endpoint).toBe('writer');
    expect(formFrom(target(), saved({ localPort: 15432 })).localPort).toBe('15432');
  });
});

describe('tunnel choice', () => {
  const all = [tunnel('a', 'w.example', 'stopped'), tunnel('b', 'W.EXAMPLE', 'connected'), tunnel('c', 'r.example', 'connected')];
  it('matches the chosen endpoint only', () => {
    expect(tunnelsTo(all, 'w.example', 5432).map((t) => t.id)).toEqual(['a', 'b']);
    expect(tunnelsTo(all, 'r.example', 5432).map((t) => t.id)).toEqual(['c']);
    expect(tunnelsTo(all, 'w.example', 5433)).toEqual([]);
  });
  it('picks the stored tunnel, else the first running one, never with "own"', () => {
    const matching = tunnelsTo(all, 'w.example', 5432);
    const cases: [string | null, string | null][] = [[null, 'b'], ['a', 'a'], ['own', null], ['gone', 'b']];
    for (const [stored, id] of cases) expect(chosenTunnel(matching, stored)?.id ?? null).toBe(id);
    expect(programTunnelChoice(matching)).toBe('b');
    expect(programTunnelChoice([all[0]])).toBe('a');
    expect(elsewhereTunnel(all, [], 'p')?.id).toBe('b');
    expect(elsewhereTunnel(all, matching, 'p')).toBeNull();
    expect(elsewhereTunnel(all, [], 'other')).toBeNull();
  });
});

describe('connect checks and requests', () => {
  const form = { mode: 'read' as const, endpoint: 'writer' as const, localPort: '15432', user: ' app ', database: ' orders ' };
  it('reports the first failing check', () => {
    const cases: [Partial<typeof form>, TunnelView | null, string | null][] = [
      [{}, tunnel('a', 'w', 'stopped'), 'Start the tunnel “t-a” first.'],
      [{ localPort: '' }, null, 'Enter the local port your tunnel listens on (1–65535).'],
      [{ localPort: '0' }, null, 'Enter the local port your tunnel listens on (1–65535).'],
      [{ localPort: '65536' }, null, 'Enter the local port your tunnel listens on (1–65535).'],
      [{ localPort: '5432x' }, null, 'Enter the local port your tunnel listens on (1–65535).'],
      [{ localPort: '65535', user: '  ' }, null, 'Enter the database user and database name.'],
      [{ localPort: '' }, tunnel('b', 'w', 'connected'), null],
      [{}, null, null],
    ];
    for (const [over, t, expected] of cases) expect(checkConnect({ ...form, ...over }, t)).toBe(expected);
  });
  it('sends the tunnel id with local port 0, else the typed port', () => {
    expect(connectRequest(target(), 'p', 'eu-west-1', form, null)).toEqual({
      targetKey: 'p|eu-west-1|orders', mode: 'read', profile: 'p', region: 'eu-west-1', host: 'w.example', port: 5432, localPort: 15432, user: 'app', database: 'orders',
    });
    const through = connectRequest(target(), 'p', 'eu-west-1', { ...form, endpoint: 'reader' }, tunnel('c', 'r.example', 'connected'));
    expect(through.localPort).toBe(0);
    expect(through.tunnelId).toBe('c');
    expect(through.host).toBe('r.example');
  });
  it('reconnects a tunnel connection with the stored choice unless it is "own"', () => {
    expect(reconnectRequest(target(), 'p', 'eu-west-1', saved(), 'own').tunnelId).toBeUndefined();
    expect(reconnectRequest(target(), 'p', 'eu-west-1', saved(), null).tunnelId).toBeUndefined();
    expect(reconnectRequest(target(), 'p', 'eu-west-1', saved(), 'c').tunnelId).toBe('c');
    expect(reconnectRequest(target(), 'p', 'eu-west-1', saved({ localPort: 15432 }), 'c').tunnelId).toBeUndefined();
  });
});

describe('texts of time and drafts', () => {
  it('says how long ago', () => {
    const now = 10 * 86_400_000;
    const cases: [number, string][] = [[0, 'just now'], [59_999, 'just now'], [60_000, '1 min ago'], [3_599_999, '59 min ago'], [3_600_000, '1 h ago'], [5_400_000, '2 h ago'], [86_400_000, 'DATE']];
    for (const [ago, text] of cases) expect(relativeTime(now - ago, now, () => 'DATE')).toBe(text);
  });
  it('appends a statement after a blank line, or stores it trimmed alone', () => {
    expect(appendToDraft('', '  select 1  ')).toBe('select 1');
    expect(appendToDraft('  \n', 'select 1')).toBe('select 1');
    expect(appendToDraft('select 0;\n\n', 'select 1')).toBe('select 0;\n\nselect 1');
  });
});

describe('favourites', () => {
  it('keeps entries with all six texts; unreadable values read as none', () => {
    const good = { id: '1', profile: 'p', region: 'r', target: 't', database: 'd', sql: 'select 1', label: 'L' };
    expect(parseFavourites(JSON.stringify([good, { ...good, sql: 1 }, { ...good, id: undefined }, null, 'x']))).toEqual([good]);
    expect(parseFavourites('{')).toEqual([]);
    expect(parseFavourites('{"a":1}')).toEqual([]);
    expect(parseFavourites(null)).toEqual([]);
    expect(parseFavourites(JSON.stringify([{ ...good, label: '  ' }]))[0].label).toBeUndefined();
  });
  it('says when the favourites could not be stored', () => {
    const list = parseFavourites(JSON.stringify([{ id: '1', profile: 'p', region: 'r', target: 't', database: 'd', sql: 's' }]));
    const stored: string[] = [];
    expect(storeFavourites({ setItem: (_k, v) => void stored.push(v) }, list)).toBe(true);
    expect(JSON.parse(stored[0])).toEqual(list);
    expect(storeFavourites({ setItem: () => { throw new Error('QuotaExceededError'); } }, list)).toBe(false);
    expect(storeFavourites(null, list)).toBe(false);
  });
  it('removes a blank label', () => {
    const f = { id: '1', profile: 'p', region: 'r', target: 't', database: 'd', sql: 's', label: 'old' };
    expect(withLabel(f, '  ').label).toBeUndefined();
    expect(withLabel(f, ' new ').label).toBe('new');
  });
});
