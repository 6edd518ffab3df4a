import { describe, expect, it } from 'vitest';
import type { RepoStatus } from '../commands';
import { parseJsonTree } from '../jsonTree';
import type { DirectPlan, DirectPlanItem, TerraformPlanSummary, TerraformRunResult, TerraformStatus } from './commands';
import {
  actionTone,
  appendOutput,
  applyOutcome,
  backendLine,
  confirmText,
  destroyWarning,
  emptyOutput,
  fileValueOf,
  metadataText,
  pickTarget,
  planChips,
  planCounts,
  planDrift,
  plannedText,
  repoActions,
  repoLine,
  runDrift,
  runTexts,
  s3ChangedSincePlan,
  shownSummary,
  summaryLine,
  terraformButtons,
  terraformManagedNote,
  versionText,
} from './deployModel';

const item = (name: string, action: string, more: Partial<DirectPlanItem['diff']> = {}): DirectPlanItem => ({
  name, arn: action === 'create' ? null : `arn:${name}`, currentVersionId: null, desiredSha256: 'd', currentSha256: null, terraformManaged: null,
  diff: { action, keys: [], valueChanged: false, formatOnly: false, descriptionChanged: false, tagsChanged: false, note: null, ...more },
});
const plan = (items: DirectPlanItem[], orphans = 0): DirectPlan => ({
  fingerprint: { fileId: 'f', s3Uri: 's3://b/k', s3Etag: '"e1"', s3VersionId: null, profile: 'p', region: 'eu-west-1', account: '111122223333', secrets: [] },
  callerArn: 'arn:aws:sts::111122223333:assumed-role/Deployer/alice', items,
  orphans: Array.from({ length: orphans }, (_, i) => ({ name: `o${i}`, arn: null, pendingDeletion: false, fromThisFile: false })),
  warnings: [], createdAt: '2026-01-01T00:00:00Z', versioningEnabled: true,
});
const repo = (state: string, message: string | null = null): RepoStatus => ({ state, path: '/r/f.json', repoSha256: null, s3Sha256: null, message });
const summary = (add: number, change: number, destroy: number, replace: number): TerraformPlanSummary => ({
  add, change, destroy, replace, hasDestroy: destroy + replace > 0, resources: [], drifted: [], outputChanges: [], terraformVersion: null,
});
const tfStatus = (backendOk: boolean, repoState: string, saved: boolean): TerraformStatus => ({
  initialized: backendOk, backendOk, backendMessage: null, repoInsideWorkingDir: true,
  object: { etag: '"e1"', versionId: null, lastModified: null, size: 1 }, repo: repo(repoState),
  savedPlan: saved ? { createdAt: '2026-01-01T00:00:00Z', s3Etag: '"e1"', s3VersionId: null, summary: summary(1, 0, 0, 0) } : null,
});
const result = (more: Partial<TerraformRunResult>): TerraformRunResult => ({
  step: 'plan', exitCode: 0, cancelled: false, ok: true, hasChanges: null, summary: null, stale: null, lastDeploy: null, ...more,
});

describe('direct plan rows', () => {
  it('counts actions, shows the extra chips only when needed, and records drift', () => {
    const cases: [DirectPlan, string[], string, number][] = [
      [plan([item('a', 'unchanged'), item('b', 'unchanged')]), ['0 create', '0 update', '2 unchanged'], 'inSync', 0],
      [plan([item('a', 'create'), item('b', 'update'), item('c', 'update'), item('d', 'unchanged')]), ['1 create', '2 update', '1 unchanged'], 'drift', 3],
      [plan([item('a', 'blocked')], 2), ['0 create', '0 update', '0 unchanged', '1 blocked', '2 only in AWS'], 'drift', 1],
    ];
    for (const [p, chips, state, changes] of cases) {
      expect(planChips(planCounts(p)).map((c) => c.text)).toEqual(chips);
      expect(planDrift(p, 'T')).toEqual({ state, changes, etag: '"e1"', at: 'T', message: null });
    }
  });

  it('words the notes, counts and caller', () => {
    expect(metadataText(item('a', 'update', { descriptionChanged: true, tagsChanged: true }))).toBe('Description and tags will be updated.');
    expect(metadataText(item('a', 'update', { tagsChanged: true }))).toBe('Tags will be updated.');
    expect(metadataText(item('a', 'update'))).toBeNull();
    expect(terraformManagedNote(1)).toMatch(/^1 secret looks Terraform-managed\./);
    expect(terraformManagedNote(3)).toMatch(/^3 secrets look Terraform-managed\./);
    expect(confirmText(2, 1, 'ETag abc')).toBe(
      'Creates 2 and updates 1 secret from S3 version ETag abc. Nothing is deleted. The apply aborts if the file or any secret changed since the plan.');
    expect(confirmText(1, 0, 'v1')).toContain('updates 0 secrets');
    expect(plannedText('Jan 1, 10:00', 'arn:aws:sts::1:assumed-role/Deployer/alice')).toBe('Planned Jan 1, 10:00 as alice');
    expect(plannedText('t', 'root')).toBe('Planned t as root');
  });

  it('shortens the S3 version', () => {
    const cases: [string | null, string | null, string][] = [
      ['v1', '"abc"', 'v1'],
      ['0123456789abcdef', null, '0123456789…'],
      [null, '"0123456789abcdef"', 'ETag 0123456789'],
      [null, null, '—'],
    ];
    for (const [v, e, want] of cases) expect(versionText(v, e)).toBe(want);
  });

  it('warns that S3 moved only when the status knows another ETag', () => {
    const p = plan([]);
    expect([s3ChangedSincePlan('"e1"', p), s3ChangedSincePlan('"e2"', p), s3ChangedSincePlan(null, p), s3ChangedSincePlan('"e2"', null)]).toEqual([false, true, false, false]);
  });

  it('reveals a file value only from the unedited document at the planned ETag', () => {
    const tree = parseJsonTree('{"w": {"app": {"PASSWORD": "hunter2", "PORT": 5432}}}');
    const hint = 'open this S3 version, unedited, to reveal';
    const cases: [Parameters<typeof fileValueOf>[0], string, string, string][] = [
      [{ tree, etag: '"e1"', dirty: false }, 'PASSWORD', 'changed', 'hunter2'],
      [{ tree, etag: '"e1"', dirty: false }, 'PORT', 'added', '5432'],
      [{ tree, etag: '"e1"', dirty: false }, 'GONE', 'removed', '(absent)'],
      [{ tree, etag: '"e1"', dirty: false }, 'OTHER', 'changed', '(absent)'],
      [{ tree, etag: '"e1"', dirty: true }, 'PASSWORD', 'changed', hint],
      [{ tree, etag: '"e0"', dirty: false }, 'PASSWORD', 'changed', hint],
      [null, 'PASSWORD', 'changed', hint],
      [null, 'GONE', 'removed', '(absent)'],
    ];
    for (const [doc, key, change, want] of cases) expect([key, change, fileValueOf(doc, '"e1"', 'w', 'app', key, change)]).toEqual([key, change, want]);
  });

  it('turns apply results into drift and notes', () => {
    const r = (status: string) => ({ name: status, action: 'update', status, versionId: null, message: null });
    const cases: [string[], string, number, boolean, boolean][] = [
      [['created', 'updated'], 'inSync', 0, false, true],
      [['alreadyApplied', 'unchanged'], 'inSync', 0, false, false],
      [['updated', 'failed', 'notAttempted'], 'drift', 2, true, true],
      [['notAttempted'], 'drift', 1, false, false],
    ];
    for (const [statuses, state, changes, someFailed, restart] of cases) {
      const o = applyOutcome(statuses.map(r), '"e1"', 'T');
      expect([statuses, o.drift.state, o.drift.changes, o.someFailed, o.restart]).toEqual([statuses, state, changes, someFailed, restart]);
    }
  });
});

describe('Terraform status and runs', () => {
  it('reads the backend and repository lines and the sync actions', () => {
    expect(backendLine({ ...tfStatus(true, 'same', false) })).toEqual({ ok: true, text: 'Initialized for this target\u2019s backend' });
    expect(backendLine({ ...tfStatus(false, 'same', false) }).text).toBe('Needs init Run init.');
    expect(backendLine({ ...tfStatus(false, 'same', false), backendMessage: 'Terraform is not initialized in this directory.' }).text)
      .toBe('Terraform is not initialized in this directory. Run init.');
    const cases: [RepoStatus, string, boolean, boolean][] = [
      [repo('same'), 'Repository copy matches S3', false, false],
      [repo('missing'), 'Repository copy is missing', true, false],
      [repo('differs'), 'Repository copy differs from S3', true, true],
      [repo('error', 'Cannot read /r/f.json.'), 'Cannot read /r/f.json.', false, false],
      [repo('error'), 'Repository copy unavailable', false, false],
    ];
    for (const [r, text, pull, push] of cases) expect([r.state, repoLine(r).text, repoActions(r)]).toEqual([r.state, text, { pull, push }]);
  });

  it('enables the buttons by backend, repository copy, saved plan and run', () => {
    const cases: [TerraformStatus | null, boolean, string][] = [
      // initPrimary planEnabled planPrimary applyEnabled cancel discard
      [null, false, '101000'],
      [tfStatus(false, 'same', false), false, '101000'],
      [tfStatus(true, 'differs', false), false, '001000'],
      [tfStatus(true, 'same', false), false, '011000'],
      [tfStatus(true, 'same', true), false, '010101'],
      [tfStatus(true, 'same', true), true, '000010'],
    ];
    for (const [s, running, want] of cases) {
      const b = terraformButtons(s, running);
      const got = [b.initPrimary, b.planEnabled, b.planPrimary, b.applyEnabled, b.cancel, b.discard].map((x) => (x ? '1' : '0')).join('');
      expect([s?.repo.state, s?.savedPlan ? 'saved' : '', running, got]).toEqual([s?.repo.state, s?.savedPlan ? 'saved' : '', running, want]);
    }
  });

  it('words a run result', () => {
    const cases: [Partial<TerraformRunResult>, (string | null | boolean)[]][] = [
      [{ step: 'init' }, [null, null, null, false]],
      [{ step: 'plan', hasChanges: false }, [null, null, 'No changes. Infrastructure matches the configuration.', false]],
      [{ step: 'plan', hasChanges: true }, [null, null, null, false]],
      [{ step: 'apply' }, [null, null, 'Apply complete.', true]],
      [{ step: 'plan', ok: false, cancelled: true, exitCode: null }, [null, 'terraform plan was cancelled.', null, false]],
      [{ step: 'apply', ok: false, exitCode: 1 }, [null, 'terraform apply exited with code 1. See the output below.', null, false]],
      [{ step: 'init', ok: false, exitCode: null }, [null, 'terraform init exited with code unknown. See the output below.', null, false]],
      [{ step: 'apply', ok: false, exitCode: null, stale: 'The file in S3 changed since the plan.' },
        ['The file in S3 changed since the plan.', 'terraform apply exited with code unknown. See the output below.', null, false]],
    ];
    for (const [r, want] of cases) {
      const t = runTexts(result(r));
      expect([r, [t.warning, t.error, t.info, t.restart]]).toEqual([r, want]);
    }
  });

  it('summarises a plan and picks which summary to show', () => {
    expect(summaryLine(summary(2, 1, 0, 1))).toBe('2 to add, 1 to change, 1 to replace, 0 to destroy');
    expect(destroyWarning(summary(1, 0, 0, 0))).toBeNull();
    expect(destroyWarning(summary(0, 0, 1, 0))).toBe('This plan destroys or replaces 1 resource. Review each one before applying.');
    expect(destroyWarning(summary(0, 0, 2, 1))).toBe('This plan destroys or replaces 3 resources. Review each one before applying.');
    expect([actionTone(['delete', 'create']), actionTone(['create']), actionTone(['update'])]).toEqual(['danger', 'success', 'neutral']);
    expect(runDrift(result({ summary: summary(2, 1, 0, 0) }), '"e1"', 'T')).toEqual({ state: 'drift', changes: 3, etag: '"e1"', at: 'T', message: null });
    expect(runDrift(result({ summary: summary(0, 0, 0, 0) }), '"e1"', 'T')?.state).toBe('inSync');
    expect(runDrift(result({ step: 'apply', summary: summary(1, 0, 0, 0) }), null, 'T')).toBeNull();
    expect(runDrift(result({ ok: false, summary: summary(1, 0, 0, 0) }), null, 'T')).toBeNull();
    const saved = tfStatus(true, 'same', true);
    expect(shownSummary(null, saved)).toMatchObject({ title: 'Saved plan', plannedAt: '2026-01-01T00:00:00Z', summary: { add: 1 } });
    expect(shownSummary(result({ summary: summary(5, 0, 0, 0) }), tfStatus(true, 'same', false))).toMatchObject({ title: 'Plan summary', plannedAt: null, summary: { add: 5 } });
    expect(shownSummary(null, tfStatus(true, 'same', false))).toBeNull();
  });

  it('keeps only the current run\u2019s last lines', () => {
    let log = emptyOutput('run-2');
    log = appendOutput(log, { runId: 'run-1', stream: 'stdout', line: 'late line of an earlier run' });
    for (let i = 0; i < 5; i++) log = appendOutput(log, { runId: 'run-2', stream: 'stdout', line: `l${i}` }, 3);
    expect(log.lines.map((l) => l.line)).toEqual(['l2', 'l3', 'l4']);
    expect(appendOutput(emptyOutput(), { runId: 'x', stream: 'stdout', line: 'y' }).lines).toEqual([]);
  });

  it('falls back to the first target when the chosen one is gone', () => {
    const targets = [{ id: 'a' }, { id: 'b' }];
    expect([pickTarget(targets, 'b'), pickTarget(targets, 'gone'), pickTarget(targets, null), pickTarget([], 'a')]).toEqual(['b', 'a', 'a', null]);
  });
});
