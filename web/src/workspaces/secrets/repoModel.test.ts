import { describe, expect, it } from 'vitest';
import type { ManagedFile } from './commands';
import type { FileStatus } from './fileCommands';
import { repoStateText, syncActions } from './repoModel';

const file = { id: 'f', gitPath: '/repo/f.json' } as ManagedFile;
const status = (state: string, object = true, message: string | null = null): FileStatus => ({
  fileId: 'f', object: object ? { etag: '"e"', versionId: null, lastModified: null, size: 1 } : null, versioningEnabled: null,
  repo: { state, path: '/repo/f.json', repoSha256: null, s3Sha256: null, message }, error: null, checkedAt: '',
});

describe('repository copy row', () => {
  it('names the state and offers only the syncs that can work', () => {
    const rows: [FileStatus | null, string, { pull: boolean; push: boolean }][] = [
      [null, '—', { pull: false, push: false }],
      [status('same'), 'Matches S3', { pull: false, push: false }],
      [status('differs'), 'differs', { pull: true, push: true }],
      [status('missing'), 'missing', { pull: true, push: false }],
      [status('differs', false), 'differs', { pull: false, push: false }],
      [status('error', true, 'Use an absolute path.'), 'error · Use an absolute path.', { pull: false, push: false }],
    ];
    for (const [s, text, actions] of rows) {
      expect(repoStateText(s, file), text).toBe(text);
      expect(syncActions(s), text).toEqual(actions);
    }
    expect(repoStateText(status('differs'), { ...file, gitPath: null })).toBe('Not linked');
  });
});
