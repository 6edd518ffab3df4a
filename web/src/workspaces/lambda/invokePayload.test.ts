import { describe, expect, it } from 'vitest';
import { MAX_PAYLOAD_BYTES, payloadBytes, payloadProblem, payloadSyntax } from './invokePayload';

// A JSON string literal of exactly n UTF-8 bytes.
const ofBytes = (n: number) => `"${'a'.repeat(n - 2)}"`;

describe('invoke payload', () => {
  it.each<[string, string, string | null]>([
    ['an empty object', '{}', null],
    ['a bare number', '42', null],
    ['a trailing comma', '{"a": 1,}', 'Payload must be valid JSON.'],
    ['two values', '{} {}', 'Payload must be valid JSON.'],
    ['nothing', '', 'Payload must be valid JSON.'],
    ['single quotes', "{'a': 1}", 'Payload must be valid JSON.'],
    ['exactly 6 MiB', ofBytes(MAX_PAYLOAD_BYTES), null],
    ['one byte over 6 MiB', ofBytes(MAX_PAYLOAD_BYTES + 1), 'Payload must not exceed 6 MB.'],
  ])('%s', (_, text, want) => {
    expect(payloadProblem(text)).toBe(want);
  });

  it.each<[string, number]>([
    ['{}', 2],
    ['"é"', 4],
    ['"€"', 5],
    ['"😀"', 6],
  ])('%s is %i bytes of UTF-8', (text, n) => {
    expect(payloadBytes(text)).toBe(n);
  });

  it('names where the syntax breaks while typing', () => {
    expect(payloadSyntax('{"a": 1}')).toBeNull();
    expect(payloadSyntax('{"a": 1,}')).toMatch(/JSON|position|property/i);
  });
});
