// What the repository copy row shows for a file's status, and which ways of syncing it offers.
import type { ManagedFile } from './commands';
import type { FileStatus } from './fileCommands';
import { repoTexts } from './editorTexts';

export function repoStateText(status: FileStatus | null, file: ManagedFile): string {
  if (!file.gitPath) return repoTexts.notLinked;
  if (!status) return '—';
  const { state, message } = status.repo;
  if (state === 'same') return repoTexts.matches;
  if (state === 'notLinked') return repoTexts.notLinked;
  if (state === 'error' && message) return `error · ${message}`;
  return state;
}

/**
 * A pull needs the object the status saw; a push also needs a copy to upload. Neither is offered
 * while the two sides match or the copy's path is unusable.
 */
export function syncActions(status: FileStatus | null): { pull: boolean; push: boolean } {
  if (!status?.object) return { pull: false, push: false };
  const state = status.repo.state;
  return { pull: state === 'differs' || state === 'missing', push: state === 'differs' };
}
