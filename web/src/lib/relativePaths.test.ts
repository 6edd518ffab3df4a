import { describe, expect, it } from 'vitest';
import { documentBuckets, looksLikeRelativePath, relativePathsIn } from './s3Links';

describe('relative paths in code', () => {
  it.each([
    ['docs/a.txt', true],
    ['a/b/', true],
    ['/abs/path', true],
    ['docs/', false],
    ['plain.txt', false],
    ['has space/x', false],
    ['https://x/y', false],
    ['s3://b/x/y', false],
    ['a|b/c', false],
    [`${'a/'.repeat(513)}`, false],
  ])('%j is a path: %s', (text, yes) => {
    expect(looksLikeRelativePath(text)).toBe(yes);
  });

  it('finds the quoted paths of a line with their spans', () => {
    const line = `{"key": "data/2024/x.csv", "name": 'n', "dir": 'logs/a/'}`;
    expect(relativePathsIn(line).map((p) => [p.path, line.slice(p.start, p.end)])).toEqual([['data/2024/x.csv', 'data/2024/x.csv'], ['logs/a/', 'logs/a/']]);
  });

  it('takes valid bucket names under the usual keys', () => {
    expect(documentBuckets('{"bucket": "photos", "BucketName": "Bad_Name", "s3_bucket": "reports", "other": "x-y-z"}')).toEqual(['photos', 'reports']);
  });
});
