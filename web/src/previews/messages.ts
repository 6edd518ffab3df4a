export const previewMessages = {
  preview: 'Preview',
  code: 'Code',
  wrap: 'Wrap',
  copyContent: 'Copy content',
  contentCopied: 'Content copied',
  copyFailed: 'Could not copy the content. Select the text to copy manually.',
  previewLabel: (name: string) => `${name} preview`,
  openAs: 'Open as',
  decompressedFrom: (format: string, label: string, size: string) => `Decompressed from ${format} · ${label} · ${size}`,
  detected: (label: string, size: string) => `Detected: ${label} · ${size}`,
  firstOf: (read: string, size: string) => `first ${read} of ${size}`,
  partialTip: 'Only the start was read, so some views need the whole value.',
  showCompressed: 'Show compressed',
  showDecompressed: 'Show decompressed',
  decompressAs: 'Decompress as',
  decompressing: 'Decompressing…',
  decompressTip: 'Decode these bytes with a compression format',
  notImage: 'These bytes are not an image format the viewer can draw. Try Hex or Text.',
  hexTruncated: 'Showing the first 64 KB.',
  decompressFailed: 'Could not decompress these bytes.',
} as const;

export const COMPRESSION_FORMATS: readonly [string, string][] = [
  ['gzip', 'gzip'],
  ['zlib', 'zlib'],
  ['zstd', 'Zstandard'],
  ['lz4', 'LZ4'],
  ['snappy', 'Snappy (framed)'],
  ['deflate', 'Raw deflate'],
  ['snappy-raw', 'Snappy (raw)'],
  ['brotli', 'Brotli'],
];

export const formatName = (key: string) => COMPRESSION_FORMATS.find(([k]) => k === key)?.[1] ?? key;
