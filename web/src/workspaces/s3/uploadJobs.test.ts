import { describe, expect, it } from 'vitest';
import { applyUploadEvent, settleUploads, type UploadEvent, type UploadJob } from './uploadJobs';

// The rows of a folder drop: the back end reports each file as it starts and ends, but its events
// may reach the page after the command's reply (they are batched), or not at all.
const row = (id: string, key: string, size: number): UploadJob => ({ id, name: key, key, loaded: 0, total: size, progress: 0, startedAt: 0, updatedAt: 0, status: 'uploading' });
const ev = (fileName: string, status: string, size = 5): UploadEvent => ({ fileName, status, progress: status === 'completed' ? 100 : 0, size });

function drive(events: UploadEvent[], reply: { ok: true } | { error: string } | null, late: UploadEvent[] = []) {
  const ids = new Map<string, string>();
  let jobs: UploadJob[] = [];
  const apply = (e: UploadEvent) => {
    const id = ids.get(e.fileName) ?? `u${ids.size + 1}`;
    ids.set(e.fileName, id);
    jobs = applyUploadEvent(jobs, id, () => row(id, e.fileName, e.size ?? 0), e, 1);
  };
  events.forEach(apply);
  if (reply) jobs = settleUploads(jobs, new Set(ids.values()), reply, 2);
  late.forEach(apply);
  return jobs;
}

describe('uploads of a drop', () => {
  it.each([
    ['every event before the reply', [ev('d/a', 'uploading'), ev('d/a', 'completed'), ev('d/b', 'uploading'), ev('d/b', 'completed')], []],
    ['the last file\'s "completed" lost', [ev('d/a', 'uploading'), ev('d/a', 'completed'), ev('d/b', 'uploading')], []],
    ['the last file\'s "completed" after the reply', [ev('d/a', 'uploading'), ev('d/a', 'completed'), ev('d/b', 'uploading')], [ev('d/b', 'completed')]],
    ['a late "uploading" after the reply', [ev('d/a', 'uploading'), ev('d/a', 'completed'), ev('d/b', 'uploading'), ev('d/b', 'completed')], [ev('d/b', 'uploading')]],
  ])('no row stays at 0 %% once the command answered: %s', (_name, events, late) => {
    const jobs = drive(events, { ok: true }, late);
    expect(jobs.map((j) => [j.key, j.status, j.progress])).toEqual([['d/a', 'completed', 100], ['d/b', 'completed', 100]]);
  });
  it('a refused drop fails the rows still running with its sentence, and keeps the ones done', () => {
    const jobs = drive([ev('d/a', 'uploading'), ev('d/a', 'completed'), ev('d/b', 'uploading')], { error: 'Failed to upload d/b: service error' }, [ev('d/b', 'completed')]);
    expect(jobs.map((j) => [j.key, j.status])).toEqual([['d/a', 'completed'], ['d/b', 'error']]);
    expect(jobs[1].error).toBe('Failed to upload d/b: service error');
  });
  it('an "error" event ends its row as failed', () => {
    const jobs = drive([ev('d/a', 'uploading'), ev('d/a', 'error')], null);
    expect(jobs[0].status).toBe('error');
  });
});
