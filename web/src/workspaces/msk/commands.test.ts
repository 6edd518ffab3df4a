import { describe, expect, it } from 'vitest';
import { mskSupportsTopicApi } from './commands';

describe('MSK commands', () => {
  it.each<[string, string | null, boolean]>([
    ['provisioned', '3.6.0', true],
    ['provisioned', '3.5.1', false],
    ['provisioned', '4.0.x.kraft', true],
    ['serverless', '3.6.0', false],
    ['provisioned', null, false],
  ])('mskSupportsTopicApi(%s, %s)', (kind, kafkaVersion, yes) => expect(mskSupportsTopicApi({ kind, kafkaVersion })).toBe(yes));
});
