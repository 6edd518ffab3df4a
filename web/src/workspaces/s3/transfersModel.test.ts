import { describe, expect, it } from 'vitest';
import type { S3Account } from './s3Model';
import {
  applyProgress, canDropOn, clearAll, completedText, copyActivityEntry, destKeyOf, destinationChoices, doneText, finishJob, formatBytes, makeJobs,
  newJobId, objectsText, panelHeader, type TransferJob, type TransferProgress,
} from './transfersModel';

const account = (id: string, bucket: string, accessMode: S3Account['accessMode'] = 'read-write'): S3Account => ({ id, name: bucket, region: 'eu-west-1', bucketName: bucket, accessMode, awsProfile: id.split(':')[0] });
const src = account('dev:a', 'a');
let n = 0;
const ids = () => `job${++n}`;

describe('jobs', () => {
  it('one pending job per destination and item', () => {
    const jobs = makeJobs(
      [{ key: 'x/a.txt', name: 'a.txt', size: 5, isFolder: false }, { key: 'x/d/', name: 'd', size: 0, isFolder: true }],
      [{ accountId: 'dev:b', bucketName: 'b', targetFolder: 'backup' }, { accountId: 'ops:c', bucketName: 'c', targetFolder: '' }],
      src,
      ids,
    );
    expect(jobs.map((j) => `${j.destBucket}/${j.destKey}`)).toEqual(['b/backup/a.txt', 'b/backup/d/', 'c/a.txt', 'c/d/']);
    expect(jobs.every((j) => j.status === 'pending' && j.sourceBucket === 'a')).toBe(true);
    expect(jobs[0].totalBytes).toBe(5);
  });
  it.each([
    ['backup', 'a.txt', false, 'backup/a.txt'],
    ['backup/', 'a.txt', false, 'backup/a.txt'],
    ['', 'd', true, 'd/'],
  ])('dest key of %s + %s', (folder, name, folder_, key) => expect(destKeyOf(folder, name, folder_)).toBe(key));
  it('ids are nine base-36 characters', () => expect(newJobId()).toMatch(/^[0-9a-z]{9}$/));
  it.each([
    [{ key: 'x/a.txt', name: 'a.txt', size: 5, isFolder: false }, 'backup', 'x/a.txt', 'b/backup/a.txt'],
    [{ key: 'x/d/', name: 'd', size: 0, isFolder: true }, '', 'x/d/', 'b/d/'],
  ])('a finished job is logged for the source account as a copy to bucket/key', (item, folder, before, after) => {
    const [job] = makeJobs([item], [{ accountId: 'ops:b', bucketName: 'b', targetFolder: folder }], src, ids);
    expect(copyActivityEntry(job)).toEqual({
      connectionId: 'dev:a', provider: 'aws', bucketName: 'a', actionType: 'copy', objectPathBefore: before,
      objectPathAfter: after, status: 'success', errorMessage: null, fileSize: null, enableActivityLog: true,
    });
  });
});

describe('progress and the panel', () => {
  const job = (id: string, status: TransferJob['status']): TransferJob => ({ ...makeJobs([{ key: 'k', name: 'k', size: 10, isFolder: false }], [{ accountId: 'dev:b', bucketName: 'b', targetFolder: '' }], src, () => id)[0], status });
  it('applies an event to its job only', () => {
    const jobs = applyProgress([job('1', 'pending'), job('2', 'pending')], { jobId: '1', bytesTransferred: 3, totalBytes: 10, speed: 100, status: 'active' });
    expect(jobs[0]).toMatchObject({ progress: 30, speed: 100, status: 'active' });
    expect(jobs[1].status).toBe('pending');
  });
  it('header texts and Clear All', () => {
    expect(panelHeader([job('1', 'active'), job('2', 'pending'), job('3', 'error')])).toEqual({ icon: 'busy', title: 'Transferring 2 items...' });
    expect(panelHeader([job('1', 'error'), job('2', 'completed')])).toEqual({ icon: 'error', title: '1 Transfer Failed' });
    expect(panelHeader([job('1', 'completed')])).toEqual({ icon: 'done', title: 'Transfers Complete' });
    expect(clearAll([job('1', 'completed'), job('2', 'error'), job('3', 'pending')]).map((j) => j.id)).toEqual(['3']);
    expect(doneText([job('1', 'completed'), job('2', 'error')])).toBe('1 / 2 Done');
  });
  it('a failed upload is never under "Transfers Complete"', () => {
    expect(panelHeader([], [{ status: 'completed' }, { status: 'error' }])).toEqual({ icon: 'error', title: '1 Transfer Failed' });
    expect(panelHeader([job('1', 'completed')], [{ status: 'error' }])).toEqual({ icon: 'error', title: '1 Transfer Failed' });
    expect(panelHeader([], [{ status: 'uploading' }, { status: 'completed' }])).toEqual({ icon: 'busy', title: 'Uploading 1 file...' });
    expect(panelHeader([], [{ status: 'completed' }])).toEqual({ icon: 'done', title: 'Transfers Complete' });
  });
  it.each([
    [0, '0 B'], [512, '512 B'], [1024, '1 KB'], [1536, '1.5 KB'], [5 * 1024 * 1024 + 10486, '5.01 MB'], [1024 ** 4 * 3, '3 TB'],
  ])('%d bytes read %s', (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});

describe('a folder job between profiles', () => {
  const folder = (): TransferJob => ({ ...makeJobs([{ key: 'tree/', name: 'tree', size: 0, isFolder: true }], [{ accountId: 'ops:b', bucketName: 'b', targetFolder: '' }], src, () => 'f')[0], status: 'active' });
  const event = (objects: number, status: TransferProgress['status'] = 'active'): TransferProgress => ({ jobId: 'f', bytesTransferred: objects * 10, totalBytes: 25_000, speed: 1, status, objectsTransferred: objects, totalObjects: 2_500 });
  // The orders in which a job's events and its reply can reach the page: late, lost, or "completed" first.
  it.each([
    ['events, then the reply', [event(1), event(2_499), event(2_500, 'completed')], true],
    ['the reply before its last events', [event(1)], true],
    ['no event at all', [], true],
  ])('reads "Completed" with its count only at its end: %s', (_name, before, reply) => {
    let jobs = [folder()];
    for (const e of before) jobs = applyProgress(jobs, e);
    if (before.length && before[before.length - 1].status !== 'completed') expect(jobs[0].status).toBe('active');
    if (reply) jobs = finishJob(jobs, 'f', { done: { objects: 2_500, bytes: 25_000 } });
    // Events that arrive after the reply change nothing.
    for (const e of [event(3), event(1_000)]) jobs = applyProgress(jobs, e);
    expect(jobs[0]).toMatchObject({ status: 'completed', progress: 100, objectsTransferred: 2_500, totalObjects: 2_500, bytesTransferred: 25_000 });
    expect(completedText(jobs[0])).toBe('Completed · 2,500 objects, 24.41 KB');
  });
  it('shows its count while it runs, and a failure stays a failure', () => {
    let jobs = applyProgress([folder()], event(120));
    expect(objectsText(jobs[0])).toBe('120 of 2,500 objects');
    expect(jobs[0].status).toBe('active');
    jobs = finishJob(jobs, 'f', { error: 'The copy stopped at tree/x (120 of 2500 objects copied): Put failed: service error' });
    jobs = applyProgress(jobs, event(2_500, 'completed'));
    expect(jobs[0]).toMatchObject({ status: 'error' });
    expect(panelHeader(jobs)).toEqual({ icon: 'error', title: '1 Transfer Failed' });
  });
  it('a single object reads plain "Completed"', () => {
    const single = { ...makeJobs([{ key: 'k', name: 'k', size: 10, isFolder: false }], [{ accountId: 'ops:b', bucketName: 'b', targetFolder: '' }], src, () => '1')[0], status: 'active' as const };
    const [one] = finishJob([single], '1', { done: null });
    expect(completedText(one)).toBe('Completed');
    expect(objectsText(one)).toBe('');
  });
});

describe('destinations and drops', () => {
  it('offers every other account, searched by name or bucket', () => {
    const all = [src, account('dev:logs', 'logs'), account('ops:archive', 'archive')];
    expect(destinationChoices(all, src.id, '').map((a) => a.id)).toEqual(['dev:logs', 'ops:archive']);
    expect(destinationChoices(all, src.id, 'ARCH').map((a) => a.id)).toEqual(['ops:archive']);
  });
  it('a drop on the source bucket or a read-only one does nothing', () => {
    expect(canDropOn(src, src.id)).toBe(false);
    expect(canDropOn(account('dev:r', 'r', 'read-only'), src.id)).toBe(false);
    expect(canDropOn(account('ops:b', 'b'), src.id)).toBe(true);
  });
});
