// A folder listed page by page as the user scrolls: what has been loaded, the token of the next
// page, the tokens already used (a page that hands one back again ends the listing with a
// failure instead of looping), and the count the status line shows until the end is known.
import { formatInteger } from '../../lib/format';
import { m } from './messages';
import type { S3Object } from './s3Model';

export interface FolderPages {
  objects: S3Object[];
  /** The next page's token; null once the last page is in. */
  next: string | null;
  seen: ReadonlySet<string>;
}

export function firstPage(objects: S3Object[], next: string | null | undefined): FolderPages {
  return { objects, next: next || null, seen: new Set() };
}

export class RepeatedToken extends Error {
  constructor(listed: number) {
    super(m.repeatedToken(listed));
  }
}

/**
 * The listing with the page read with `used` added: keys already loaded are not added twice.
 * Throws RepeatedToken when the page's next token has been used before (or is the one just used).
 */
export function addPage(pages: FolderPages, used: string, objects: readonly S3Object[], next: string | null | undefined): FolderPages {
  const seen = new Set(pages.seen);
  seen.add(used);
  const token = next || null;
  if (token !== null && seen.has(token)) throw new RepeatedToken(pages.objects.length + objects.length);
  const known = new Set(pages.objects.map((o) => o.key));
  const fresh = objects.filter((o) => !known.has(o.key));
  return { objects: fresh.length ? [...pages.objects, ...fresh] : pages.objects, next: token, seen };
}

/** "<n> item(s)", with a "+" after the number while more pages remain. */
export function countText(n: number, complete: boolean): string {
  return m.itemCount(formatInteger(n), n === 1 && complete, !complete);
}

export { FETCH_AHEAD_ROWS, nearEnd } from '../../lib/listKeys';

/** Rows whose name holds the filter text, case-insensitive; all rows for an empty filter. */
export function filterObjects(objects: readonly S3Object[], filter: string): readonly S3Object[] {
  const needle = filter.trim().toLowerCase();
  return needle ? objects.filter((o) => o.name.toLowerCase().includes(needle)) : objects;
}
