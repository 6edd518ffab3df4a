import { commandShortcut } from '../../lib/shortcuts';

// The Secrets workspace's texts.
export const messages = {
  title: 'SOPS secrets',
  intro: 'Edit KMS-encrypted SOPS files stored in S3 without writing plaintext to disk, then deploy them directly or through Terraform.',
  listTitle: 'Secret files',
  loading: 'Loading secret files…',
  loadFailed: 'Could not load the secrets workspace.',
  empty: 'No managed files yet. Create a new encrypted file or import an existing SOPS file.',
  direct: 'Direct deploy',
  terraform: 'Terraform',
  setPath: 'Set path',
  tools: 'Tools',
  toolsTitle: 'Secrets tools',
  toolsNote: 'Leave empty to search PATH, /opt/homebrew/bin and /usr/local/bin. Tools run without a shell, with only PATH, HOME and AWS profile variables.',
  toolsSaveFailed: 'Could not save tool paths.',
  detecting: 'Detecting…',
  encrypted: 'Encrypted',
  encryptedNote: 'Decrypting fetches the object from S3 and pipes it through sops. Plaintext stays in memory until you lock or leave this file; nothing is written to disk.',
  decryptAndOpen: 'Decrypt and open',
  openFailed: 'Could not decrypt the file.',
  save: 'Save',
  saveTip: `Encrypt, verify and upload (${commandShortcut('S')})`,
  revert: 'Revert unsaved changes',
  lock: 'Lock (discard plaintext from memory)',
  saveFailed: 'Save failed; nothing was written.',
  conflictTitle: 'File changed since you opened it',
  backToMine: 'Back to my edits',
  loadTheirs: 'Discard mine, load theirs',
  useMerged: 'Use merged result',
  merged: 'Merged onto the latest version. Review, then save again.',
  reloaded: 'Reloaded the latest version; your edits were discarded.',
  rawJson: 'Raw JSON',
  forgetAction: 'Forget file…',
  forgetTitle: 'Forget this file?',
  forgetText: (label: string) =>
    `Removes ${label} from Calderix only. The S3 object, repository copy and deployed secrets are untouched; you can import it again later.`,
  forgetConfirm: 'Forget file',
  forgetFailed: 'Could not remove the file.',
};

export const shortEtag = (etag: string) => (etag ? etag.replace(/"/g, '').slice(0, 10) : '—');
export const shortVersion = (v: string | null) => (!v ? '' : v.length > 12 ? `${v.slice(0, 10)}…` : v);

export function savedText(versionId: string | null, etag: string, repoSame: boolean): string {
  const base = versionId ? `Saved and verified · version ${shortVersion(versionId)}` : `Saved and verified · ETag ${shortEtag(etag)}`;
  return repoSame ? `${base} · repository copy written` : base;
}

export function problemsText(messages: string[]): string {
  const n = messages.length;
  const shown = messages.slice(0, 3).join(' ');
  return `${n} ${n === 1 ? 'problem' : 'problems'} must be fixed before saving: ${shown}${n > 3 ? ' …' : ''}`;
}

export function conflictText(etag: string, when: string | null, conflicts: number): string {
  const head = `Someone saved a newer version (ETag ${shortEtag(etag)}${when ? `, ${when}` : ''}). Nothing of yours was written.`;
  if (conflicts === 0) return `${head} Your edits merge cleanly onto it.`;
  return `${head} ${conflicts === 1 ? '1 key was' : `${conflicts} keys were`} changed on both sides; choose a value for each.`;
}

/** A hidden value: bullets the value's length clamped to 6–12, "(empty)", compact JSON, or "(removed)". */
export function maskedValue(value: { kind: string; value?: unknown } | undefined, compact: string): string {
  if (!value) return '(removed)';
  if (value.kind === 'string') {
    const s = String(value.value ?? '');
    if (!s) return '(empty)';
    return '•'.repeat(Math.min(12, Math.max(6, Array.from(s).length)));
  }
  return compact;
}
