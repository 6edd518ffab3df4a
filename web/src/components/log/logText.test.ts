import { describe, expect, it } from 'vitest';
import { appendUntilCap, keepNewest, newBuffer, pushWithEviction } from './liveBuffer';
import { classifyLevel, cutLine, prettyJson, withoutLambdaPrefix } from './logText';

describe('log vocabulary', () => {
  it.each([
    ['  [ERROR] db down', 'ERROR'],
    ['warning: disk', 'WARN'],
    ['START RequestId: 8f5c1d2e-1111-4222-8333-444455556666 Version: $LATEST', 'LAMBDA'],
    ['INIT_START Runtime Version: nodejs:20', ''],
    ['Traceback (most recent call last):', 'ERROR'],
    ['an exception happened', ''],
    ['Task timed out after 3.00 seconds', 'ERROR'],
    ['{"level":"info","msg":"x"}', 'INFO'],
    ['"INFO" started', 'INFO'],
    ['CRITICAL: boom', 'ERROR'],
    ['trace: step', 'DEBUG'],
    ['Runtime.ImportModuleError: no module', 'ERROR'],
  ])('%s is %s', (message, level) => {
    expect(classifyLevel(message)).toBe(level);
  });

  it('removes the runtime prefix', () => {
    expect(withoutLambdaPrefix('2026-01-01T10:00:00.123Z\t8f5c1d2e-1111-4222-8333-444455556666\tINFO\thandling order  ')).toBe('handling order');
    expect(withoutLambdaPrefix('plain line ')).toBe('plain line');
  });

  it('cuts long lines at 16 KiB without splitting a character', () => {
    expect(cutLine('a'.repeat(20000))).toEqual({ text: 'a'.repeat(16384), cut: true });
    const wide = cutLine('é'.repeat(9000));
    expect(wide.cut).toBe(true);
    expect(new TextEncoder().encode(wide.text).length).toBe(16384);
    const straddle = cutLine('a' + 'é'.repeat(9000));
    expect(new TextEncoder().encode(straddle.text).length).toBe(16383);
    expect(cutLine('short')).toEqual({ text: 'short', cut: false });
  });

  it('pretty-prints JSON as written', () => {
    expect(prettyJson('{"a":1.50,"b":"say \\"hi\\"","c":{},"d":[ ]}')).toBe('{\n  "a": 1.50,\n  "b": "say \\"hi\\"",\n  "c": {},\n  "d": []\n}');
    expect(prettyJson('not json')).toBeNull();
    expect(prettyJson('{"a":')).toBeNull();
    expect(prettyJson('42')).toBeNull();
  });
});

describe('bounded buffers', () => {
  const size = (n: number) => n;
  it('evicts the oldest past either bound', () => {
    const b = newBuffer<number>();
    expect(pushWithEviction(b, [1, 2, 3], size, 2, 100)).toBe(1);
    expect(b.items).toEqual([2, 3]);
    expect(pushWithEviction(b, [50, 60], size, 10, 100)).toBe(3);
    expect(b.items).toEqual([60]);
    expect(b.bytes).toBe(60);
  });
  it('keeps the newest and appends until capped', () => {
    const list = [1, 2];
    expect(keepNewest(list, [3, 4], 3)).toBe(1);
    expect(list).toEqual([2, 3, 4]);
    expect(appendUntilCap([1], [2, 3, 4], size, 3, 100)).toEqual({ items: [1, 2, 3], capped: true });
    expect(appendUntilCap([], [2], size, 3, 100)).toEqual({ items: [2], capped: false });
  });
});
