// S3 favourites: objects, folders and glob patterns kept in local storage, the URI rules of the
// favourite dialog, and the kind a key has. Nothing here touches the page or the back end.

export type FavouriteKind = 'object' | 'prefix' | 'glob';

export interface S3Favourite {
  id: string;
  accountId: string;
  bucket: string;
  key: string;
  name: string;
  isFolder: boolean;
  uri: string;
  kind: FavouriteKind;
  label?: string;
  profile?: string;
}

export const FAVOURITES_KEY = 'calderix_favourites';

export function kindOfKey(key: string): FavouriteKind {
  if (/[*?[\]{}]/.test(key)) return 'glob';
  if (key === '' || key.endsWith('/')) return 'prefix';
  return 'object';
}

function nameOf(key: string): string {
  const parts = key.split('/').filter(Boolean);
  return parts[parts.length - 1] ?? '';
}

/** The stored list; entries without a string id, bucket and key are dropped, the rest completed. */
export function readFavourites(raw: unknown): S3Favourite[] {
  if (!Array.isArray(raw)) return [];
  const out: S3Favourite[] = [];
  for (const e of raw) {
    if (!e || typeof e !== 'object') continue;
    const f = e as Record<string, unknown>;
    if (typeof f.id !== 'string' || typeof f.bucket !== 'string' || typeof f.key !== 'string') continue;
    const kind: FavouriteKind =
      f.kind === 'object' || f.kind === 'prefix' || f.kind === 'glob' ? f.kind : typeof f.isFolder === 'boolean' ? (f.isFolder ? 'prefix' : kindOfKey(f.key)) : kindOfKey(f.key);
    out.push({
      id: f.id,
      accountId: typeof f.accountId === 'string' ? f.accountId : '',
      bucket: f.bucket,
      key: f.key,
      name: typeof f.name === 'string' ? f.name : nameOf(f.key),
      isFolder: kind === 'prefix',
      uri: typeof f.uri === 'string' ? f.uri : `s3://${f.bucket}/${f.key}`,
      kind,
      ...(typeof f.label === 'string' && f.label ? { label: f.label } : {}),
      ...(typeof f.profile === 'string' && f.profile ? { profile: f.profile } : {}),
    });
  }
  return out;
}

export type ParsedFavouriteUri = { ok: true; bucket: string; key: string; kind: FavouriteKind; uri: string } | { ok: false; error: string };

const BUCKET = /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

export function parseFavouriteUri(text: string): ParsedFavouriteUri {
  const t = text.trim();
  const m = /^s3:\/\/([^/]*)(\/.*)?$/is.exec(t);
  if (!m) return { ok: false, error: 'Start with s3://bucket/ — for example s3://my-bucket/data/' };
  const bucket = m[1];
  if (!bucket) return { ok: false, error: 'Add a bucket name after s3://' };
  if (
    !BUCKET.test(bucket) ||
    /\.\.|\.-|-\./.test(bucket) ||
    /^\d+\.\d+\.\d+\.\d+$/.test(bucket) ||
    bucket.startsWith('xn--') ||
    bucket.startsWith('sthree-') ||
    bucket.endsWith('-s3alias') ||
    bucket.endsWith('--ol-s3')
  )
    return { ok: false, error: 'Bucket names use 3–63 lowercase letters, numbers, dots or hyphens, and start and end with a letter or number.' };
  if (m[2] === undefined) return { ok: false, error: 'Add “/” after the bucket name, then an optional path or pattern.' };
  const key = m[2].slice(1);
  if (CONTROL.test(key)) return { ok: false, error: 'The path contains control characters.' };
  if (new TextEncoder().encode(key).length > 1_024) return { ok: false, error: 'S3 keys are limited to 1,024 bytes.' };
  return { ok: true, bucket, key, kind: kindOfKey(key), uri: `s3://${bucket}/${key}` };
}

export const KIND_HINTS: Record<FavouriteKind, string> = {
  object: 'Object — opens its folder and previews the file.',
  prefix: 'Prefix — opens the folder.',
  glob: 'Pattern — lists matching keys. * stays within a folder, ** crosses folders; ?, [abc] and {a,b} are supported.',
};

export const KIND_WORDS: Record<FavouriteKind, string> = { object: 'Object', prefix: 'Folder', glob: 'Pattern' };
