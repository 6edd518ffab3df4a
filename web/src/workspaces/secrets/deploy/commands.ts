import { invoke, listen, type Unlisten } from '../../../bridge';
import type { RepoStatus, S3ObjectInfo } from '../commands';

// The deploy commands of the Secrets workspace and the records they answer.

export interface KeyChange {
  key: string;
  change: 'added' | 'changed' | 'unchanged' | 'removed' | string;
}

export interface SecretDiff {
  action: 'create' | 'update' | 'unchanged' | 'blocked' | string;
  keys: KeyChange[];
  valueChanged: boolean;
  formatOnly: boolean;
  descriptionChanged: boolean;
  tagsChanged: boolean;
  note: string | null;
}

/** What a plan rests on; sent back to the apply unchanged. */
export interface DirectPlanFingerprint {
  fileId: string;
  s3Uri: string;
  s3Etag: string;
  s3VersionId: string | null;
  profile: string;
  region: string;
  account: string;
  secrets: { name: string; baseVersionId: string | null; desiredSha256: string; action: string }[];
}

export interface DirectPlanItem {
  name: string;
  arn: string | null;
  currentVersionId: string | null;
  desiredSha256: string;
  currentSha256: string | null;
  diff: SecretDiff;
  terraformManaged: string | null;
}

export interface OrphanSecret {
  name: string;
  arn: string | null;
  pendingDeletion: boolean;
  fromThisFile: boolean;
}

export interface DirectPlan {
  fingerprint: DirectPlanFingerprint;
  callerArn: string;
  items: DirectPlanItem[];
  orphans: OrphanSecret[];
  warnings: string[];
  createdAt: string;
  versioningEnabled: boolean | null;
}

export interface ApplyConfirmation {
  account: string;
  profile: string;
  region: string;
  create: number;
  update: number;
}

export interface DirectApplyItem {
  name: string;
  action: string;
  status: 'created' | 'updated' | 'unchanged' | 'alreadyApplied' | 'notAttempted' | 'failed' | string;
  versionId: string | null;
  message: string | null;
}

export interface LastDeployRecord {
  mode: string;
  at: string;
  target: string;
  s3Etag: string;
  s3VersionId: string | null;
  created: number;
  updated: number;
  unchanged: number;
  failed: number;
}

export type DirectApplyAnswer =
  | { status: 'stale'; reasons: string[] }
  | { status: 'applied'; results: DirectApplyItem[]; lastDeploy: LastDeployRecord | null };

export interface TerraformResourceChange {
  address: string;
  resourceType: string;
  actions: string[];
  changedAttributes: string[];
  sensitiveAttributes: string[];
}

export interface TerraformPlanSummary {
  add: number;
  change: number;
  destroy: number;
  replace: number;
  hasDestroy: boolean;
  resources: TerraformResourceChange[];
  drifted: TerraformResourceChange[];
  outputChanges: string[];
  terraformVersion: string | null;
}

export interface SavedPlanInfo {
  createdAt: string;
  s3Etag: string;
  s3VersionId: string | null;
  summary: TerraformPlanSummary;
}

export interface TerraformStatus {
  initialized: boolean;
  backendOk: boolean;
  backendMessage: string | null;
  repoInsideWorkingDir: boolean;
  object: S3ObjectInfo;
  repo: RepoStatus;
  savedPlan: SavedPlanInfo | null;
}

export type TerraformStep = 'init' | 'plan' | 'apply';

export interface TerraformRunResult {
  step: TerraformStep | string;
  exitCode: number | null;
  cancelled: boolean;
  ok: boolean;
  hasChanges: boolean | null;
  summary: TerraformPlanSummary | null;
  stale: string | null;
  lastDeploy: LastDeployRecord | null;
}

export interface TerraformOutputLine {
  runId: string;
  stream: 'stdout' | 'stderr' | 'system' | string;
  line: string;
}

export interface ManagedFileStatus {
  fileId: string;
  object: S3ObjectInfo | null;
  versioningEnabled: boolean | null;
  repo: RepoStatus;
  error: string | null;
  checkedAt: string;
}

export type RepoPushAnswer = { status: 'conflict'; message: string } | { status: string; message?: string | null };

export const TERRAFORM_OUTPUT_EVENT = 'secrets://terraform-output';

export const deploy = {
  fileStatus: (id: string) => invoke<ManagedFileStatus>('secrets_file_status', { id }),
  planDirect: (id: string) => invoke<DirectPlan>('secrets_plan_direct', { id }),
  applyDirect: (id: string, fingerprint: DirectPlanFingerprint, confirmation: ApplyConfirmation) =>
    invoke<DirectApplyAnswer>('secrets_apply_direct', { id, fingerprint, confirmation }),
  revealDeployedValue: (id: string, name: string, key: string) => invoke<string | null>('secrets_reveal_deployed_value', { id, name, key }),
  terraformStatus: (id: string, targetId: string) => invoke<TerraformStatus>('secrets_terraform_status', { id, targetId }),
  terraformRun: (id: string, targetId: string, runId: string, step: TerraformStep) =>
    invoke<TerraformRunResult>('secrets_terraform_run', { id, targetId, runId, step }),
  terraformCancel: (runId: string) => invoke<boolean>('secrets_terraform_cancel', { runId }),
  terraformDiscardPlan: (id: string, targetId: string) => invoke<null>('secrets_terraform_discard_plan', { id, targetId }),
  repoPull: (id: string, expectedEtag: string) => invoke<unknown>('secrets_repo_pull', { id, expectedEtag }),
  repoPush: (id: string, expectedEtag: string, expectedRepoSha256: string) =>
    invoke<RepoPushAnswer>('secrets_repo_push', { id, expectedEtag, expectedRepoSha256 }),
  onTerraformOutput: (handler: (line: TerraformOutputLine) => void): Promise<Unlisten> =>
    listen<TerraformOutputLine>(TERRAFORM_OUTPUT_EVENT, (e) => handler(e.payload)),
};
