import { describe, expect, it } from 'vitest';
import { mskSupportsTopicApi, topicsUnavailableReason } from './commands';

describe('MSK commands', () => {
  it.each<[string, string | null, boolean]>([
    ['provisioned', '3.6.0', true],
    ['provisioned', '3.5.1', false],
    ['provisioned', '4.0.x.kraft', true],
    ['serverless', '3.6.0', false],
    ['provisioned', null, false],
  ])('mskSupportsTopicApi(%s, %s)', (kind, kafkaVersion, yes) => expect(mskSupportsTopicApi({ kind, kafkaVersion })).toBe(yes));
});

describe('why topics are not listed', () => {
  it.each<[string, string | null, string]>([
    ['serverless', null, 'serverless'],
    ['provisioned', '3.5.1', 'oldKafka'],
    ['provisioned', '2.8.2.tiered', 'oldKafka'],
    ['provisioned', null, 'unknownVersion'],
    ['provisioned', '', 'unknownVersion'],
    ['provisioned', 'latest', 'unknownVersion'],
  ])('%s on %s: %s', (kind, kafkaVersion, reason) => expect(topicsUnavailableReason({ kind, kafkaVersion })).toBe(reason));
});
