import { invoke } from '../../bridge';
import type { ManagedFile, RepoStatus, S3ObjectInfo, SaveOutcome, SecretsRegistry } from './commands';
import type { ProfileAccount, SourceInspection } from './fileSettingsModel';

// The commands of the file settings dialogs (new, import and edit), the S3 location picker and
// the repository copy controls.

export type SourceRef = { kind: 'local'; path: string } | { kind: 's3'; profile: string; uri: string };

export interface KmsAlias {
  aliasName: string;
  aliasArn: string;
  targetKeyId: string | null;
}

export interface PickerPage {
  bucket: string;
  prefix: string;
  folders: string[];
  objects: { key: string; size: number; lastModified: string | null }[];
  nextToken: string | null;
}

export interface FileStatus {
  fileId: string;
  object: S3ObjectInfo | null;
  versioningEnabled: boolean | null;
  repo: RepoStatus;
  error: string | null;
  checkedAt: string;
}

export const fileCommands = {
  inspect: (source: SourceRef) => invoke<SourceInspection>('secrets_inspect_source', { source }),
  create: (file: ManagedFile, kmsArns: string[], plaintext: string) =>
    invoke<SecretsRegistry>('secrets_create_file', { file, kmsArns, plaintext }),
  importFile: (file: ManagedFile, source: SourceRef) => invoke<SecretsRegistry>('secrets_import_file', { file, source }),
  saveFileConfig: (file: ManagedFile) => invoke<SecretsRegistry>('secrets_save_file_config', { file }),
  kmsAliases: (profile: string, region: string) =>
    invoke<{ profile: string; region: string; account: string | null; aliases: KmsAlias[] }>('secrets_kms_aliases', { profile, region }),
  profileAccounts: (profiles: readonly string[]) => invoke<ProfileAccount[]>('secrets_profile_accounts', { profiles }),
  buckets: (profile: string) => invoke<{ buckets: string[] }>('list_aws_profile_buckets', { profile }),
  browse: (profile: string, bucket: string, prefix: string) =>
    invoke<PickerPage>('s3_uri_picker_browse', { profile, bucket, prefix, continuationToken: null }),
  chooseFile: (save: boolean, defaultPath?: string) =>
    invoke<string | null>(save ? 'plugin:dialog|save' : 'plugin:dialog|open', {
      options: { filters: [{ name: 'SOPS JSON', extensions: ['json'] }], ...(defaultPath ? { defaultPath } : {}) },
    }),
  chooseFolder: () => invoke<string | null>('plugin:dialog|open', { options: { directory: true } }),
  fileStatus: (id: string) => invoke<FileStatus>('secrets_file_status', { id }),
  repoPull: (id: string, expectedEtag: string) => invoke<RepoStatus>('secrets_repo_pull', { id, expectedEtag }),
  repoPush: (id: string, expectedEtag: string, expectedRepoSha256: string) =>
    invoke<SaveOutcome>('secrets_repo_push', { id, expectedEtag, expectedRepoSha256 }),
};

export function errorText(e: unknown, fallback: string): string {
  if (typeof e === 'string' && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return fallback;
}
