import { invoke } from '../../bridge';
import type { ManagedFile, RepoStatus, S3ObjectInfo, SaveOutcome, SecretsRegistry } from './commands';
import type { ProfileAccount } from './settingsModel';

// The commands behind the file settings dialog and the repository copy controls.

export interface FileStatus {
  fileId: string;
  object: S3ObjectInfo | null;
  versioningEnabled: boolean | null;
  repo: RepoStatus;
  error: string | null;
  checkedAt: string;
}

export const fileCommands = {
  saveFileConfig: (file: ManagedFile) => invoke<SecretsRegistry>('secrets_save_file_config', { file }),
  profileAccounts: (profiles: readonly string[]) => invoke<ProfileAccount[]>('secrets_profile_accounts', { profiles }),
  fileStatus: (id: string) => invoke<FileStatus>('secrets_file_status', { id }),
  repoPull: (id: string, expectedEtag: string) => invoke<RepoStatus>('secrets_repo_pull', { id, expectedEtag }),
  repoPush: (id: string, expectedEtag: string, expectedRepoSha256: string) =>
    invoke<SaveOutcome>('secrets_repo_push', { id, expectedEtag, expectedRepoSha256 }),
};
