// Relative paths found in text, looked up in buckets: the first bucket that has the path as an
// object or as a folder wins, and its S3 URI is opened.
import { s3, type Where } from './commands';

export type PathKind = 'object' | 'folder' | null;

/** "object" when the key exists, else "folder" when any key lies under it, else null. */
export async function pathKindOf(w: Where, path: string): Promise<PathKind> {
  if (!path.endsWith('/') && (await s3.statObject(w, path)) !== null) return 'object';
  const folder = path.endsWith('/') ? path : `${path}/`;
  const page = await s3.listObjectsRecursive(w, folder, null, 1);
  return page.success && page.objects.length > 0 ? 'folder' : null;
}

/**
 * The URI of the first candidate bucket that has the path; a bucket with no account to ask, or
 * whose lookup fails, is passed over.
 */
export async function resolveInBuckets(
  path: string,
  buckets: readonly string[],
  whereOf: (bucket: string) => Where | null,
  kindOf: (w: Where, path: string) => Promise<PathKind>,
): Promise<string | null> {
  for (const bucket of buckets) {
    const w = whereOf(bucket);
    if (!w) continue;
    let kind: PathKind = null;
    try {
      kind = await kindOf(w, path);
    } catch {
      continue;
    }
    if (kind === 'object') return `s3://${bucket}/${path}`;
    if (kind === 'folder') return `s3://${bucket}/${path.endsWith('/') ? path : `${path}/`}`;
  }
  return null;
}
