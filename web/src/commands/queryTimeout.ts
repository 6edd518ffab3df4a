import { readSetting } from '../lib/storage';

// The time limit of a console query: Settings → Queries edits it, the query command sends it.

export const QUERY_TIMEOUT_KEY = 'calderix.rds.queryTimeoutSeconds';

/** Whole seconds, 0 for no limit; anything else reads as 60. */
export function readQueryTimeoutSeconds(): number {
  const raw = readSetting(QUERY_TIMEOUT_KEY);
  if (raw === null) return 60;
  const n = Number(raw);
  return Number.isInteger(n) && n >= 0 && raw.trim() !== '' ? n : 60;
}
