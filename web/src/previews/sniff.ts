export type SniffKind = 'image' | 'pdf' | 'hex' | 'json' | 'text';
export type Compression = 'gzip' | 'zlib' | 'zstd' | 'lz4' | 'snappy';

export interface SniffResult {
  as: SniffKind;
  label: string;
  mime?: string;
  compression?: Compression;
}

function startsWith(bytes: Uint8Array, prefix: readonly number[], offset = 0): boolean {
  if (bytes.length < offset + prefix.length) return false;
  return prefix.every((b, i) => bytes[offset + i] === b);
}

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

interface Magic {
  test: (b: Uint8Array) => boolean;
  result: SniffResult;
}

const MAGIC: readonly Magic[] = [
  { test: (b) => startsWith(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), result: { as: 'image', label: 'PNG image', mime: 'image/png' } },
  { test: (b) => startsWith(b, [0xff, 0xd8, 0xff]), result: { as: 'image', label: 'JPEG image', mime: 'image/jpeg' } },
  { test: (b) => startsWith(b, ascii('GIF87a')) || startsWith(b, ascii('GIF89a')), result: { as: 'image', label: 'GIF image', mime: 'image/gif' } },
  { test: (b) => startsWith(b, ascii('RIFF')) && startsWith(b, ascii('WEBP'), 8), result: { as: 'image', label: 'WebP image', mime: 'image/webp' } },
  { test: (b) => b.length > 6 && startsWith(b, [0, 0, 1, 0]), result: { as: 'image', label: 'Icon image', mime: 'image/x-icon' } },
  { test: (b) => startsWith(b, ascii('%PDF-')), result: { as: 'pdf', label: 'PDF document', mime: 'application/pdf' } },
  { test: (b) => startsWith(b, ascii('PAR1')), result: { as: 'hex', label: 'Parquet data (rename to .parquet to query it)' } },
  { test: (b) => startsWith(b, [0x50, 0x4b, 0x03, 0x04]), result: { as: 'hex', label: 'ZIP archive' } },
  { test: (b) => startsWith(b, [0x1f, 0x8b]), result: { as: 'hex', label: 'gzip data', compression: 'gzip' } },
  { test: (b) => startsWith(b, [0x28, 0xb5, 0x2f, 0xfd]), result: { as: 'hex', label: 'Zstandard data', compression: 'zstd' } },
  { test: (b) => startsWith(b, [0x04, 0x22, 0x4d, 0x18]), result: { as: 'hex', label: 'LZ4 data', compression: 'lz4' } },
  { test: (b) => startsWith(b, [0xff, 0x06, 0x00, 0x00, ...ascii('sNaPpY')]), result: { as: 'hex', label: 'Snappy data', compression: 'snappy' } },
];

/** Decodes strict UTF-8; for a cut-off value, also tries without the last 1 to 3 bytes. */
export function decodeStrictUtf8(bytes: Uint8Array, complete: boolean): string | null {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const tries = complete ? 0 : 3;
  for (let cut = 0; cut <= tries && cut < bytes.length + 1; cut++) {
    try {
      return decoder.decode(bytes.subarray(0, bytes.length - cut));
    } catch {
      // try one byte shorter
    }
  }
  return null;
}

function looksLikeZlib(b: Uint8Array): boolean {
  if (b.length < 2) return false;
  const first = b[0];
  return (first & 0x0f) === 8 && first >> 4 <= 7 && (first * 256 + b[1]) % 31 === 0;
}

const SVG_START = /^(?:<\?xml[\s\S]*?\?>\s*)?(?:<!--[\s\S]*?-->\s*)*(?:<!doctype\s+svg[^>]*>\s*)?(?:<!--[\s\S]*?-->\s*)*<svg[\s>]/i;

export function sniffBytes(bytes: Uint8Array, complete = true): SniffResult {
  for (const magic of MAGIC) if (magic.test(bytes)) return { ...magic.result };

  const head = bytes.subarray(0, 8192);
  const text = head.includes(0) ? null : decodeStrictUtf8(bytes, complete);
  if (text === null) {
    return looksLikeZlib(bytes) ? { as: 'hex', label: 'zlib data', compression: 'zlib' } : { as: 'hex', label: 'Binary data' };
  }
  const start = text.slice(0, 2048).replace(/^\uFEFF/, '').trimStart();
  if (SVG_START.test(start)) return { as: 'image', label: 'SVG image', mime: 'image/svg+xml' };
  if (complete && (start.startsWith('[') || start.startsWith('{'))) {
    try {
      JSON.parse(text.replace(/^\uFEFF/, ''));
      return { as: 'json', label: 'JSON' };
    } catch {
      // not JSON after all
    }
  }
  return { as: 'text', label: 'Text' };
}
