import { describe, expect, it } from 'vitest';
import { createForwarder, formatLogValue, type LogLevel } from './clientLog';

function harness() {
  let t = 0;
  const sent: string[] = [];
  let release: (() => void) | null = null;
  let hold = false;
  const forward = createForwarder({
    now: () => t,
    send: (_level: LogLevel, message: string) => {
      sent.push(message);
      return hold ? new Promise<void>((r) => (release = r)) : Promise.resolve();
    },
  });
  return {
    forward,
    sent,
    advance: (ms: number) => (t += ms),
    hold: (on: boolean) => (hold = on),
    release: () => release?.(),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('client-log forwarding', () => {
  it('forwards at most 30 lines a minute, then opens a fresh window', async () => {
    const h = harness();
    for (let i = 0; i < 40; i++) {
      h.forward('error', ['[main]', `e${i}`]);
      await settle();
      h.advance(1000);
    }
    expect(h.sent).toHaveLength(30);
    expect(h.sent[29]).toBe('[main] e29');
    h.advance(30_000);
    h.forward('warn', ['[main]', 'later']);
    await settle();
    expect(h.sent.at(-1)).toBe('[main] later');
  });

  it('drops lines while a forwarding call is in flight', async () => {
    const h = harness();
    h.hold(true);
    expect(h.forward('error', ['first'])).toBe(true);
    await settle();
    expect(h.forward('error', ['second'])).toBe(false);
    h.release();
    await settle();
    h.hold(false);
    expect(h.forward('error', ['third'])).toBe(true);
    await settle();
    expect(h.sent).toEqual(['first', 'third']);
  });

  it('keeps forwarding after a failing call', async () => {
    let calls = 0;
    const forward = createForwarder({ now: () => 0, send: () => (calls++, Promise.reject(new Error('down'))) });
    forward('error', ['a']);
    await settle();
    forward('error', ['b']);
    await settle();
    expect(calls).toBe(2);
  });

  it.each<[string, unknown, string | RegExp]>([
    ['text', 'plain words', 'plain words'],
    ['number', 42, '42'],
    ['object', { a: 1 }, '{"a":1}'],
    ['undefined', undefined, 'undefined'],
    ['cycle', (() => { const o: any = {}; o.self = o; return o; })(), '[object Object]'],
    ['error with stack', Object.assign(new TypeError('bad'), { stack: 'TypeError: bad\n  at a\n  at b\n  at c\n  at d\n  at e\n  at f' }), 'TypeError: bad\n  at a\n  at b\n  at c\n  at d\n  at e'],
  ])('formats %s', (_name, value, expected) => {
    expect(formatLogValue(value)).toEqual(expected);
  });
});
