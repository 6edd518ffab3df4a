import { describe, expect, it } from 'vitest';
import {
  badgeText, buttonLabel, canOpenHop, chainText, chipFor, linkGroups, mappingUri, matchEntry, pathFolder, scopeLine,
  serviceName, stateTone, targetState, warningsTitle, type BucketMapping, type MappingHop,
} from './mappingsModel';

const hop = (kind: string, name: string, extra: Partial<MappingHop> = {}): MappingHop => ({ kind, name, arn: null, profile: null, ...extra });
const mapping = (prefix: string, suffix: string, via: MappingHop[], extra: Partial<BucketMapping> = {}): BucketMapping => ({
  id: 'm1', source: 'notification', prefix, suffix, events: ['s3:ObjectCreated:*'], via, filterInterpreted: true, notes: [], ...extra,
});
const s3 = hop('s3', 's3://b/');
const sqs = hop('sqs', 'jobs', { arn: 'arn:aws:sqs:eu-west-1:111111111111:jobs', profile: 'dev', state: null });

describe('matching listed entries', () => {
  it.each([
    ['logs/a.gz', false, 'logs/', '.gz', 'direct'],
    ['logs/a.txt', false, 'logs/', '.gz', null],
    ['logs/', true, 'logs/', '.gz', 'direct'],
    ['data/', true, 'data/in/', '', 'contains'],
    ['other/', true, 'data/in/', '', null],
    ['x.csv', false, '', '.csv', 'direct'],
  ])('%s (folder %s) against %s*%s', (key, folder, prefix, suffix, kind) => {
    expect(matchEntry(key, folder, { prefix, suffix })).toBe(kind);
  });
});

describe('row chips', () => {
  const chain = mapping('logs/', '.gz', [s3, hop('sns', 'topic'), sqs, hop('lambda', 'fn')]);
  it('names the distinct services of direct mappings with their URIs', () => {
    const chip = chipFor('logs/a.gz', false, 'b', [chain, { ...chain, id: 'm2' }]);
    expect(chip?.label).toBe('Event wiring: SNS, SQS, Lambda (2 mappings)');
    expect(chip?.tooltip.split('\n')).toEqual(['Event wiring: SNS, SQS, Lambda (2 mappings)', 's3://b/logs/*.gz']);
    expect(chip?.warning).toBe(false);
  });
  it('warns when every direct mapping has a disabled hop', () => {
    const off = mapping('', '', [s3, hop('eventbridge', 'r', { state: 'DISABLED' })]);
    expect(chipFor('a', false, 'b', [off])?.warning).toBe(true);
    expect(chipFor('a', false, 'b', [off, mapping('', '', [s3, sqs])])?.warning).toBe(false);
  });
  it('marks a folder holding mapped paths as nested', () => {
    const chip = chipFor('data/', true, 'b', [mapping('data/in/', '', [s3, sqs])]);
    expect(chip).toMatchObject({ kind: 'nested', label: 'Contains mapped paths (1)' });
    expect(chipFor('elsewhere/', true, 'b', [mapping('data/in/', '', [s3, sqs])])).toBeNull();
  });
});

describe('table texts', () => {
  it('chain, target state and URI', () => {
    const m = mapping('in/', '.csv', [s3, hop('sns', 'uploads', { arn: 'arn:aws:sns:x:1:uploads', profile: 'dev' }), sqs, hop('lambda', 'loader', { arn: 'arn:aws:lambda:x:1:function:loader', profile: 'dev', state: 'Enabled' })]);
    expect(chainText(m)).toBe('uploads → jobs → loader');
    expect(targetState(m)).toBe('Enabled');
    expect(targetState(mapping('', '', [s3, hop('sns', 'far', { arn: 'arn:aws:sns:x:2:far' })]))).toBe('No local profile');
    expect(targetState(mapping('', '', [s3]))).toBe('—');
    expect(mappingUri('b', m)).toBe('s3://b/in/*.csv');
  });
  it('button, badge and scope', () => {
    expect(buttonLabel(null, false)).toBe('Event mappings');
    expect(buttonLabel(null, true)).toBe('Event mappings unavailable');
    expect(badgeText(99)).toBe('99');
    expect(badgeText(100)).toBe('99+');
    expect(scopeLine({ profile: 'dev', region: 'eu-west-1', account: '1', eventBridgeEnabled: true, mappings: [], warnings: [] })).toBe(
      'Profile dev · eu-west-1 · account 1 · EventBridge on · read-only discovery',
    );
    expect(warningsTitle(1)).toBe('1 part could not be read');
    expect(warningsTitle(2)).toBe('2 parts could not be read');
  });
  it('service names, state tones, hops that open and the path folder', () => {
    expect(['events', 'states', 'kinesis'].map(serviceName)).toEqual(['EventBridge', 'Step Functions', 'KINESIS']);
    expect(['', 'ENABLED', 'Enabling', 'Disabled', 'Creating'].map(stateTone)).toEqual(['none', 'none', 'success', 'warning', 'neutral']);
    expect(canOpenHop(sqs)).toBe(true);
    expect(canOpenHop({ ...sqs, profile: null })).toBe(false);
    expect(canOpenHop(hop('stepfunctions', 's', { arn: 'arn:aws:states:x:1:stateMachine:s', profile: 'dev' }))).toBe(false);
    expect(pathFolder('logs/2024/app-')).toBe('logs/2024/');
    expect(pathFolder('x')).toBe('');
  });
  it('groups links by relation in the fixed order', () => {
    const groups = linkGroups([
      { relation: 'deadLetter', service: 'sqs', name: 'dlq' },
      { relation: 'subscription', service: 'email', name: 'e' },
      { relation: 'invokedBy', service: 'sqs', name: 'q' },
      { relation: 'invokes', service: 'lambda', name: 'f' },
    ]);
    expect(groups.map((g) => [g.title, g.links.length])).toEqual([['Invoked by', 1], ['Invokes / delivers to', 2], ['Failure handling', 1]]);
  });
});
