// The S3 browser's Back/Forward history: where the user has been (account, folder, previewed file)
// and the address each entry opens again. Nothing here touches the page or the back end.

export interface HistoryEntry {
  accountId: string;
  prefix: string;
  fileKey: string | null;
}

export interface History {
  entries: HistoryEntry[];
  index: number;
}

export const EMPTY_HISTORY: History = { entries: [], index: -1 };

/**
 * Records a place. The same account and folder with another file replaces the current entry's file
 * (or, after a link opened from text, is a new entry); the same place changes nothing; anything
 * else drops the entries after the current one and is appended.
 */
export function recordPlace(h: History, e: HistoryEntry, fileAsNewEntry = false): History {
  const cur = h.entries[h.index];
  if (cur && cur.accountId === e.accountId && cur.prefix === e.prefix) {
    if (cur.fileKey === e.fileKey) return h;
    if (!fileAsNewEntry) {
      const entries = h.entries.slice();
      entries[h.index] = { ...cur, fileKey: e.fileKey };
      return { entries, index: h.index };
    }
  }
  const entries = [...h.entries.slice(0, h.index + 1), e];
  return { entries, index: entries.length - 1 };
}

/** The history moved one step back (-1) or forward (+1), or null at its end. */
export function stepHistory(h: History, by: -1 | 1): History | null {
  const index = h.index + by;
  if (index < 0 || index >= h.entries.length) return null;
  return { entries: h.entries, index };
}

/** The bucket of an entry's account id ("aws-profile:<profile>:<bucket>"): its last ":" part. */
export function bucketOfAccountId(accountId: string): string {
  return accountId.slice(accountId.lastIndexOf(':') + 1);
}

/** "s3://<bucket>/<file key or prefix>" with every path segment percent-encoded. */
export function entryUri(e: HistoryEntry, bucket: string): string {
  const key = e.fileKey ?? e.prefix;
  return `s3://${bucket}/${key.split('/').map(encodeURIComponent).join('/')}`;
}

/** Which history step a key press or mouse button asks for, if any. */
export function historyStepOf(e: { key?: string; ctrlKey?: boolean; metaKey?: boolean; button?: number }): -1 | 1 | null {
  if (e.button !== undefined) return e.button === 3 ? -1 : e.button === 4 ? 1 : null;
  if (!(e.ctrlKey || e.metaKey)) return null;
  if (e.key === '[') return -1;
  if (e.key === ']') return 1;
  return null;
}
