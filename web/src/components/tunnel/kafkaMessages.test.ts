import { describe, expect, it } from 'vitest';
import {
  appendMessages,
  formatTimestamp,
  isTruncated,
  messageId,
  messageSize,
  parsePartitionList,
  partitionerNote,
  toJsonLines,
  valueExport,
  valuePreviewText,
  type KafkaMessage,
  type ValuePreview,
} from './kafkaMessages';

const text = (t: string, truncated = false): ValuePreview => ({ encoding: 'utf8', text: t, size: t.length, truncated });
const msg = (offset: number, value = 'v', extra: Partial<KafkaMessage> = {}): KafkaMessage => ({
  partition: 0,
  offset,
  timestamp: 1,
  key: text('k'),
  value: text(value),
  headers: [],
  ...extra,
});

describe('parsePartitionList', () => {
  it.each<[string, number | null, number[] | null, string | null]>([
    ['', 6, null, null],
    ['   ', null, null, null],
    ['0, 3-5', 6, [0, 3, 4, 5], null],
    ['5,1, 1 ,3 - 4', null, [1, 3, 4, 5], null],
    ['5-3', 6, null, 'The range 5-3 runs backwards.'],
    ['0-6', 6, null, 'This topic has partitions 0-5.'],
    ['0-9', 8, null, 'This topic has partitions 0-7.'],
    ['8', 8, null, 'This topic has partitions 0-7.'],
    ['0-20000', null, null, 'That range is too large.'],
    ['a', 6, null, 'Partitions are numbers or ranges separated by commas, like 0, 3-5.'],
    ['1,,2', 6, null, 'Partitions are numbers or ranges separated by commas, like 0, 3-5.'],
    ['-1', 6, null, 'Partitions are numbers or ranges separated by commas, like 0, 3-5.'],
    ['1-2-3', 6, null, 'Partitions are numbers or ranges separated by commas, like 0, 3-5.'],
  ])('%j with %s partitions', (input, count, partitions, error) => {
    const got = parsePartitionList(input, count);
    expect(got.error).toBe(error);
    if (!error) expect(got.partitions).toEqual(partitions);
  });

  it('counts distinct partitions across overlapping ranges', () => {
    expect(parsePartitionList('0-9999', null).partitions).toHaveLength(10_000);
    expect(parsePartitionList('0-9999, 5000-12000', null).error).toBe('That range is too large.');
    expect(parsePartitionList('0-5, 3-8', null).partitions).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
  });
});

describe('value previews', () => {
  it.each<[ValuePreview, number | undefined, string]>([
    [{ encoding: 'null', text: '', size: 0, truncated: false }, undefined, '∅ null'],
    [{ encoding: 'base64', text: 'AAEC', size: 1234, truncated: false }, undefined, `base64 · ${(1234).toLocaleString()} B`],
    [text('  a \n\t b  '), undefined, 'a b'],
    [text('x'.repeat(300)), undefined, `${'x'.repeat(240)}…`],
    [text('x'.repeat(240)), undefined, 'x'.repeat(240)],
    [text('abcdef'), 3, 'abc…'],
    [text('😀😀😀'), 2, '😀😀…'],
  ])('valuePreviewText %#', (preview, max, want) => expect(valuePreviewText(preview, max)).toBe(want));

  it.each<[ValuePreview, string, string]>([
    [{ encoding: 'null', text: '', size: 0, truncated: false }, '', 'v.txt'],
    [{ encoding: 'json', text: '{"a":1.50,"b":[]}', size: 17, truncated: false }, '{\n  "a": 1.50,\n  "b": []\n}', 'v.json'],
    [{ encoding: 'json', text: '{"a":', size: 5, truncated: true }, '{"a":', 'v.txt'],
    [{ encoding: 'base64', text: 'AAEC', size: 3, truncated: false }, 'AAEC', 'v.txt'],
    [text('plain'), 'plain', 'v.txt'],
  ])('valueExport %#', (preview, want, fileName) => expect(valueExport(preview, 'v')).toEqual({ text: want, fileName }));
});

describe('message helpers', () => {
  it('identity, truncation and size', () => {
    const m = msg(42, 'hello', { partition: 3, headers: [{ key: 'trace', value: text('abc', true) }] });
    expect(messageId(m)).toBe('3:42');
    expect(isTruncated(m)).toBe(true);
    expect(isTruncated(msg(1))).toBe(false);
    expect(isTruncated(msg(1, 'v', { key: text('k', true) }))).toBe(true);
    expect(messageSize(m)).toBe(64 + 1 + 5 + 5 + 3);
  });

  it.each<[number, string]>([
    [0, '—'],
    [-5, '—'],
    [Number.NaN, '—'],
  ])('formatTimestamp(%s)', (ms, want) => expect(formatTimestamp(ms)).toBe(want));

  it('formatTimestamp pads every field in local time', () => {
    const ms = new Date(2026, 0, 2, 3, 4, 5, 7).getTime();
    expect(formatTimestamp(ms)).toBe('2026-01-02 03:04:05.007');
  });

  it('appending 20 messages to 9,990 keeps 10 and reports capped', () => {
    const buffer = Array.from({ length: 9990 }, (_, i) => msg(i));
    const incoming = Array.from({ length: 20 }, (_, i) => msg(10_000 + i));
    const got = appendMessages(buffer, incoming);
    expect(got.messages).toHaveLength(10_000);
    expect(got.capped).toBe(true);
    expect(got.messages.at(-1)!.offset).toBe(10_009);
    expect(buffer).toHaveLength(9990);
  });

  it('appending stops before the size bound', () => {
    const big = msg(0, 'x'.repeat(40 * 1024 * 1024));
    const got = appendMessages([big], [msg(1, 'y'.repeat(30 * 1024 * 1024)), msg(2)]);
    expect(got.messages.map((m) => m.offset)).toEqual([0]);
    expect(got.capped).toBe(true);
    expect(appendMessages([], [msg(1), msg(2)])).toEqual({ messages: [msg(1), msg(2)], capped: false });
  });

  it('toJsonLines writes one object a line with a final line feed', () => {
    expect(toJsonLines([])).toBe('');
    const lines = toJsonLines([msg(1), msg(2)]);
    expect(lines.endsWith('\n')).toBe(true);
    expect(lines.trimEnd().split('\n').map((l) => JSON.parse(l).offset)).toEqual([1, 2]);
  });

  it.each<[string | null, string]>([
    ['empty', 'The topic has no keyed messages to learn from, so all 12 partitions are read.'],
    ['tooFewKeys', 'Recent messages use too few different keys to tell how keys map to partitions, so all 12 partitions are read.'],
    ['ambiguous', 'More than one partitioning scheme fits recent messages, so all 12 partitions are read.'],
    ['noMatch', "Couldn't tell how this topic assigns keys to partitions, so all 12 partitions are read."],
    [null, "Couldn't tell how this topic assigns keys to partitions, so all 12 partitions are read."],
  ])('partitionerNote %s', (reason, want) => expect(partitionerNote({ partitions: 12, reason })).toBe(want));
});
