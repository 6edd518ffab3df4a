import { describe, expect, it } from 'vitest';
import { base64Of } from './base64';

describe('bodies as Base64', () => {
  it.each([
    ['empty', new Uint8Array(0), ''],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i), null],
    ['more than one chunk', Uint8Array.from({ length: 100_003 }, (_, i) => (i * 7) % 251), null],
  ])('%s', (_, bytes, text) => {
    const encoded = base64Of(bytes);
    if (text !== null) expect(encoded).toBe(text);
    // The engine's own encoder, where there is one, gives the same text as the fallback.
    expect(base64Of(bytes, false)).toBe(encoded);
    expect(encoded.length).toBe(Math.ceil(bytes.length / 3) * 4);
    expect(Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0))).toEqual(bytes);
  });
});
