import { m } from './messages';
import { fileKind, nameOfKey, objectOf, type S3Object } from './s3Model';
import { globLiteralPrefix, globMatches } from './globPattern';
import type { ObjectListing } from './commands';

// The bucket search for a glob pattern: walk the pattern's folder segments with one-level listings,
// then scan the reached prefixes page by page within a key budget, matching each key in full.

export const GLOB_SCAN_BUDGET = 5_000;
const MAX_PREFIXES = 200;
const PAGE_KEYS = 1_000;

export interface GlobListing {
  listLevel: (prefix: string) => Promise<ObjectListing>;
  listPage: (prefix: string, token: string | null, maxKeys: number) => Promise<ObjectListing>;
}

export interface GlobResult {
  objects: S3Object[];
  limited: boolean;
}

const hasGlob = (segment: string) => /[*?[{\\]/.test(segment);

/**
 * The token of the page after this one, or null at the end. A token met before means S3 would
 * send the same pages again: the listing is refused, never taken as complete.
 */
export function nextToken(page: ObjectListing, seen: Set<string>, listed: number): string | null {
  const token = page.next_continuation_token || null;
  if (token === null) return null;
  if (seen.has(token)) throw new Error(m.repeatedToken(listed));
  seen.add(token);
  return token;
}

function checked(listing: ObjectListing, fallback = 'Pattern search failed'): ObjectListing {
  if (!listing.success) throw new Error(listing.message || fallback);
  return listing;
}

function braceHoldsSlash(pattern: string): boolean {
  let depth = 0;
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '\\') i++;
    else if (c === '{') depth++;
    else if (c === '}' && depth > 0) depth--;
    else if (c === '/' && depth > 0) return true;
  }
  return false;
}

function folderObject(key: string): S3Object {
  return { key, name: nameOfKey(key), size: 0, type: 'folder', lastModified: 0, isFolder: true };
}

async function walkFolders(pattern: string, list: GlobListing): Promise<{ prefixes: string[]; consumed: number }> {
  let prefixes = [''];
  if (braceHoldsSlash(pattern)) return { prefixes, consumed: 0 };
  const segments = pattern.split('/').slice(0, -1);
  let consumed = 0;
  for (const segment of segments) {
    if (segment.includes('**') || prefixes.length > MAX_PREFIXES) break;
    if (!hasGlob(segment)) {
      prefixes = prefixes.map((p) => `${p}${segment}/`);
    } else {
      const levels = await Promise.all(prefixes.map((p) => list.listLevel(p).then((l) => checked(l))));
      prefixes = levels.flatMap((l) => l.objects.filter((o) => o.is_folder && globMatches(segment, nameOfKey(o.key))).map((o) => o.key));
    }
    consumed++;
  }
  return { prefixes, consumed };
}

export async function globSearch(pattern: string, list: GlobListing): Promise<GlobResult> {
  const { prefixes, consumed } = await walkFolders(pattern, list);
  const rest = pattern.split('/').slice(consumed).join('/');
  const wantsFolders = pattern.endsWith('/');
  if (wantsFolders && rest === '') return { objects: prefixes.map(folderObject), limited: false };

  const found = new Map<string, S3Object>();
  const take = (key: string, entry: Parameters<typeof objectOf>[0]) => {
    if (!wantsFolders) {
      if (globMatches(pattern, key) && !found.has(key)) found.set(key, entry.is_folder ? folderObject(key) : objectOf(entry));
      return;
    }
    for (let at = key.indexOf('/'); at >= 0; at = key.indexOf('/', at + 1)) {
      const folder = key.slice(0, at + 1);
      if (globMatches(pattern, folder)) {
        if (!found.has(folder)) found.set(folder, folderObject(folder));
        return;
      }
    }
  };

  let scanned = 0;
  let limited = false;
  for (const [i, prefix] of prefixes.entries()) {
    const scanPrefix = prefix + globLiteralPrefix(rest);
    let token: string | null = null;
    const seen = new Set<string>();
    do {
      if (scanned >= GLOB_SCAN_BUDGET) {
        limited = true;
        break;
      }
      const page = checked(await list.listPage(scanPrefix, token, Math.min(PAGE_KEYS, GLOB_SCAN_BUDGET - scanned)));
      scanned += page.objects.length;
      for (const o of page.objects) take(o.key, o);
      token = nextToken(page, seen, scanned);
    } while (token);
    if (limited || (scanned >= GLOB_SCAN_BUDGET && i < prefixes.length - 1)) {
      limited = true;
      break;
    }
  }
  const objects = [...found.values()].map((o) => (o.isFolder ? o : { ...o, type: fileKind(o.name) }));
  return { objects, limited };
}

/** Every key under a prefix, paged to the end: what folder operations act on. */
export async function listAllKeys(prefix: string, listPage: GlobListing['listPage']): Promise<S3Object[]> {
  const all: S3Object[] = [];
  let token: string | null = null;
  const seen = new Set<string>();
  do {
    const page = checked(await listPage(prefix, token, PAGE_KEYS), 'Failed to list objects');
    all.push(...page.objects.map(objectOf));
    token = nextToken(page, seen, all.length);
  } while (token);
  return all;
}
