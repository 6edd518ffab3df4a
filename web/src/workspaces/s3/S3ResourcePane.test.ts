import { describe, expect, it } from 'vitest';
import { m } from './messages';
import { filterAccounts } from './S3ResourcePane';
import type { S3Account } from './s3Model';

const account = (bucketName: string, name = bucketName): S3Account => ({ id: `p:${bucketName}`, name, region: 'eu-west-1', bucketName, accessMode: 'read-write', awsProfile: 'p' });

describe('the bucket pane filter and count', () => {
  const accounts = [account('logs-prod'), account('big-data', 'Analytics'), account('Logs-archive'.toLowerCase())];
  it.each<[string, string[]]>([
    ['', ['logs-prod', 'big-data', 'logs-archive']],
    ['  ', ['logs-prod', 'big-data', 'logs-archive']],
    ['LOGS', ['logs-prod', 'logs-archive']],
    ['analytics', ['big-data']],
    ['data', ['big-data']],
    ['nothing', []],
  ])('%j keeps %j', (filter, buckets) => expect(filterAccounts(accounts, filter).map((a) => a.bucketName)).toEqual(buckets));

  it('keeps the same list for an empty filter', () => expect(filterAccounts(accounts, '')).toBe(accounts));

  it.each<[string, string, boolean, string]>([
    ['50,000', '50,000', false, '50,000 buckets'],
    ['1', '1', false, '1 bucket'],
    ['12', '50,000', true, '12 of 50,000 buckets'],
  ])('count %s of %s', (shown, all, filtered, text) => expect(m.bucketCount(shown, all, filtered)).toBe(text));
});

describe('the viewer names its account and bucket once each', () => {
  it.each<[string, string, string]>([
    ['Analytics', 'big-data', 'Analytics · big-data'],
    ['big-data', 'big-data', 'big-data'],
  ])('%s and %s', (account, bucket, line) => expect(m.accountLine(account, bucket)).toBe(line));
});
