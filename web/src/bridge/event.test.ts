import { afterEach, describe, expect, it } from 'vitest';
import { deliver } from './callbacks';
import { useTransport } from './client';
import { eventTarget, listen, once } from './event';
import { RecordingTransport } from './testTransport';

describe('events', () => {
  let transport: RecordingTransport;
  afterEach(() => useTransport(new RecordingTransport()));

  it.each<[string, Parameters<typeof eventTarget>[0], unknown]>([
    ['no target', undefined, { kind: 'Any' }],
    ['window label', 'main', { kind: 'AnyLabel', label: 'main' }],
    ['object target', { kind: 'Webview', label: 'x' }, { kind: 'Webview', label: 'x' }],
  ])('target: %s', (_name, target, expected) => {
    expect(eventTarget(target)).toEqual(expected);
  });

  it('listen registers a handler, receives deliveries and unlistens by event id', async () => {
    transport = new RecordingTransport((cmd) => (cmd === 'plugin:event|listen' ? 77 : null));
    useTransport(transport);
    const seen: unknown[] = [];
    const unlisten = await listen('tunnels-changed', (e) => seen.push(e.payload), { target: 'main' });
    const args = transport.calls[0].args as { handler: number; target: unknown };
    expect(transport.calls[0].cmd).toBe('plugin:event|listen');
    expect(args.target).toEqual({ kind: 'AnyLabel', label: 'main' });
    deliver([{ callback: args.handler, payload: { event: 'tunnels-changed', id: 77, payload: { n: 1 } } }]);
    unlisten();
    deliver([{ callback: args.handler, payload: { event: 'tunnels-changed', id: 77, payload: { n: 2 } } }]);
    expect(seen).toEqual([{ n: 1 }]);
    expect(transport.calls[1]).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'tunnels-changed', eventId: 77 } });
  });

  it('once unsubscribes before its handler runs', async () => {
    transport = new RecordingTransport((cmd) => (cmd === 'plugin:event|listen' ? 5 : null));
    useTransport(transport);
    const order: string[] = [];
    await once('app-link', () => order.push(`handler after ${transport.calls.length} calls`));
    const handler = (transport.calls[0].args as { handler: number }).handler;
    deliver([{ callback: handler, payload: { event: 'app-link', id: 5, payload: null } }]);
    deliver([{ callback: handler, payload: { event: 'app-link', id: 5, payload: null } }]);
    expect(order).toEqual(['handler after 2 calls']);
  });

  it('a refused subscription rejects listen', async () => {
    useTransport({ insideShell: true, call: () => Promise.reject('not allowed') });
    await expect(listen('x', () => {})).rejects.toBe('not allowed');
  });
});
