import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { deliver } from '../../bridge/callbacks';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { isTunnelActive, tunnelStateLabel, tunnelStateTone, type TunnelView } from './tunnelClient';
import { TunnelGate, type GateCopy } from './TunnelGate';
import { chooseTunnel, forgetRememberedTunnels, useTunnelConnection } from './tunnelConnection';

const ARN = 'arn:aws:kafka:eu-west-1:1:cluster/orders/x';
const tunnel = (id: string, state: TunnelView['state'], extra: Partial<TunnelView> = {}): TunnelView => ({
  id,
  name: `tunnel ${id}`,
  profile: 'dev',
  region: 'eu-west-1',
  kind: 'msk',
  resource: ARN,
  forwards: [],
  state,
  ...extra,
});

describe('tunnel states and choice', () => {
  it.each<[string, number | null, string, string, boolean]>([
    ['connecting', null, 'Connecting', 'warning', true],
    ['connected', null, 'Connected', 'success', true],
    ['reconnecting', null, 'Reconnecting', 'warning', true],
    ['reconnecting', 3, 'Reconnecting (attempt 3)', 'warning', true],
    ['stale', null, 'Stale', 'warning', true],
    ['signIn', null, 'Sign in', 'danger', false],
    ['closed', null, 'Stopped', 'danger', false],
    ['stopped', null, 'Stopped', 'muted', false],
  ])('%s (attempt %s)', (state, attempt, label, tone, active) => {
    expect(tunnelStateLabel(state, attempt)).toBe(label);
    expect(tunnelStateTone(state)).toBe(tone);
    expect(isTunnelActive(state)).toBe(active);
  });

  const list = [tunnel('a', 'stopped'), tunnel('b', 'connecting'), tunnel('c', 'connected')];
  it.each<[TunnelView[], string | null, string | null]>([
    [list, 'c', 'c'],
    [list, 'deleted', 'b'],
    [list, null, 'b'],
    [[tunnel('a', 'stopped'), tunnel('b', 'signIn')], null, 'a'],
    [[], 'a', null],
  ])('chooseTunnel remembered %s', (tunnels, remembered, want) => {
    expect(chooseTunnel(tunnels, remembered)?.id ?? null).toBe(want);
  });
});

const copy: GateCopy = {
  name: 'Kafka',
  via: 'Kafka via',
  waiting: (x) => `${x.name} is waiting`,
  stopped: (x) => `Start ${x.name}`,
  startTitle: 'Opens SSM sessions',
  emptyTitle: 'Connect to Kafka through a tunnel',
  emptyDescription: 'No tunnel.',
  readOnly: 'Read-only',
};

function Gated({ onOpen }: { onOpen?: () => void }) {
  const connection = useTunnelConnection('msk', ARN, 'calderix.msk.tunnel.');
  return (
    <TunnelGate connection={connection} copy={copy} onOpenTunnels={onOpen}>
      {(id) => <div id="inside">through {id}</div>}
    </TunnelGate>
  );
}

describe('TunnelGate', () => {
  let tunnels: TunnelView[] = [];
  let startAnswer: () => unknown = () => ({ tunnels, maxSessions: 6, sessionsUsed: 0 });
  let transport: RecordingTransport;
  beforeEach(() => {
    forgetRememberedTunnels();
    window.localStorage.clear();
    transport = new RecordingTransport((cmd) => {
      if (cmd === 'plugin:event|listen') return 9;
      if (cmd === 'list_tunnels') return { tunnels, maxSessions: 6, sessionsUsed: 0 };
      if (cmd === 'start_tunnel') return startAnswer();
      return null;
    });
    useTransport(transport);
  });
  afterEach(cleanup);

  it('without a tunnel for the resource shows the empty state and Open Tunnels', async () => {
    tunnels = [tunnel('other', 'connected', { resource: 'arn:other' }), tunnel('v', 'connected', { kind: 'valkey' })];
    let opened = 0;
    const host = await render(<Gated onOpen={() => opened++} />);
    expect(host.textContent).toContain('Connect to Kafka through a tunnel');
    const button = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Open Tunnels')!;
    await act(async () => button.click());
    expect(opened).toBe(1);
    expect(host.querySelector('#inside')).toBeNull();
  });

  it('a stopped tunnel offers Start; the start failure shows its sentence; the event opens the gate', async () => {
    tunnels = [tunnel('a', 'stopped')];
    startAnswer = () => Promise.reject('Start the tunnel first (Tunnels page).');
    const host = await render(<Gated />);
    expect(host.querySelector('[role="group"]')?.getAttribute('aria-label')).toBe('Kafka connection');
    expect(host.textContent).toContain('The tunnel is not running');
    expect(host.textContent).toContain('Start tunnel a');
    const starts = [...host.querySelectorAll('button')].filter((b) => b.textContent === 'Start tunnel');
    expect(starts).toHaveLength(2);
    await act(async () => starts[1].click());
    expect(transport.calls.some((c) => c.cmd === 'start_tunnel' && (c.args as { id: string }).id === 'a')).toBe(true);
    expect(host.textContent).toContain('Start the tunnel first (Tunnels page).');

    const listen = transport.calls.find((c) => c.cmd === 'plugin:event|listen')!.args as { handler: number };
    await act(async () => deliver([{ callback: listen.handler, payload: { event: 'tunnels-changed', id: 9, payload: { tunnels: [tunnel('a', 'connecting')], maxSessions: 6, sessionsUsed: 1 } } }]));
    expect(host.textContent).toContain('Waiting for the tunnel');
    expect(host.textContent).toContain('tunnel a is waiting');
    await act(async () => deliver([{ callback: listen.handler, payload: { event: 'tunnels-changed', id: 9, payload: { tunnels: [tunnel('a', 'connected')], maxSessions: 6, sessionsUsed: 1 } } }]));
    expect(host.querySelector('#inside')?.textContent).toBe('through a');
  });

  it('a closed tunnel with a reason shows the reason; a remembered pick wins', async () => {
    tunnels = [tunnel('a', 'connected'), tunnel('b', 'closed', { reason: 'The bastion went away.' })];
    window.localStorage.setItem(`calderix.msk.tunnel.${ARN}`, 'b');
    const host = await render(<Gated />);
    expect(host.textContent).toContain('The bastion went away.');
    expect(host.querySelector('#inside')).toBeNull();
  });
});
