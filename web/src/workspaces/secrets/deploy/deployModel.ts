import type { RepoStatus } from '../commands';
import { memberOf, compactJsonTree, type JsonTree } from '../jsonTree';
import { shortEtag, shortVersion } from '../messages';
import type {
  DirectApplyItem,
  DirectPlan,
  DirectPlanItem,
  TerraformOutputLine,
  TerraformPlanSummary,
  TerraformRunResult,
  TerraformStatus,
} from './commands';
import { m, plural } from './messages';

// What the deploy panel shows, worked out from the records the commands answer. No calls here.

/** The file list's record of how far AWS is from the file. */
export interface DriftRecord {
  state: 'drift' | 'inSync' | 'error';
  changes: number;
  etag: string | null;
  at: string;
  message: string | null;
}

/** The open document as the editor holds it; the file side of a reveal comes from here. */
export interface DeployDocument {
  tree: JsonTree;
  etag: string;
  dirty: boolean;
}

/** The short form of an S3 version: the version id, else "ETag …", else "—". */
export function versionText(versionId: string | null | undefined, etag: string | null | undefined): string {
  if (versionId) return shortVersion(versionId);
  if (etag) return `ETag ${shortEtag(etag)}`;
  return '—';
}

// ---------------------------------------------------------------- direct deploy

export interface PlanCounts {
  create: number;
  update: number;
  unchanged: number;
  blocked: number;
  orphans: number;
}

export function planCounts(plan: DirectPlan): PlanCounts {
  const count = (action: string) => plan.items.filter((i) => i.diff.action === action).length;
  return { create: count('create'), update: count('update'), unchanged: count('unchanged'), blocked: count('blocked'), orphans: plan.orphans.length };
}

/** The chips over a plan; "blocked" and "only in AWS" only when there are any. */
export function planChips(c: PlanCounts): { text: string; tone: 'success' | 'info' | 'neutral' | 'danger' | 'warning' }[] {
  const chips: { text: string; tone: 'success' | 'info' | 'neutral' | 'danger' | 'warning' }[] = [
    { text: `${c.create} create`, tone: c.create ? 'success' : 'neutral' },
    { text: `${c.update} update`, tone: c.update ? 'info' : 'neutral' },
    { text: `${c.unchanged} unchanged`, tone: 'neutral' },
  ];
  if (c.blocked) chips.push({ text: `${c.blocked} blocked`, tone: 'danger' });
  if (c.orphans) chips.push({ text: `${c.orphans} only in AWS`, tone: 'warning' });
  return chips;
}

/** A plan's drift: every item that would not stay as it is. */
export function planDrift(plan: DirectPlan, at: string): DriftRecord {
  const changes = plan.items.filter((i) => i.diff.action !== 'unchanged').length;
  return { state: changes ? 'drift' : 'inSync', changes, etag: plan.fingerprint.s3Etag, at, message: null };
}

export function splitItems(plan: DirectPlan): { changed: DirectPlanItem[]; unchanged: DirectPlanItem[] } {
  return { changed: plan.items.filter((i) => i.diff.action !== 'unchanged'), unchanged: plan.items.filter((i) => i.diff.action === 'unchanged') };
}

/** Updates show their details at first while the list of changes is short. */
export const detailsOpenAtFirst = (item: DirectPlanItem, changedCount: number) => item.diff.action === 'update' && changedCount <= 6;

export const unchangedTitle = (n: number) => plural(n, 'unchanged secret', 'unchanged secrets');

/** "Description will be updated." and the like; null when neither changed. */
export function metadataText(item: DirectPlanItem): string | null {
  const { descriptionChanged: d, tagsChanged: t } = item.diff;
  if (d && t) return 'Description and tags will be updated.';
  if (d) return 'Description will be updated.';
  if (t) return 'Tags will be updated.';
  return null;
}

export function terraformManagedNote(n: number): string {
  return `${n} ${n === 1 ? 'secret looks' : 'secrets look'} Terraform-managed. A later terraform apply will revert a direct deploy unless the stack ignores secret_string:`;
}

export const applyCount = (c: PlanCounts) => c.create + c.update;
export const applyLabel = (n: number) => (n === 1 ? 'Apply 1 change' : `Apply ${n} changes`);

export function confirmText(create: number, update: number, version: string): string {
  return `Creates ${create} and updates ${update} ${update === 1 ? 'secret' : 'secrets'} from S3 version ${version}. Nothing is deleted. The apply aborts if the file or any secret changed since the plan.`;
}

export const terraformConfirmWarning = (n: number) => `${n} of these look Terraform-managed and may be reverted by the next terraform apply.`;

/** True when the file status knows an S3 ETag and it is not the one the plan read. */
export function s3ChangedSincePlan(statusEtag: string | null | undefined, plan: DirectPlan | null): boolean {
  return !!plan && !!statusEtag && statusEtag !== plan.fingerprint.s3Etag;
}

/** "Planned {time} as {caller}": the caller is the part of its ARN after the last "/". */
export function plannedText(time: string, callerArn: string): string {
  const slash = callerArn.lastIndexOf('/');
  return `Planned ${time} as ${slash >= 0 ? callerArn.slice(slash + 1) : callerArn}`;
}

/** The file's value of a changed key, or why it cannot be shown. */
export function fileValueOf(doc: DeployDocument | null, plannedEtag: string, wrapperKey: string, secret: string, key: string, change: string): string {
  if (change === 'removed') return m.absent;
  if (!doc || doc.dirty || doc.etag !== plannedEtag) return m.fileValueHint;
  const value = memberOf(memberOf(memberOf(doc.tree, wrapperKey), secret), key);
  if (!value) return m.absent;
  return value.kind === 'string' ? value.value : compactJsonTree(value);
}

export function applyStatusText(status: string): string {
  if (status === 'alreadyApplied') return 'already applied';
  if (status === 'notAttempted') return 'not attempted';
  return status;
}

export function applyStatusTone(status: string): 'success' | 'danger' | 'warning' | 'neutral' {
  if (status === 'created' || status === 'updated' || status === 'alreadyApplied') return 'success';
  if (status === 'failed') return 'danger';
  if (status === 'notAttempted') return 'warning';
  return 'neutral';
}

export const staleText = (reasons: string[]) => `Stale plan — nothing was written. ${reasons.join(' ')}`;

/** What an apply leaves behind: drift from the writes that did not happen, and the notes to show. */
export function applyOutcome(results: DirectApplyItem[], etag: string, at: string): { drift: DriftRecord; someFailed: boolean; restart: boolean } {
  const missed = results.filter((r) => r.status === 'failed' || r.status === 'notAttempted').length;
  return {
    drift: { state: missed ? 'drift' : 'inSync', changes: missed, etag, at, message: null },
    someFailed: results.some((r) => r.status === 'failed'),
    restart: results.some((r) => r.status === 'created' || r.status === 'updated'),
  };
}

// ---------------------------------------------------------------- Terraform

export const argsText = (args: readonly string[] | null | undefined) => (args && args.length ? args.join(' ') : '—');

/** The chosen target while it exists, else the first; none without targets. */
export function pickTarget(targets: readonly { id: string }[], chosen: string | null): string | null {
  if (chosen && targets.some((t) => t.id === chosen)) return chosen;
  return targets[0]?.id ?? null;
}

export function backendLine(status: TerraformStatus): { ok: boolean; text: string } {
  if (status.backendOk) return { ok: true, text: m.initialized };
  return { ok: false, text: `${status.backendMessage || m.needsInit} ${m.runInit}` };
}

export function repoLine(repo: RepoStatus): { ok: boolean; text: string } {
  if (repo.state === 'same') return { ok: true, text: m.repoSame };
  if (repo.state === 'missing') return { ok: false, text: m.repoMissing };
  if (repo.state === 'differs') return { ok: false, text: m.repoDiffers };
  return { ok: false, text: repo.message || m.repoUnavailable };
}

/** The repository sync actions a copy offers: none while it matches or cannot be read. */
export function repoActions(repo: RepoStatus): { pull: boolean; push: boolean } {
  const open = repo.state !== 'same' && repo.state !== 'error';
  return { pull: open, push: open && repo.state === 'differs' };
}

export interface TerraformButtons {
  initPrimary: boolean;
  planEnabled: boolean;
  planPrimary: boolean;
  applyEnabled: boolean;
  cancel: boolean;
  discard: boolean;
}

export function terraformButtons(status: TerraformStatus | null, running: boolean): TerraformButtons {
  const saved = !!status?.savedPlan;
  const backend = !!status?.backendOk;
  return {
    initPrimary: !backend,
    planEnabled: !running && backend && status?.repo.state === 'same',
    planPrimary: !saved,
    applyEnabled: !running && saved,
    cancel: running,
    discard: saved && !running,
  };
}

export const summaryLine = (s: TerraformPlanSummary) => `${s.add} to add, ${s.change} to change, ${s.replace} to replace, ${s.destroy} to destroy`;

export const summaryChanges = (s: TerraformPlanSummary) => s.add + s.change + s.destroy + s.replace;

/** The warning over a plan that destroys or replaces, else null. */
export function destroyWarning(s: TerraformPlanSummary): string | null {
  const n = s.destroy + s.replace;
  if (!s.hasDestroy && n === 0) return null;
  return `This plan destroys or replaces ${plural(n, 'resource', 'resources')}. Review each one before applying.`;
}

export function actionTone(actions: readonly string[]): 'danger' | 'success' | 'neutral' {
  if (actions.includes('delete')) return 'danger';
  if (actions.includes('create')) return 'success';
  return 'neutral';
}

/** The notes a finished run leaves: a stale warning, the failure, or the success line. */
export function runTexts(r: TerraformRunResult): { warning: string | null; error: string | null; info: string | null; restart: boolean } {
  const warning = r.stale || null;
  if (!r.ok) {
    const error = r.cancelled
      ? `terraform ${r.step} was cancelled.`
      : `terraform ${r.step} exited with code ${r.exitCode ?? 'unknown'}. See the output below.`;
    return { warning, error, info: null, restart: false };
  }
  if (r.step === 'plan' && r.hasChanges === false) return { warning, error: null, info: m.noChanges, restart: false };
  if (r.step === 'apply') return { warning, error: null, info: m.applyComplete, restart: true };
  return { warning, error: null, info: null, restart: false };
}

/** The drift a successful plan records, or null for other runs. */
export function runDrift(r: TerraformRunResult, etag: string | null, at: string): DriftRecord | null {
  if (r.step !== 'plan' || !r.ok || !r.summary) return null;
  const changes = summaryChanges(r.summary);
  return { state: changes ? 'drift' : 'inSync', changes, etag, at, message: null };
}

/** The summary to show: the last run's, else the saved plan's; titled after whether a plan is saved. */
export function shownSummary(last: TerraformRunResult | null, status: TerraformStatus | null): { title: string; summary: TerraformPlanSummary; plannedAt: string | null } | null {
  const saved = status?.savedPlan ?? null;
  const summary = last?.summary ?? saved?.summary ?? null;
  if (!summary) return null;
  return { title: saved ? m.savedPlan : m.planSummary, summary, plannedAt: saved ? saved.createdAt : null };
}

export const OUTPUT_LIMIT = 2000;

export interface OutputLog {
  runId: string | null;
  lines: TerraformOutputLine[];
}

export const emptyOutput = (runId: string | null = null): OutputLog => ({ runId, lines: [] });

/** Adds a line of the current run, keeping the last `limit`; lines of any other run are dropped. */
export function appendOutput(log: OutputLog, line: TerraformOutputLine, limit = OUTPUT_LIMIT): OutputLog {
  if (!log.runId || line.runId !== log.runId) return log;
  const lines = log.lines.length >= limit ? [...log.lines.slice(log.lines.length - limit + 1), line] : [...log.lines, line];
  return { runId: log.runId, lines };
}

export const tfConfirmText = (s: TerraformPlanSummary) =>
  `Applies exactly the saved plan (${summaryLine(s)}). Terraform rejects it if state changed since planning; Calderix also refuses if the S3 or repository file changed.`;

export const pullText = (path: string, etag: string) =>
  `Overwrites ${path} with the encrypted S3 object (ETag ${shortEtag(etag)}). Local edits to that file are lost; commit it yourself afterwards.`;
