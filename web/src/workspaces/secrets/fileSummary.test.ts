import { describe, expect, it } from 'vitest';
import type { ManagedFile, S3ObjectInfo } from './commands';
import { summaryRows, versionText } from './fileSummary';

const file: ManagedFile = {
  id: 'prod', label: 'Prod', s3Uri: 's3://team/prod.json', s3Profile: 'dev', deployMode: 'direct', wrapperKey: 'w',
  target: null, terraformTargets: [], gitPath: null, kmsProfileMap: {}, terraformManagedNames: [], lastDeploy: null,
};
const object = (etag: string, versionId: string | null): S3ObjectInfo => ({ etag, versionId, lastModified: null, size: 1 });

describe('file summary', () => {
  it('shortens the version id, else shows the ETag, else a dash', () => {
    const cases: [S3ObjectInfo | null, string][] = [
      [object('"e1"', '123456789012'), '123456789012'],
      [object('"e1"', '1234567890123'), '1234567890…'],
      [object('"0123456789abcdef"', null), 'ETag 0123456789'],
      [object('"abc"', ''), 'ETag abc'],
      [object('', null), '—'],
      [null, '—'],
    ];
    for (const [o, text] of cases) expect([o, versionText(o)]).toEqual([o, text]);
  });

  it('names the decrypting profile while open, else the S3 profile, and keeps the full version as a title', () => {
    expect(summaryRows(file, object('"e1"', 'Abcdefghijklmnop'), 'kms-prod')).toEqual([
      { label: 'S3 object', value: 's3://team/prod.json', title: null },
      { label: 'Version', value: 'Abcdefghij…', title: 'Abcdefghijklmnop' },
      { label: 'Decrypted with', value: 'kms-prod', title: null },
    ]);
    expect(summaryRows(file, null, null)).toEqual([
      { label: 'S3 object', value: 's3://team/prod.json', title: null },
      { label: 'Version', value: '—', title: null },
      { label: 'S3 profile', value: 'dev', title: null },
    ]);
    expect(summaryRows(file, object('"e1"', null), null)[1]).toEqual({ label: 'Version', value: 'ETag e1', title: null });
    expect(summaryRows(file, object('"0123456789abcdef-2"', null), null)[1]).toEqual({ label: 'Version', value: 'ETag 0123456789', title: '0123456789abcdef-2' });
    expect(summaryRows(file, object('"e1"', 'v2'), null)[1]).toEqual({ label: 'Version', value: 'v2', title: null });
    expect(summaryRows({ ...file, s3Profile: '' }, object('"e1"', null), '')[2]).toEqual({ label: 'Decrypted with', value: '—', title: null });
  });
});
