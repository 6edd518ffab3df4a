import { describe, expect, it } from 'vitest';
import {
  brokerForwards,
  cacheOption,
  defaultName,
  editorChecks,
  editorForm,
  formToSend,
  forwardsSummary,
  localPortHint,
  withKind,
  withLocalAccess,
  type EditorForm,
} from './editorModel';
import {
  commandLines,
  defaultTunnel,
  isRunning,
  savedForm,
  sessionRows,
  stateLabel,
  stateNotice,
  stateNoticeTone,
  stateTone,
  suggestedLocalPort,
  testResultText,
  tunnelsTo,
  valkeyExample,
  type SavedTunnel,
  type TunnelState,
  type TunnelView,
} from './tunnelsModel';

const BASTION = 'i-0123456789abcdef0';

function tunnel(over: Partial<SavedTunnel> = {}): SavedTunnel {
  return { ...defaultTunnel('dev', 'eu-west-1'), instanceId: BASTION, ...over };
}

function view(over: Partial<TunnelView> = {}): TunnelView {
  return { ...tunnel({ id: 't1', name: 'orders-db', kind: 'custom', forwards: [{ host: 'db.internal', port: 5432 }] }), state: 'stopped', sessions: [], ...over };
}

function form(over: Partial<SavedTunnel>, more: Partial<EditorForm> = {}): EditorForm {
  return { ...editorForm(tunnel(over)), ...more };
}

const brokers = (n: number) => Array.from({ length: n }, (_, i) => ({ host: `b-${i + 1}.kafka`, port: 9098 }));

describe('states', () => {
  it.each<[TunnelState, number | null, string, string, boolean]>([
    ['connecting', null, 'Connecting', 'warning', true],
    ['connected', null, 'Connected', 'success', true],
    ['reconnecting', null, 'Reconnecting', 'warning', true],
    ['reconnecting', 3, 'Reconnecting (attempt 3)', 'warning', true],
    ['stale', null, 'Stale', 'warning', true],
    ['signIn', null, 'Sign in', 'danger', false],
    ['closed', null, 'Stopped', 'danger', false],
    ['stopped', null, 'Stopped', 'muted', false],
  ])('%s (attempt %s) reads %s', (state, attempt, label, tone, running) => {
    expect(stateLabel(state, attempt)).toBe(label);
    expect(stateTone(state)).toBe(tone);
    expect(isRunning(state)).toBe(running);
  });

  it.each([
    [{ state: 'signIn' as const, reason: 'Your session expired.' }, 'Your session expired. Then choose Start again.'],
    [{ state: 'signIn' as const, reason: null }, ' Then choose Start again.'],
    [{ state: 'closed' as const, reason: 'SSM cannot reach that instance.' }, 'SSM cannot reach that instance.'],
    [{ state: 'closed' as const, reason: null }, null],
    [{ state: 'connected' as const, reason: null }, null],
    [{ state: 'connected' as const, reason: 'At 21:04:05 a connection on port 5432 was closed: its program had read nothing for 2 minutes while 12 MB waited for it.' }, 'At 21:04:05 a connection on port 5432 was closed: its program had read nothing for 2 minutes while 12 MB waited for it.'],
    [{ state: 'stale' as const, reason: 'Nothing has come from the bastion for 61 seconds; the tunnel is waiting for its answer.' }, 'Nothing has come from the bastion for 61 seconds; the tunnel is waiting for its answer.'],
    [{ state: 'stopped' as const, reason: 'Stopped after 10 minutes without connections.' }, 'Stopped after 10 minutes without connections.'],
    [{ state: 'reconnecting' as const, reason: 'Reconnecting: the SSM connection dropped.' }, 'Reconnecting: the SSM connection dropped.'],
  ])('state notice of %o', (t, text) => {
    expect(stateNotice(t)).toBe(text);
  });

  it.each([
    ['closed', 'error'],
    ['signIn', 'warning'],
    ['reconnecting', 'warning'],
    ['connected', 'info'],
    ['stopped', 'info'],
  ] as const)('state notice tone of %s', (state, tone) => {
    expect(stateNoticeTone(state)).toBe(tone);
  });
});

describe('tunnel client utilities', () => {
  it('gives the default tunnel', () => {
    expect(defaultTunnel('p', 'r')).toEqual({
      id: '', name: '', profile: 'p', region: 'r', instanceId: '', documentName: 'AWS-StartPortForwardingSessionToRemoteHost',
      kind: 'rds', resource: null, forwards: [], keepOpen: false, localAccess: false, localPort: null,
    });
  });

  it.each([
    [5432, 15432],
    [55535, 65535],
    [55536, 15000],
    [null, 15000],
  ])('suggests a local port for %s: %s', (port, local) => {
    expect(suggestedLocalPort(port)).toBe(local);
  });

  it('finds the tunnels to a destination ignoring the host case', () => {
    const list = [tunnel({ id: 'a', forwards: [{ host: 'DB.internal', port: 5432 }] }), tunnel({ id: 'b', forwards: [{ host: 'db.internal', port: 5433 }] })];
    expect(tunnelsTo(list, 'db.INTERNAL', 5432).map((t) => t.id)).toEqual(['a']);
  });

  it('sends exactly the twelve saved fields in order', () => {
    const saved = savedForm(view({ state: 'connected', reason: 'x', sessions: [] }));
    expect(Object.keys(saved)).toEqual(['id', 'name', 'profile', 'region', 'instanceId', 'documentName', 'kind', 'resource', 'forwards', 'keepOpen', 'localAccess', 'localPort']);
  });
});

describe('detail', () => {
  it('writes the test result', () => {
    expect(testResultText({ detail: 'PostgreSQL answered through the tunnel.', sessionMs: 812, connectMs: 40, confirmed: true })).toBe(
      'PostgreSQL answered through the tunnel. Session 812 ms, first answer 40 ms.',
    );
    expect(testResultText({ detail: 'Connected.', sessionMs: 1, connectMs: 2, confirmed: false })).toBe('Connected. Session 1 ms, first answer 2 ms. Not confirmed.');
  });

  it('shows one closed row per forward before any session, and every row stopped for a stopped tunnel', () => {
    const fresh = sessionRows(view({ state: 'connecting', forwards: brokers(2) }));
    expect(fresh.map((r) => [r.destination, r.label, r.connections])).toEqual([
      ['b-1.kafka:9098', 'Stopped', 0],
      ['b-2.kafka:9098', 'Stopped', 0],
    ]);
    const stopped = sessionRows(
      view({ state: 'stopped', sessions: [{ host: 'db.internal', port: 5432, state: 'connected', openConnections: 2, sessionId: 's-1', local: '127.0.0.1:15432' }] }),
    );
    expect(stopped[0]).toMatchObject({ label: 'Stopped', tone: 'muted', connections: 2, sessionId: 's-1', local: '127.0.0.1:15432' });
  });

  it('writes the Valkey example and sizes command blocks', () => {
    expect(valkeyExample(16379, 'master.orders.cache')).toBe(
      'valkey-cli -h 127.0.0.1 -p 16379 --tls --sni master.orders.cache \\\n  --user <iam-user-id> --pass "$VALKEY_IAM_TOKEN"',
    );
    expect(valkeyExample(null, undefined).split('\n')[0]).toBe('valkey-cli -h 127.0.0.1 -p <local port> --tls --sni <cache host> \\');
    expect(commandLines(['x'.repeat(70), 'x'.repeat(71), ''])).toBe(1 + 2 + 1);
  });
});

describe('editor', () => {
  it.each([
    ['msk', 'arn:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1', '', 'orders tunnel'],
    ['valkey', 'arn:aws:elasticache:eu-west-1:123456789012:replicationgroup:sessions', '', 'sessions tunnel'],
    ['rds', 'orders-db', '', 'orders-db tunnel'],
    ['custom', null, ' 10.0.2.15 ', '10.0.2.15 tunnel'],
    ['custom', null, '', ''],
  ] as const)('default name of %s', (kind, resource, host, name) => {
    expect(defaultName(kind, resource, host)).toBe(name);
  });

  it.each<[string, EditorForm, string[]]>([
    ['no database', form({ kind: 'rds' }), ['Choose the database.']],
    ['no cache', form({ kind: 'valkey' }), ['Choose the cache.']],
    ['cluster waiting for brokers', form({ kind: 'msk', resource: 'arn' }), ['Waiting for the cluster brokers.']],
    ['custom port not numeric', form({ kind: 'custom' }, { customHost: 'db', customPort: '54x' }), ['Enter the destination host and port.']],
    ['bad bastion', form({ kind: 'custom', instanceId: 'i-XYZ' }, { customHost: 'db', customPort: '5432' }), ['Choose the bastion instance (i-…).']],
    ['port 65535 with one forward', form({ kind: 'custom', localAccess: true }, { customHost: 'db', customPort: '5432', localPortText: '65535' }), []],
    ['port 1023', form({ kind: 'custom', localAccess: true }, { customHost: 'db', customPort: '5432', localPortText: '1023' }), ['Enter a local port from 1024 to 65535.']],
    ['three forwards past the top', form({ kind: 'rds', resource: 'x', forwards: brokers(3), localAccess: true }, { localPortText: '65534' }), ['Enter a local port from 1024 to 65533.']],
    ['three forwards at the top', form({ kind: 'rds', resource: 'x', forwards: brokers(3), localAccess: true }, { localPortText: '65533' }), []],
    ['MSK ignores the local port', form({ kind: 'msk', resource: 'arn', forwards: brokers(3), localAccess: true }, { localPortText: 'abc' }), []],
    ['all unmet, in order', form({ kind: 'custom', instanceId: '', localAccess: true }), ['Enter the destination host and port.', 'Choose the bastion instance (i-…).', 'Enter a local port from 1024 to 65535.']],
  ])('%s', (_name, f, checks) => {
    expect(editorChecks(f)).toEqual(checks);
  });

  it('never sends a local port for MSK, and names a blank tunnel', () => {
    const msk = formToSend(form({ kind: 'msk', resource: 'arn:aws:kafka:r:1:cluster/orders/x', forwards: brokers(2), localAccess: true }, { localPortText: '19092' }));
    expect(msk.localPort).toBeNull();
    expect(msk.name).toBe('orders tunnel');
    const custom = formToSend(form({ kind: 'custom', resource: 'stale', name: '  ' }, { customHost: ' 10.0.2.15 ', customPort: '5432', localPortText: '25432' }));
    expect(custom).toMatchObject({ resource: null, forwards: [{ host: '10.0.2.15', port: 5432 }], localPort: 25432, name: '10.0.2.15 tunnel' });
    expect(formToSend(form({ kind: 'rds', resource: 'x' }, { localPortText: '15x' })).localPort).toBeNull();
  });

  it('keeps the further destinations of a custom tunnel while its first one is edited', () => {
    const f = editorForm(tunnel({ kind: 'custom', forwards: [{ host: 'a', port: 7000 }, { host: 'b', port: 7001 }, { host: 'c', port: 7002 }], localAccess: true, localPort: 65534 }));
    expect(editorChecks(f)).toEqual(['Enter a local port from 1024 to 65533.']);
    const edited = formToSend({ ...f, customHost: 'a2', localPortText: '65533' });
    expect(edited.forwards).toEqual([{ host: 'a2', port: 7000 }, { host: 'b', port: 7001 }, { host: 'c', port: 7002 }]);
    expect(withKind(f, 'custom').moreForwards).toEqual([]);
  });

  it('clears the destination on a change of kind and suggests a local port', () => {
    const f = withKind(form({ kind: 'rds', resource: 'x', forwards: [{ host: 'h', port: 5432 }] }), 'custom');
    expect(f.tunnel).toMatchObject({ kind: 'custom', resource: null, forwards: [] });
    expect(withLocalAccess(form({ kind: 'rds', resource: 'x', forwards: [{ host: 'h', port: 5432 }] }), true).localPortText).toBe('15432');
    expect(withLocalAccess(form({ kind: 'msk', resource: 'x', forwards: brokers(1) }), true).localPortText).toBe('');
    expect(withLocalAccess(form({ kind: 'rds' }, { localPortText: '20000' }), true).localPortText).toBe('20000');
  });

  it('writes the forwards and the local port hint', () => {
    expect(forwardsSummary([{ host: 'db', port: 5432 }])).toBe('db:5432');
    expect(forwardsSummary(brokers(3))).toBe('3 brokers, e.g. b-1.kafka:9098');
    expect(localPortHint(3, '')).toBe('Destinations use this port and the 2 ports after it.');
    expect(localPortHint(3, '19092')).toBe('Destinations use 19092 and the 2 ports after it.');
    expect(localPortHint(1, '')).toBe('Connect other apps to 127.0.0.1 on this port.');
  });

  it('reads broker endpoints and cache choices', () => {
    expect(brokerForwards({ brokers: [{ endpoints: ['B-2.Kafka'] }, { endpoints: [] }, { endpoints: ['b-1.kafka', 'x'] }] })).toEqual([
      { host: 'b-2.kafka', port: 9098 },
      { host: 'b-1.kafka', port: 9098 },
    ]);
    expect(cacheOption({ id: 's', arn: 'a', kind: 'serverless', engine: 'valkey' }).detail).toBe('Serverless');
    expect(cacheOption({ id: 'o', arn: 'a', kind: 'replicationGroup', engine: 'valkey', clusterMode: 'enabled' }).detail).toBe('Sharded');
    expect(cacheOption({ id: 'o', arn: 'a', kind: 'replicationGroup', engine: 'valkey', engineVersion: '8.0.1', clusterMode: 'disabled' }).detail).toBe('valkey 8.0.1');
  });
});
