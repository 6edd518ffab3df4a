import { describe, expect, it } from 'vitest';
import { legacyRecordIds } from './legacyS3';

describe('saved S3 connections of an earlier version', () => {
  it.each([
    [null, []],
    ['not json', []],
    ['{"id":"a"}', []],
    ['[{"id":"a"},{"id":"b","awsProfile":"dev"},{"id":3},null,{"name":"x"},{"id":"c","awsProfile":""}]', ['a', 'c']],
  ])('%j gives %j', (raw, ids) => {
    expect(legacyRecordIds(raw)).toEqual(ids);
  });
});
