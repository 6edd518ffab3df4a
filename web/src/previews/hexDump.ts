const hex2 = (n: number) => n.toString(16).padStart(2, '0');

/** A classic hex dump: offset, two groups of 8 bytes, and the printable characters. */
export function hexDump(bytes: Uint8Array, limit = 65_536): { text: string; truncated: boolean } {
  const shown = bytes.subarray(0, limit);
  const lines: string[] = [];
  for (let offset = 0; offset < shown.length; offset += 16) {
    const row = shown.subarray(offset, offset + 16);
    const cells = Array.from({ length: 16 }, (_, i) => (i < row.length ? hex2(row[i]) : '  '));
    const chars = Array.from(row, (b) => (b >= 32 && b <= 126 ? String.fromCharCode(b) : '.')).join('');
    lines.push(`${offset.toString(16).padStart(8, '0')}  ${cells.slice(0, 8).join(' ')}  ${cells.slice(8).join(' ')}  |${chars}|`);
  }
  return { text: lines.join('\n'), truncated: bytes.length > limit };
}
