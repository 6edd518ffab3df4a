// The S3 workspace's pure logic: objects from listing answers, file kinds, listing keys and cache,
// addresses, glob patterns and preview reads. Nothing here touches the page or the back end.

export type FileKind = 'image' | 'pdf' | 'document' | 'text' | 'zip' | 'video' | 'audio' | 'parquet' | 'unknown' | 'folder';

export interface S3Object {
  key: string;
  name: string;
  size: number;
  type: FileKind;
  lastModified: number;
  isFolder: boolean;
}

export interface S3Account {
  id: string;
  name: string;
  region: string;
  bucketName: string;
  accessMode: 'read-write' | 'read-only';
  awsProfile: string;
}

const KINDS: Record<Exclude<FileKind, 'unknown' | 'folder'>, string[]> = {
  image: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg'],
  pdf: ['pdf'],
  document: ['doc', 'docx'],
  text: ['txt', 'md', 'json', 'xml', 'html', 'css', 'js', 'ts', 'jsx', 'tsx', 'py', 'rs', 'go', 'java', 'c', 'cpp', 'h', 'hpp', 'cs', 'php', 'rb', 'sh', 'bash', 'sql', 'yaml', 'yml', 'toml', 'ini', 'dockerfile', 'graphql', 'json5'],
  zip: ['zip', 'rar', '7z', 'tar', 'gz'],
  video: ['mp4', 'avi', 'mov', 'mkv'],
  audio: ['mp3', 'wav', 'flac'],
  parquet: ['parquet', 'pq'],
};
const KIND_OF_EXTENSION = new Map<string, FileKind>(
  Object.entries(KINDS).flatMap(([kind, exts]) => exts.map((e) => [e, kind as FileKind] as const)),
);

/** The file kind by the extension after the last ".". */
export function fileKind(name: string): FileKind {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return 'unknown';
  return KIND_OF_EXTENSION.get(name.slice(dot + 1).toLowerCase()) ?? 'unknown';
}

/** The last path segment; for a folder the last non-empty one. */
export function nameOfKey(key: string): string {
  const parts = key.split('/');
  if (key.endsWith('/')) return parts[parts.length - 2] ?? '';
  return parts[parts.length - 1] ?? '';
}

export interface ListingEntry {
  key: string;
  is_folder: boolean;
  size: number;
  last_modified: string;
}

export function objectOf(e: ListingEntry): S3Object {
  const when = Date.parse(e.last_modified);
  const name = nameOfKey(e.key);
  return {
    key: e.key,
    name,
    size: e.is_folder ? 0 : e.size,
    type: e.is_folder ? 'folder' : fileKind(name),
    lastModified: Number.isFinite(when) ? when : 0,
    isFolder: e.is_folder,
  };
}

/** Folders first, then by name in locale order. */
export function sortListing(objects: S3Object[]): S3Object[] {
  return [...objects].sort((a, b) => Number(b.isFolder) - Number(a.isFolder) || a.name.localeCompare(b.name));
}

const HIDDEN_AT_ROOT = new Set(['.trash/', '.quillmarrow/']);

/** A root listing without a search never shows the trash and the app's own folder. */
export function visibleObjects(objects: S3Object[], prefix: string, searching: boolean): S3Object[] {
  if (prefix || searching) return objects;
  return objects.filter((o) => !HIDDEN_AT_ROOT.has(o.key));
}

export function accountsOf(profile: string, region: string, buckets: readonly string[]): S3Account[] {
  return buckets.map((b) => ({
    id: `aws-profile:${profile}:${b}`,
    name: b,
    region,
    bucketName: b,
    accessMode: 'read-write',
    awsProfile: profile,
  }));
}

export type Search = { query: string; glob: boolean } | null;

export function listingKey(accountId: string, bucket: string, prefix: string, search: Search): string {
  const where = search ? `${search.glob ? 'glob' : 'search'}:${search.query}` : `prefix:${prefix}`;
  return [accountId, bucket, where].join('\0');
}

export interface CachedListing {
  objects: S3Object[];
  notice: string | null;
  /** The token of the folder's next page when the listing stops before its end. */
  next?: string | null;
}

/** The listings seen lately, at most `limit`, least recently used first out; a read refreshes an entry. */
export class ListingCache {
  private readonly entries = new Map<string, CachedListing>();
  constructor(private readonly limit = 200) {}

  get(key: string): CachedListing | undefined {
    const hit = this.entries.get(key);
    if (hit) {
      this.entries.delete(key);
      this.entries.set(key, hit);
    }
    return hit;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  set(key: string, value: CachedListing): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value as string);
  }

  /** Drops every listing of one bucket of one account. */
  dropBucket(accountId: string, bucket: string): void {
    const head = `${accountId}\0${bucket}\0`;
    for (const k of [...this.entries.keys()]) if (k.startsWith(head)) this.entries.delete(k);
  }
}

/** Unchanged when keys, folder flags and, for files, size and time agree position by position. */
export function sameListing(a: S3Object[], b: S3Object[]): boolean {
  return a.length === b.length && a.every((o, i) => {
    const p = b[i];
    return o.key === p.key && o.isFolder === p.isFolder && (o.isFolder || (o.size === p.size && o.lastModified === p.lastModified));
  });
}

/** The prefix one level up; the root stays the root. */
export function parentPrefix(prefix: string): string {
  if (!prefix) return '';
  const trimmed = prefix.endsWith('/') ? prefix.slice(0, -1) : prefix;
  const cut = trimmed.lastIndexOf('/');
  return cut < 0 ? '' : trimmed.slice(0, cut + 1);
}

/** The folder holding a key, with its trailing "/"; "" at the root. */
export function folderOfKey(key: string): string {
  const cut = key.lastIndexOf('/');
  return cut < 0 ? '' : key.slice(0, cut + 1);
}

// ---- addresses ----

export type AddressMode = 'address' | 'url';

export type ParsedAddress =
  | { kind: 'invalid' }
  | { kind: 'parsed'; bucket: string; key: string; glob: boolean; literalPrefix: string; explicitPrefix: boolean };

const URI = /^s3:\/\/([^/]+)(?:\/(.*))?$/is;
const URL_BUCKET = /^[a-z0-9][a-z0-9.-]*$/i;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

/**
 * Reads an address bar text or a link. In "address" mode a text without a scheme is a path inside
 * the current bucket, leading slashes go and "*" or "{" makes a glob; "url" mode is strict and decodes.
 */
export function parseAddress(text: string, mode: AddressMode, currentBucket: string): ParsedAddress {
  let t = text.trim();
  if (mode === 'address' && !/^[a-z][a-z0-9+.-]*:\/\//i.test(t)) t = `s3://${currentBucket}/${t}`;
  const m = URI.exec(t);
  if (!m) return { kind: 'invalid' };
  const bucket = m[1];
  let path = m[2] ?? '';
  if (mode === 'url') {
    if (!URL_BUCKET.test(bucket) || /[?#]/.test(t) || CONTROL.test(t)) return { kind: 'invalid' };
    try {
      path = decodeURIComponent(path);
    } catch {
      return { kind: 'invalid' };
    }
    if (CONTROL.test(path)) return { kind: 'invalid' };
  } else {
    // Control characters typed in the bar are refused: they would reach S3 as part of a key.
    if (CONTROL.test(t)) return { kind: 'invalid' };
    path = path.replace(/^\/+/, '');
  }
  const at = mode === 'address' ? path.search(/[*{]/) : -1;
  return {
    kind: 'parsed',
    bucket,
    key: path,
    glob: at >= 0,
    literalPrefix: at >= 0 ? path.slice(0, at) : path,
    explicitPrefix: path === '' || path.endsWith('/'),
  };
}

/** "s3://<bucket>/<key>" with each path segment percent-encoded. */
export function encodedUri(bucket: string, key: string): string {
  return `s3://${bucket}/${key.split('/').map(encodeURIComponent).join('/')}`;
}

// ---- previews ----

export const WHOLE_PREVIEW_LIMIT = 104_857_600;
export const OTHER_WHOLE_LIMIT = 8_388_608;
export const HEAD_BYTES = 65_536;

export type PreviewPlan =
  | { how: 'parquet' }
  | { how: 'media'; maxBytes: null }
  | { how: 'text'; maxBytes: null }
  | { how: 'bytes'; maxBytes: number | null; complete: boolean };

/** How much of an object the viewer reads, by its kind and size. */
export function previewPlan(o: Pick<S3Object, 'type' | 'size'>): PreviewPlan {
  if (o.type === 'parquet') return { how: 'parquet' };
  const mediaOrText = o.type === 'image' || o.type === 'pdf' || o.type === 'text';
  if (mediaOrText && o.size <= WHOLE_PREVIEW_LIMIT) return o.type === 'text' ? { how: 'text', maxBytes: null } : { how: 'media', maxBytes: null };
  const complete = o.size <= (mediaOrText ? WHOLE_PREVIEW_LIMIT : OTHER_WHOLE_LIMIT);
  return { how: 'bytes', maxBytes: complete ? null : HEAD_BYTES, complete };
}

export type Compression = 'gzip' | 'zstd' | 'none';

/** Splits a preview answer into its compression flag and content. */
export function splitPreview(buffer: ArrayBuffer): { compression: Compression; bytes: Uint8Array } {
  const all = new Uint8Array(buffer);
  if (all.length === 0) throw new Error('Preview response was empty.');
  const compression: Compression = all[0] === 1 ? 'gzip' : all[0] === 2 ? 'zstd' : 'none';
  return { compression, bytes: all.subarray(1) };
}

const MEDIA_TYPES: Record<string, string> = {
  jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', webp: 'image/webp', svg: 'image/svg+xml', pdf: 'application/pdf',
};

export function mediaTypeOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 && MEDIA_TYPES[name.slice(dot + 1).toLowerCase()]) || 'application/octet-stream';
}

// ---- the profile bucket cache ----

export const BUCKET_CACHE_KEY = 'calderix.aws-profile-buckets.v1';

export interface ProfileBucketEntry {
  profile: string;
  region: string;
  buckets: string[];
  lastVerifiedAt: number;
}

export type BucketCache = Record<string, ProfileBucketEntry>;

const PROFILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;
const REGION_NAME = /^[A-Za-z0-9][A-Za-z0-9-]*$/;
const BUCKET_NAME = /^[a-z0-9](?:[a-z0-9.-]{1,61}[a-z0-9])$/;

export const isProfileName = (p: string) => PROFILE_NAME.test(p);

/** The stored cache; anything malformed makes the whole cache empty. Bad bucket names and repeats are dropped. */
export function readBucketCache(raw: unknown): BucketCache {
  if (!raw || typeof raw !== 'object') return {};
  const { version, profiles } = raw as { version?: unknown; profiles?: unknown };
  if (version !== 1 || !profiles || typeof profiles !== 'object' || Array.isArray(profiles)) return {};
  const out: BucketCache = {};
  for (const [name, value] of Object.entries(profiles as Record<string, unknown>)) {
    const e = value as Partial<ProfileBucketEntry> | null;
    if (!e || typeof e.profile !== 'string' || name !== e.profile.trim() || !PROFILE_NAME.test(e.profile)) return {};
    if (typeof e.region !== 'string' || !REGION_NAME.test(e.region)) return {};
    if (!Array.isArray(e.buckets) || typeof e.lastVerifiedAt !== 'number' || !Number.isFinite(e.lastVerifiedAt)) return {};
    const buckets = [...new Set(e.buckets.filter((b): b is string => typeof b === 'string' && BUCKET_NAME.test(b)))];
    out[name] = { profile: e.profile, region: e.region, buckets, lastVerifiedAt: e.lastVerifiedAt };
  }
  return out;
}

/** The cache with one profile's entry written; a profile whose name does not pass is never written. */
export function withBucketEntry(cache: BucketCache, entry: ProfileBucketEntry): BucketCache {
  if (!PROFILE_NAME.test(entry.profile)) return cache;
  return { ...cache, [entry.profile]: entry };
}

export function storedBucketCache(cache: BucketCache): string {
  return JSON.stringify({ version: 1, profiles: cache });
}

// ---- list order ----

export const LIST_SORT_KEY = 'calderix.s3ListSort';
export type SortField = 'name' | 'size' | 'date' | 'type';
export interface ListSort {
  field: SortField;
  order: 'asc' | 'desc';
}
export const DEFAULT_SORT: ListSort = { field: 'name', order: 'asc' };

export function readListSort(raw: unknown): ListSort | undefined {
  const s = raw as Partial<ListSort> | null;
  if (!s || !['name', 'size', 'date', 'type'].includes(s.field as string) || (s.order !== 'asc' && s.order !== 'desc')) return undefined;
  return { field: s.field as SortField, order: s.order };
}

/** The same field reverses; another field starts descending for date and size, else ascending. */
export function nextSort(current: ListSort, field: SortField): ListSort {
  if (current.field === field) return { field, order: current.order === 'asc' ? 'desc' : 'asc' };
  return { field, order: field === 'date' || field === 'size' ? 'desc' : 'asc' };
}

/** Folders first, then by the field in the order, ties by name. */
export function sortObjects(objects: readonly S3Object[], sort: ListSort): S3Object[] {
  const value = (o: S3Object): number | string => (sort.field === 'size' ? o.size : sort.field === 'date' ? o.lastModified : sort.field === 'type' ? o.type : o.name);
  const sign = sort.order === 'asc' ? 1 : -1;
  return [...objects].sort((a, b) => {
    if (a.isFolder !== b.isFolder) return a.isFolder ? -1 : 1;
    const va = value(a);
    const vb = value(b);
    const byField = typeof va === 'number' ? va - (vb as number) : va.localeCompare(vb as string);
    return sign * byField || a.name.localeCompare(b.name);
  });
}
