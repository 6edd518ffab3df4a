// The file settings dialog's model: a draft of a managed file's settings as the fields hold them,
// the checks that keep the confirm button disabled (in the order the footer names them), and the
// managed file sent to the back end.
import type { ManagedFile } from './commands';

export interface TargetDraft {
  id: string;
  label: string;
  workingDir: string;
  initArgs: string;
  planArgs: string;
  awsProfile: string;
}

export interface SettingsDraft {
  id: string;
  label: string;
  s3Uri: string;
  s3Profile: string;
  wrapperKey: string;
  deployMode: 'direct' | 'terraform';
  targetProfile: string;
  targetRegion: string;
  managedNames: string;
  targets: TargetDraft[];
  gitPath: string;
  kmsProfileMap: Record<string, string>;
  lastDeploy: ManagedFile['lastDeploy'];
}

export interface TerraformTarget {
  id: string;
  label: string;
  workingDir: string;
  initArgs: string[];
  planArgs: string[];
  awsProfile: string;
}

export const settingsChecks = {
  label: 'Add a label.',
  location: 'Choose where the encrypted .json file lives in S3.',
  wrapper: 'Choose the wrapper key.',
  repoForTerraform: 'Terraform mode needs a linked repository file.',
  addTarget: 'Add a Terraform stack target.',
  completeTargets: 'Complete every Terraform target.',
  direct: 'Choose the direct deploy profile and region.',
};

/** Lower case, runs of anything but a–z and 0–9 as one "-", no "-" at the ends; "secrets" when empty. */
export function labelSlug(label: string): string {
  const slug = label.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug || 'secrets';
}

/** A random id of letters, digits and "-", at most 36 characters. */
export function newId(): string {
  const uuid = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  return uuid.replace(/[^A-Za-z0-9-]/g, '').slice(0, 36);
}

export const newTargetId = () => newId().slice(0, 12);

/** Arguments as typed: split on white space, empty parts dropped. */
export function splitArgs(text: string): string[] {
  return text.split(/\s+/).filter(Boolean);
}

/** Names split on white space and commas. */
export function splitNames(text: string): string[] {
  return text.split(/[\s,]+/).filter(Boolean);
}

/** The account of each KMS ARN (its fifth ":" part), then the accounts already mapped; no repeats. */
export function kmsAccounts(arns: readonly string[], mapped: Record<string, string>): string[] {
  const out: string[] = [];
  for (const a of [...arns.map((arn) => arn.split(':')[4] ?? ''), ...Object.keys(mapped)])
    if (a && !out.includes(a)) out.push(a);
  return out;
}

const S3_JSON_OBJECT = /^s3:\/\/[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]\/(?:.*[^/])?\.json$/;

export function draftOf(file: ManagedFile, fallbackRegion: string): SettingsDraft {
  const targets = (file.terraformTargets ?? []) as TerraformTarget[];
  return {
    id: file.id,
    label: file.label,
    s3Uri: file.s3Uri,
    s3Profile: file.s3Profile,
    wrapperKey: file.wrapperKey,
    deployMode: file.deployMode === 'terraform' ? 'terraform' : 'direct',
    targetProfile: file.target?.profile ?? file.s3Profile,
    targetRegion: file.target?.region ?? fallbackRegion,
    managedNames: (file.terraformManagedNames ?? []).join(' '),
    targets: targets.map((t) => ({
      id: t.id, label: t.label, workingDir: t.workingDir, initArgs: (t.initArgs ?? []).join(' '),
      planArgs: (t.planArgs ?? []).join(' '), awsProfile: t.awsProfile,
    })),
    gitPath: file.gitPath ?? '',
    kmsProfileMap: { ...(file.kmsProfileMap ?? {}) },
    lastDeploy: file.lastDeploy ?? null,
  };
}

/** A new stack target: a fresh id, the first target's folder and the default profile. */
export function addTarget(draft: SettingsDraft, profile: string): SettingsDraft {
  const target: TargetDraft = { id: newTargetId(), label: '', workingDir: draft.targets[0]?.workingDir ?? '', initArgs: '', planArgs: '', awsProfile: profile };
  return { ...draft, targets: [...draft.targets, target] };
}

/** Every check that fails, in the footer's order. */
export function settingsProblems(d: SettingsDraft): string[] {
  const out: string[] = [];
  if (!d.label.trim()) out.push(settingsChecks.label);
  if (!S3_JSON_OBJECT.test(d.s3Uri)) out.push(settingsChecks.location);
  if (!d.wrapperKey.trim()) out.push(settingsChecks.wrapper);
  if (d.deployMode === 'terraform') {
    if (!d.gitPath.trim()) out.push(settingsChecks.repoForTerraform);
    if (!d.targets.length) out.push(settingsChecks.addTarget);
    else if (d.targets.some((t) => !t.label.trim() || !t.workingDir.trim() || !t.awsProfile)) out.push(settingsChecks.completeTargets);
  } else if (!d.targetProfile || !d.targetRegion.trim()) out.push(settingsChecks.direct);
  return out;
}

/** The managed file the dialog sends. Only mappings that are set and name a current account go. */
export function fileOf(d: SettingsDraft, accounts: readonly string[]): ManagedFile {
  const kmsProfileMap: Record<string, string> = {};
  for (const a of accounts) if (d.kmsProfileMap[a]) kmsProfileMap[a] = d.kmsProfileMap[a];
  const terraform = d.deployMode === 'terraform';
  return {
    id: d.id,
    label: d.label.trim(),
    s3Uri: d.s3Uri,
    s3Profile: d.s3Profile,
    deployMode: d.deployMode,
    wrapperKey: d.wrapperKey.trim(),
    target: terraform ? null : { profile: d.targetProfile, region: d.targetRegion.trim() },
    terraformTargets: terraform
      ? d.targets.map((t) => ({
          id: t.id, label: t.label.trim(), workingDir: t.workingDir.trim(), initArgs: splitArgs(t.initArgs),
          planArgs: splitArgs(t.planArgs), awsProfile: t.awsProfile,
        }))
      : [],
    gitPath: d.gitPath.trim() || null,
    kmsProfileMap,
    terraformManagedNames: splitNames(d.managedNames),
    lastDeploy: d.lastDeploy,
  };
}

export interface ProfileAccount {
  profile: string;
  account: string | null;
  error: string | null;
}

/** Maps every unmapped account to a profile signed in to it; names the profiles that failed. */
export function detectMappings(accounts: readonly string[], map: Record<string, string>, found: readonly ProfileAccount[]) {
  const next = { ...map };
  for (const a of accounts) {
    if (next[a]) continue;
    const hit = found.find((f) => f.account === a);
    if (hit) next[a] = hit.profile;
  }
  const failed = found.filter((f) => f.error).map((f) => f.profile);
  return { map: next, notSignedIn: failed };
}
