import { invoke } from '../../bridge';

// The Secrets workspace's commands.

export interface ManagedFile {
  id: string;
  label: string;
  s3Uri: string;
  s3Profile: string;
  deployMode: 'direct' | 'terraform' | string;
  wrapperKey: string;
  target: { profile: string; region: string } | null;
  terraformTargets: unknown[];
  gitPath: string | null;
  kmsProfileMap: Record<string, string>;
  terraformManagedNames: string[];
  lastDeploy: { at: string; target: string; s3Etag: string } | null;
}

export interface SecretsRegistry {
  version: number;
  files: ManagedFile[];
  tools: { sops: string | null; terraform: string | null };
}

export interface ToolStatus {
  path: string | null;
  version: string | null;
  error: string | null;
}

export interface S3ObjectInfo {
  etag: string;
  versionId: string | null;
  lastModified: string | null;
  size: number;
}

export interface RepoStatus {
  state: string;
  path: string | null;
  repoSha256: string | null;
  s3Sha256: string | null;
  message: string | null;
}

export interface OpenedFile {
  fileId: string;
  plaintext: string;
  object: S3ObjectInfo;
  versioningEnabled: boolean | null;
  decryptedWithProfile: string;
  wrapperKeys: string[];
  sopsVersion: string | null;
  repo: RepoStatus;
  warnings: string[];
  kms?: { arn: string; account?: string | null }[];
}

export type SaveOutcome =
  | { status: 'saved'; object: S3ObjectInfo; repo: RepoStatus; repoError: string | null }
  | { status: 'conflict'; message: string };

export const secrets = {
  loadRegistry: () => invoke<SecretsRegistry>('secrets_load_registry'),
  toolStatus: () => invoke<{ sops: ToolStatus; terraform: ToolStatus }>('secrets_tool_status'),
  setToolPaths: (sops: string | null, terraform: string | null) => invoke<SecretsRegistry>('secrets_set_tool_paths', { sops, terraform }),
  open: (id: string) => invoke<OpenedFile>('secrets_open', { id }),
  save: (id: string, plaintext: string, baseEtag: string) => invoke<SaveOutcome>('secrets_save', { id, plaintext, baseEtag }),
  removeFile: (id: string) => invoke<SecretsRegistry>('secrets_remove_file_config', { id }),
};
