import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { deliver } from '../../bridge/callbacks';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { useTunnels, type TunnelsHook } from './commands';
import type { TunnelsSnapshot } from './tunnelsModel';

afterEach(cleanup);

const snap = (used: number): TunnelsSnapshot => ({ tunnels: [], maxSessions: 6, sessionsUsed: used });

function Probe({ into }: { into: { current: TunnelsHook | null } }) {
  into.current = useTunnels();
  return null;
}

describe('the snapshot hook', () => {
  it('reads the list once, then follows the change event until unmounted', async () => {
    const transport = new RecordingTransport((cmd) => (cmd === 'list_tunnels' ? snap(0) : cmd === 'plugin:event|listen' ? 7 : null));
    useTransport(transport);
    const hook = { current: null as TunnelsHook | null };
    await render(<Probe into={hook} />);
    expect(hook.current!.snapshot).toEqual(snap(0));
    const listen = transport.calls.find((c) => c.cmd === 'plugin:event|listen')!.args as { event: string; handler: number };
    expect(listen.event).toBe('tunnels-changed');
    await act(async () => deliver([{ callback: listen.handler, payload: { event: 'tunnels-changed', id: 7, payload: snap(2) } }]));
    expect(hook.current!.snapshot).toEqual(snap(2));
    await cleanup();
    expect(transport.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toEqual([{ cmd: 'plugin:event|unlisten', args: { event: 'tunnels-changed', eventId: 7 } }]);
  });

  it('drops a subscription confirmed only after the unmount, and shows the list error', async () => {
    let confirm: (id: number) => void = () => {};
    const transport = new RecordingTransport((cmd) => {
      if (cmd === 'list_tunnels') return Promise.reject('Could not read tunnels.json.');
      if (cmd === 'plugin:event|listen') return new Promise<number>((r) => (confirm = r));
      return null;
    });
    useTransport(transport);
    const hook = { current: null as TunnelsHook | null };
    await render(<Probe into={hook} />);
    expect(hook.current!.error).toBe('Could not read tunnels.json.');
    expect(hook.current!.snapshot).toBeNull();
    await cleanup();
    await act(async () => confirm(9));
    expect(transport.calls.filter((c) => c.cmd === 'plugin:event|unlisten').map((c) => c.args)).toEqual([{ event: 'tunnels-changed', eventId: 9 }]);
  });
});
