import { formatDateTime, formatTimeOfDay } from '../../lib/format';
import type { ManagedFile } from './commands';
import type { DriftRecord } from './deploy/deployModel';
import type { FileStatus } from './fileCommands';

// The badges of a managed file in the file list, worked out from its status, its drift record
// and whether its open document has unsaved edits.

export type BadgeTone = 'danger' | 'warning' | 'success' | 'neutral';

export interface FileBadge {
  text: string;
  tone: BadgeTone;
  tip: string | null;
}

export const statusUnavailable = 'Status unavailable.';

/** The status kept for a file whose status call failed. */
export function failedStatus(fileId: string, message: string | null, now: Date = new Date()): FileStatus {
  const text = message || statusUnavailable;
  return {
    fileId,
    object: null,
    versioningEnabled: null,
    repo: { state: 'error', path: null, repoSha256: null, s3Sha256: null, message: text },
    error: text,
    checkedAt: now.toISOString(),
  };
}

const pendingChanges = (n: number) => `${n} pending ${n === 1 ? 'change' : 'changes'}`;

export function fileBadges(
  file: ManagedFile,
  status: FileStatus | null | undefined,
  drift: DriftRecord | null | undefined,
  dirty: boolean,
  time: (t: string) => string = formatTimeOfDay,
  dateTime: (t: string) => string = formatDateTime,
): FileBadge[] {
  const badges: FileBadge[] = [];
  if (status?.error) badges.push({ text: 'unavailable', tone: 'danger', tip: status.error });
  if (dirty) badges.push({ text: 'local changes', tone: 'warning', tip: null });
  const repo = status?.repo.state;
  if (repo === 'differs' || repo === 'missing') badges.push({ text: `repo ${repo}`, tone: 'warning', tip: status?.repo.path ?? file.gitPath });
  const etag = status?.object?.etag ?? null;
  if (drift && etag && drift.etag === etag && drift.state !== 'error') {
    badges.push(
      drift.state === 'drift'
        ? { text: 'drift', tone: 'danger', tip: `${pendingChanges(drift.changes)} at ${time(drift.at)}` }
        : { text: 'in sync', tone: 'success', tip: `Checked ${time(drift.at)}` },
    );
  } else if (file.lastDeploy && etag) {
    badges.push(
      file.lastDeploy.s3Etag !== etag
        ? { text: 'not deployed', tone: 'warning', tip: 'The S3 file changed since the last deploy from Calderix.' }
        : { text: 'deployed', tone: 'neutral', tip: `Last deploy ${dateTime(file.lastDeploy.at)} · ${file.lastDeploy.target}` },
    );
  }
  return badges;
}
