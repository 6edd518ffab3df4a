import { readSetting } from '../lib/storage';

// How much a Parquet preview may download and expand: Settings → Previews edits it, the viewer
// sends it with each open and asks before opening a file above it.

export const PARQUET_LIMIT_KEY = 'calderix.s3.parquetPreviewLimitBytes';
export const PARQUET_LIMIT_DEFAULT = 2 * 1024 ** 3;
export const PARQUET_LIMIT_CHOICES = [512 * 1024 ** 2, 2 * 1024 ** 3, 8 * 1024 ** 3, 32 * 1024 ** 3] as const;

/** Whole bytes above 0; anything else reads as the default, 2 GB. */
export function readParquetLimitBytes(): number {
  const raw = readSetting(PARQUET_LIMIT_KEY);
  if (raw === null || raw.trim() === '') return PARQUET_LIMIT_DEFAULT;
  const n = Number(raw);
  return Number.isSafeInteger(n) && n > 0 ? n : PARQUET_LIMIT_DEFAULT;
}
