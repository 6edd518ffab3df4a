import { describe, expect, it } from 'vitest';
import { hexDump } from './hexDump';
import { prettyJsonText } from './prettyJson';
import { sniffBytes } from './sniff';

const bytes = (...b: number[]) => new Uint8Array(b);
const text = (s: string) => new TextEncoder().encode(s);

describe('sniffBytes', () => {
  it.each<[string, Uint8Array, boolean, { as: string; label: string; compression?: string }]>([
    ['PNG', bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0), true, { as: 'image', label: 'PNG image' }],
    ['gzip', bytes(0x1f, 0x8b, 8, 0), true, { as: 'hex', label: 'gzip data', compression: 'gzip' }],
    ['zlib 78 9C', bytes(0x78, 0x9c, 0xff, 0xfe), true, { as: 'hex', label: 'zlib data', compression: 'zlib' }],
    ['zlib 78 01', bytes(0x78, 0x01, 0x00, 0xff), true, { as: 'hex', label: 'zlib data', compression: 'zlib' }],
    ['78 00 is binary', bytes(0x78, 0x00), true, { as: 'hex', label: 'Binary data' }],
    ['snappy frame', bytes(0xff, 6, 0, 0, ...text('sNaPpY')), true, { as: 'hex', label: 'Snappy data', compression: 'snappy' }],
    ['parquet', text('PAR1xxxx'), true, { as: 'hex', label: 'Parquet data (rename to .parquet to query it)' }],
    ['json', text(' {"a": [1, 2]}'), true, { as: 'json', label: 'JSON' }],
    ['json cut short is text', text('{"a": [1, 2]}'), false, { as: 'text', label: 'Text' }],
    ['svg', text('<?xml version="1.0"?>\n<!-- x --><svg xmlns="x">'), true, { as: 'image', label: 'SVG image' }],
    ['plain text', text('hello'), true, { as: 'text', label: 'Text' }],
    ['invalid utf-8', bytes(0x61, 0xc3, 0x28, 0x62), true, { as: 'hex', label: 'Binary data' }],
  ])('%s', (_name, data, complete, expected) => {
    expect(sniffBytes(data, complete)).toMatchObject(expected);
  });

  it('a value cut inside a multi-byte character still sniffs as text', () => {
    const whole = text(`${'x'.repeat(100)}é`);
    const cut = whole.subarray(0, whole.length - 1);
    expect(sniffBytes(cut, false).as).toBe('text');
    expect(sniffBytes(cut, true).as).toBe('hex');
  });
});

describe('hexDump', () => {
  it('20 bytes give two lines, the second with 4 bytes and 12 blank positions', () => {
    const data = Uint8Array.from({ length: 20 }, (_, i) => 0x41 + i);
    const { text: dump, truncated } = hexDump(data);
    const lines = dump.split('\n');
    expect(lines).toHaveLength(2);
    expect(lines[0]).toBe('00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|');
    expect(lines[1]).toBe(`00000010  51 52 53 54${'   '.repeat(4)}  ${'   '.repeat(7)}    |QRST|`);
    expect(truncated).toBe(false);
  });

  it('stops at the limit', () => {
    const { text: dump, truncated } = hexDump(new Uint8Array(40), 32);
    expect(dump.split('\n')).toHaveLength(2);
    expect(truncated).toBe(true);
    expect(dump).toContain('|................|');
  });
});

describe('prettyJsonText', () => {
  it.each<[string, string, string | undefined, string | undefined, string]>([
    ['keeps numbers and empty brackets', '{"a":[],"b":{"c":1.10}}', 'x.json', undefined, '{\n  "a": [],\n  "b": {\n    "c": 1.10\n  }\n}'],
    ['by file type', '[1,{"k":"v, w"}]', 'data', 'json', '[\n  1,\n  {\n    "k": "v, w"\n  }\n]'],
    ['escaped quotes', '{"a":"x\\"}"}', 'A.JSON', undefined, '{\n  "a": "x\\"}"\n}'],
    ['not json file', '{"a":1}', 'a.txt', undefined, '{"a":1}'],
    ['does not parse', '{"a":', 'a.json', undefined, '{"a":'],
    ['too deep', `${'['.repeat(65)}${']'.repeat(65)}`, 'a.json', undefined, `${'['.repeat(65)}${']'.repeat(65)}`],
  ])('%s', (_name, content, fileName, fileType, expected) => {
    expect(prettyJsonText(content, fileName, fileType)).toBe(expected);
  });
});
