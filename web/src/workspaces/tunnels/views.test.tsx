import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import TunnelsWorkspace from './TunnelsWorkspace';
import { defaultTunnel, type TunnelsSnapshot, type TunnelView } from './tunnelsModel';

afterEach(cleanup);

function view(over: Partial<TunnelView>): TunnelView {
  return {
    ...defaultTunnel('dev', 'eu-west-1'),
    instanceId: 'i-0123456789abcdef0',
    kind: 'custom',
    forwards: [{ host: 'db.internal', port: 5432 }],
    state: 'stopped',
    sessions: [],
    ...over,
  };
}

const running = view({
  id: 'a',
  name: 'orders-db',
  state: 'connected',
  localAccess: true,
  localPort: 15432,
  sessions: [{ host: 'db.internal', port: 5432, state: 'connected', openConnections: 2, sessionId: 's-1', local: '127.0.0.1:15432', localError: null }],
});
const idle = view({ id: 'b', name: 'reports', state: 'signIn', reason: 'Sign in to dev again.', sessions: [{ host: 'db.internal', port: 5432, state: 'connected', openConnections: 0 }] });
const snapshot: TunnelsSnapshot = { tunnels: [running, idle], maxSessions: 6, sessionsUsed: 1 };

async function mount(answer: (cmd: string, args: any) => unknown) {
  const transport = new RecordingTransport((cmd, args) => (cmd === 'list_tunnels' ? snapshot : cmd === 'plugin:event|listen' ? 1 : answer(cmd, args)));
  useTransport(transport);
  const host = await render(<TunnelsWorkspace id="tunnels" profile="dev" region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={null} />);
  const click = async (el: Element | null | undefined) => {
    expect(el).toBeTruthy();
    await act(async () => (el as HTMLElement).click());
    await act(async () => new Promise((r) => setTimeout(r, 0)));
  };
  const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent === name);
  return { host, transport, click, button };
}

describe('Tunnels workspace', () => {
  it('lists the tunnels with their sessions in use and a badge unless stopped', async () => {
    const { host } = await mount(() => null);
    expect(host.textContent).toContain('1 of 6 SSM sessions in use');
    const items = [...host.querySelectorAll('.tunnels__item')].map((i) => i.textContent);
    expect(items).toEqual(['orders-dbConnectedCustom · dev · eu-west-1', 'reportsSign inCustom · dev · eu-west-1']);
  });

  it('shows a running tunnel with its local address and asks before deleting it', async () => {
    const { host, transport, click, button } = await mount((cmd) => (cmd === 'delete_tunnel' ? { ...snapshot, tunnels: [idle] } : null));
    await click(host.querySelector('[data-tunnel="a"]'));
    expect(button('Edit tunnel')!.disabled).toBe(true);
    expect(button('Reconnect')).toBeTruthy();
    const row = [...host.querySelectorAll('tbody td')].map((td) => td.textContent);
    expect(row).toEqual(['db.internal:5432', 'Connected', '127.0.0.1:15432', '2', 's-1']);
    await click(button('Delete tunnel'));
    expect(host.querySelector('.strip')!.textContent).toContain('Delete “orders-db” and stop its sessions? Only the saved settings on this computer are removed.');
    await click(button('Delete'));
    expect(transport.calls.filter((c) => c.cmd === 'delete_tunnel').map((c) => c.args)).toEqual([{ id: 'a' }]);
    expect(host.textContent).toContain('Reach a private database, Kafka cluster or Valkey cache through a bastion');
  });

  it('asks a tunnel that needs a sign-in to start again, and shows the action error in place', async () => {
    const { host, click, button } = await mount((cmd) => (cmd === 'start_tunnel' ? Promise.reject('Starting needs 1 SSM session but only 0 of 6 are free.') : null));
    await click(host.querySelector('[data-tunnel="b"]'));
    expect(host.textContent).toContain('Sign in to dev again. Then choose Start again.');
    expect(host.querySelector('thead')!.textContent).not.toContain('Local address');
    await click(button('Start again'));
    expect(host.querySelector('.tunnels__notice')!.textContent).toContain('Starting needs 1 SSM session but only 0 of 6 are free.');
    await click(button('Dismiss'));
    expect(host.querySelector('.tunnels__notice')).toBeNull();
  });
});
