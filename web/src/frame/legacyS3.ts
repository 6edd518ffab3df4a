// Saved S3 connections of an earlier version: the ids of those the credential store still holds
// keys for (entries without an AWS profile), and the local settings they leave behind.

export const LEGACY_ACCOUNTS_KEY = 's3_desktop_accounts';
export const LEGACY_SETTINGS = [LEGACY_ACCOUNTS_KEY, '_s3_credentials', 'credentials_migrated_v3_secure_storage'] as const;

/** The record ids of the stored list: entries with a string id and no AWS profile. */
export function legacyRecordIds(raw: string | null): string[] {
  if (!raw) return [];
  let list: unknown;
  try {
    list = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return list
    .filter((e): e is { id: string; awsProfile?: unknown } => !!e && typeof e === 'object' && typeof (e as { id?: unknown }).id === 'string')
    .filter((e) => !e.awsProfile)
    .map((e) => e.id);
}
