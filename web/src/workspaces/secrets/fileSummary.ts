import type { ManagedFile, S3ObjectInfo } from './commands';
import { shortEtag, shortVersion } from './messages';

// The summary of the selected file above its editor: where it lives, which version of the object
// the page knows, and which profile reads it.

export interface SummaryRow {
  label: string;
  value: string;
  /** The full value where the row shows a short form. */
  title: string | null;
}

const dash = '—';

/** The shortened version id, else the short ETag, else a dash. */
export function versionText(object: S3ObjectInfo | null | undefined): string {
  if (object?.versionId) return shortVersion(object.versionId);
  if (object?.etag) return `ETag ${shortEtag(object.etag)}`;
  return dash;
}

/**
 * The rows before the repository copy's own: the object's URI, its version, and the profile that
 * decrypted the open document (the file's S3 profile while it is locked).
 */
export function summaryRows(file: ManagedFile, object: S3ObjectInfo | null | undefined, decryptedWith: string | null): SummaryRow[] {
  const version = versionText(object);
  const full = object?.versionId || object?.etag?.replace(/"/g, '') || null;
  const shortened = !!full && !version.endsWith(full);
  return [
    { label: 'S3 object', value: file.s3Uri || dash, title: null },
    { label: 'Version', value: version, title: shortened ? full : null },
    decryptedWith !== null
      ? { label: 'Decrypted with', value: decryptedWith || dash, title: null }
      : { label: 'S3 profile', value: file.s3Profile || dash, title: null },
  ];
}
