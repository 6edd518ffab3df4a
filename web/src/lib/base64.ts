// Bytes as Base64 text, for the one bridge that carries only text (the desktop window's handler).

const CHUNK = 0x8000;

type WithBase64 = Uint8Array & { toBase64?: () => string };

/**
 * The padded Base64 text of the bytes: the engine's own encoder where it has one (some twenty
 * times quicker on a 5 MiB part), else btoa over the bytes as Latin-1 text, a chunk at a time.
 */
export function base64Of(bytes: Uint8Array, native = true): string {
  const own = (bytes as WithBase64).toBase64;
  if (native && typeof own === 'function') return own.call(bytes);
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) parts.push(String.fromCharCode(...bytes.subarray(i, i + CHUNK)));
  return btoa(parts.join(''));
}
