// Uploads of files the page holds: the names a batch ends up with when some are taken, the part
// plan of a multipart upload, and the driver that sends one file with the upload commands it is
// given (one request at a time, a failed part aborts the upload, a cancel stops it between parts).
import { splitExtension } from './operations';

export const SINGLE_UPLOAD_LIMIT = 5_242_880;
export const MIN_PART_SIZE = 5_242_880;
export const MAX_PARTS = 10_000;

/** Bytes per part: 5 MiB, or more when 10,000 parts of 5 MiB would not hold the file. */
export function partSize(size: number): number {
  return Math.max(MIN_PART_SIZE, Math.ceil(size / MAX_PARTS));
}

/** The [start, end) byte ranges of the parts, numbered from 1 in order. */
export function partRanges(size: number): { partNumber: number; start: number; end: number }[] {
  const step = partSize(size);
  const parts = [];
  for (let start = 0, n = 1; start < size; start += step, n++) parts.push({ partNumber: n, start, end: Math.min(size, start + step) });
  return parts;
}

/** "<base>_<n><extension>" with the smallest n from 1 that is not taken. */
export function keepBothName(name: string, taken: (candidate: string) => boolean): string {
  const { base, extension } = splitExtension(name);
  for (let n = 1; ; n++) {
    const candidate = `${base}_${n}${extension}`;
    if (!taken(candidate)) return candidate;
  }
}

export type ConflictChoice = 'overwrite' | 'rename' | 'skip';

/** The example of the "Keep Both" choice: the name up to its first ".", then "_1." and the part after its last ".". */
export function keepBothExample(name: string): string {
  const first = name.indexOf('.');
  const last = name.lastIndexOf('.');
  if (first <= 0) return `${name}_1`;
  return `${name.slice(0, first)}_1.${name.slice(last + 1)}`;
}

/**
 * The name an item of a batch is stored under: a first segment that is a known name asks for a
 * choice (the batch choice when one was made to apply to all); null means the item is skipped.
 */
export async function nameForUpload(
  name: string,
  known: Set<string>,
  ask: (name: string) => Promise<ConflictChoice>,
): Promise<string | null> {
  const slash = name.indexOf('/');
  const first = slash < 0 ? name : name.slice(0, slash);
  if (!known.has(first)) return name;
  const choice = await ask(first);
  if (choice === 'skip') return null;
  if (choice === 'overwrite') return name;
  const renamed = keepBothName(first, (c) => known.has(c));
  return slash < 0 ? renamed : renamed + name.slice(slash);
}

const CONTENT_TYPES: Record<string, string> = {
  txt: 'text/plain', md: 'text/markdown', csv: 'text/csv', html: 'text/html', htm: 'text/html', css: 'text/css',
  js: 'text/javascript', mjs: 'text/javascript', json: 'application/json', xml: 'application/xml', yaml: 'application/yaml',
  yml: 'application/yaml', pdf: 'application/pdf', zip: 'application/zip', gz: 'application/gzip', tar: 'application/x-tar',
  jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', webp: 'image/webp', svg: 'image/svg+xml',
  mp4: 'video/mp4', mp3: 'audio/mpeg', wav: 'audio/wav', parquet: 'application/vnd.apache.parquet',
};

/** The media type of the key's extension, else the file's own type, else "application/octet-stream". */
export function contentTypeOf(key: string, ownType: string): string {
  const name = key.slice(key.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  const known = dot > 0 ? CONTENT_TYPES[name.slice(dot + 1).toLowerCase()] : undefined;
  return known || ownType || 'application/octet-stream';
}

/** The calls that send a file's bytes; how the bytes cross the bridge is the bridge's business. */
export interface UploadCommands {
  uploadFile: (key: string, body: Blob, contentType: string) => Promise<unknown>;
  createMultipartUpload: (key: string, contentType: string) => Promise<string>;
  uploadPart: (key: string, uploadId: string, partNumber: number, body: Blob) => Promise<string>;
  completeMultipartUpload: (key: string, uploadId: string, parts: { e_tag: string; part_number: number }[]) => Promise<unknown>;
  abortMultipartUpload: (key: string, uploadId: string) => Promise<unknown>;
}

/** What the driver needs of a file: its size, its own type and a byte range of it. */
export interface UploadSource {
  size: number;
  type: string;
  slice: (start: number, end: number) => Blob;
}

export interface UploadProgress {
  /** Whole percent. */
  progress: number;
  loaded: number;
  total: number;
}

export class UploadCancelled extends Error {
  constructor() {
    super('Upload cancelled.');
  }
}

/** The sentence for a failed upload. */
export function uploadError(message: string): string {
  if (message.includes('NoSuchBucket')) return 'Bucket does not exist';
  if (message.includes('AccessDenied')) return 'Access denied to bucket';
  return `Failed to upload file: ${message}`;
}

/** Parts on their way at once: each waits on its own request to S3, so one at a time leaves the link idle between them. */
export const PARTS_IN_FLIGHT = 4;

/**
 * Sends one file: at most 5 MiB with one `upload_file`, else part by part, a few parts at a time.
 * Any failure of a part or of the completion (and a cancel between parts) aborts the multipart
 * upload, once the parts on their way have answered, before it is reported.
 */
export async function sendFile(
  commands: UploadCommands,
  key: string,
  source: UploadSource,
  onProgress: (p: UploadProgress) => void,
  cancelled: () => boolean = () => false,
): Promise<void> {
  const contentType = contentTypeOf(key, source.type);
  if (source.size <= SINGLE_UPLOAD_LIMIT) {
    await commands.uploadFile(key, source.slice(0, source.size), contentType);
    onProgress({ progress: 100, loaded: source.size, total: source.size });
    return;
  }
  const uploadId = await commands.createMultipartUpload(key, contentType);
  const ranges = partRanges(source.size);
  const parts: { e_tag: string; part_number: number }[] = [];
  let next = 0;
  let loaded = 0;
  let failure: unknown = null;
  const worker = async () => {
    while (failure === null && next < ranges.length) {
      if (cancelled()) {
        failure = new UploadCancelled();
        return;
      }
      const r = ranges[next++];
      try {
        const eTag = await commands.uploadPart(key, uploadId, r.partNumber, source.slice(r.start, r.end));
        parts.push({ e_tag: eTag, part_number: r.partNumber });
        loaded += r.end - r.start;
        if (failure === null) onProgress({ progress: Math.round((parts.length / ranges.length) * 100), loaded, total: source.size });
      } catch (error) {
        if (failure === null) failure = error;
      }
    }
  };
  try {
    await Promise.all(Array.from({ length: Math.min(PARTS_IN_FLIGHT, ranges.length) }, worker));
    if (failure === null && cancelled()) failure = new UploadCancelled();
    if (failure !== null) throw failure;
    parts.sort((a, b) => a.part_number - b.part_number);
    await commands.completeMultipartUpload(key, uploadId, parts);
  } catch (error) {
    console.error('Multipart upload failed, aborting...', error);
    try {
      await commands.abortMultipartUpload(key, uploadId);
    } catch (abortError) {
      console.error('Failed to abort:', abortError);
    }
    throw error;
  }
}

/** A browser File as an upload source. */
export function fileSource(file: Blob): UploadSource {
  return { size: file.size, type: file.type, slice: (start, end) => file.slice(start, end) };
}
