import { describe, expect, it } from 'vitest';
import type { ManagedFile } from './commands';
import type { DriftRecord } from './deploy/deployModel';
import { failedStatus, fileBadges } from './fileBadges';
import type { FileStatus } from './fileCommands';

const file: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'w',
  target: { profile: 'dev', region: 'eu-west-1' }, terraformTargets: [], gitPath: 'repo/prod.enc.json', kmsProfileMap: {}, terraformManagedNames: [],
  lastDeploy: null,
};
const deployed = { ...file, lastDeploy: { at: '2026-01-02T03:04:05Z', target: 'dev · eu-west-1', s3Etag: '"e1"' } };
const status = (etag: string | null, repo = 'same', error: string | null = null): FileStatus => ({
  fileId: 'prod', object: etag ? { etag, versionId: null, lastModified: null, size: 1 } : null, versioningEnabled: true,
  repo: { state: repo, path: 'repo/prod.enc.json', repoSha256: null, s3Sha256: null, message: null }, error, checkedAt: 'now',
});
const drift = (state: DriftRecord['state'], changes: number, etag: string): DriftRecord => ({ state, changes, etag, at: 'T', message: null });
const time = (t: string) => `time(${t})`;
const dateTime = (t: string) => `date(${t})`;

describe('file list badges', () => {
  it.each([
    ['nothing known', file, undefined, undefined, false, []],
    ['unsaved edits', file, status('"e1"'), undefined, true, ['local changes:warning:']],
    ['a failed status', file, failedStatus('prod', 'Access denied'), undefined, false, ['unavailable:danger:Access denied']],
    ['repo differs', file, status('"e1"', 'differs'), undefined, false, ['repo differs:warning:repo/prod.enc.json']],
    ['repo missing', file, status('"e1"', 'missing'), undefined, false, ['repo missing:warning:repo/prod.enc.json']],
    ['drift at the current object', file, status('"e1"'), drift('drift', 3, '"e1"'), false, ['drift:danger:3 pending changes at time(T)']],
    ['one pending change', file, status('"e1"'), drift('drift', 1, '"e1"'), false, ['drift:danger:1 pending change at time(T)']],
    ['in sync', file, status('"e1"'), drift('inSync', 0, '"e1"'), false, ['in sync:success:Checked time(T)']],
    ['drift of an older object falls back to the last deploy', deployed, status('"e2"'), drift('inSync', 0, '"e1"'), false,
      ['not deployed:warning:The S3 file changed since the last deploy from Calderix.']],
    ['deployed from this object', deployed, status('"e1"'), undefined, false, ['deployed:neutral:Last deploy date(2026-01-02T03:04:05Z) · dev · eu-west-1']],
    ['a last deploy without an object says nothing', deployed, failedStatus('prod', null), undefined, false, ['unavailable:danger:Status unavailable.']],
    ['a failed plan keeps the deploy badge', deployed, status('"e1"'), drift('error', 0, '"e1"'), false, ['deployed:neutral:Last deploy date(2026-01-02T03:04:05Z) · dev · eu-west-1']],
  ] as const)('%s', (_, f, s, d, dirty, expected) => {
    expect(fileBadges(f, s, d, dirty, time, dateTime).map((b) => `${b.text}:${b.tone}:${b.tip ?? ''}`)).toEqual(expected);
  });

  it('keeps a failed status call as a status without an object', () => {
    const s = failedStatus('prod', '', new Date('2026-01-01T00:00:00Z'));
    expect(s).toMatchObject({ object: null, error: 'Status unavailable.', repo: { state: 'error', message: 'Status unavailable.' }, checkedAt: '2026-01-01T00:00:00.000Z' });
  });
});
