import { describe, expect, it } from 'vitest';
import { deliver, hasCallback } from './callbacks';
import { Channel } from './channel';

type Step = { index: number; message?: string; end?: true };

describe('Channel', () => {
  it.each<[string, Step[], string[], boolean]>([
    ['in order', [{ index: 0, message: 'a' }, { index: 1, message: 'b' }, { index: 2, end: true }], ['a', 'b'], true],
    [
      '1, 0, end 3, 2',
      [{ index: 1, message: 'b' }, { index: 0, message: 'a' }, { index: 3, end: true }, { index: 2, message: 'c' }],
      ['a', 'b', 'c'],
      true,
    ],
    ['end first', [{ index: 1, end: true }, { index: 0, message: 'a' }], ['a'], true],
    ['gap stays buffered', [{ index: 2, message: 'c' }, { index: 0, message: 'a' }], ['a'], false],
    ['duplicate index dropped', [{ index: 0, message: 'a' }, { index: 0, message: 'x' }], ['a'], false],
  ])('%s', (_name, steps, handed, removed) => {
    const got: string[] = [];
    const channel = new Channel<string>((m) => got.push(m));
    for (const step of steps) deliver([{ callback: channel.id, payload: step }]);
    expect(got).toEqual(handed);
    expect(hasCallback(channel.id)).toBe(!removed);
  });

  it('travels in arguments as its callback text', () => {
    const channel = new Channel();
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: `__CHANNEL__:${channel.id}` });
  });
});
