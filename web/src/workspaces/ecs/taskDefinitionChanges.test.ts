import { describe, expect, it } from 'vitest';
import { environmentChanges, fieldChanges, joinImage, splitImage } from './taskDefinitionChanges';

const doc = (containers: unknown[], extra: Record<string, unknown> = {}) => ({ family: 'web', cpu: '256', containerDefinitions: containers, ...extra });
const web = (env: Record<string, string>, extra: Record<string, unknown> = {}) => ({
  name: 'web',
  image: 'nginx:1',
  environment: Object.entries(env).map(([name, value]) => ({ name, value })),
  ...extra,
});

describe('fieldChanges', () => {
  it.each([
    ['nothing', doc([web({ A: '1' })]), doc([web({ A: '1' })]), []],
    ['one environment value, listed once', doc([web({ A: '1', B: '2' })]), doc([web({ A: '9', B: '2' })]), [{ path: 'containerDefinitions[web].environment', kind: 'changed' }]],
    ['a container renamed', doc([web({})]), doc([{ ...web({}), name: 'api' }]), [
      { path: 'containerDefinitions[web]', kind: 'removed' },
      { path: 'containerDefinitions[api]', kind: 'added' },
    ]],
    ['fields added, removed and changed', doc([web({})], { memory: '512' }), doc([web({}, { image: 'nginx:2' })], { cpu: '512', taskRoleArn: 'r' }), [
      { path: 'cpu', kind: 'changed' },
      { path: 'containerDefinitions[web].image', kind: 'changed' },
      { path: 'memory', kind: 'removed' },
      { path: 'taskRoleArn', kind: 'added' },
    ]],
  ])('%s', (_name, before, after, expected) => {
    expect(fieldChanges(before, after)).toEqual(expected);
  });

  it('stops after 60', () => {
    const after: Record<string, number> = {};
    for (let i = 0; i < 80; i += 1) after[`k${i}`] = i;
    expect(fieldChanges({}, after)).toHaveLength(60);
  });
});

describe('environmentChanges', () => {
  it('lists names added, changed and removed per list', () => {
    const before = doc([web({ A: '1', B: '2' }, { secrets: [{ name: 'S', valueFrom: 'arn:1' }] })]);
    const after = doc([web({ A: '9', C: '3' }, { secrets: [{ name: 'S', valueFrom: 'arn:2' }] })]);
    expect(environmentChanges(before, after)).toEqual([
      { container: 'web', list: 'environment', name: 'A', kind: 'changed' },
      { container: 'web', list: 'environment', name: 'C', kind: 'added' },
      { container: 'web', list: 'environment', name: 'B', kind: 'removed' },
      { container: 'web', list: 'secrets', name: 'S', kind: 'changed' },
    ]);
  });
});

describe('splitImage', () => {
  it.each([
    ['nginx:1.27', 'nginx', '1.27'],
    ['nginx', 'nginx', ''],
    ['registry:5000/team/app', 'registry:5000/team/app', ''],
    ['registry:5000/team/app:v2', 'registry:5000/team/app', 'v2'],
    ['123.dkr.ecr.eu-west-1.amazonaws.com/api@sha256:9f8e7d', '123.dkr.ecr.eu-west-1.amazonaws.com/api@sha256:9f8e7d', ''],
  ])('%s', (image, repository, tag) => {
    expect(splitImage(image)).toEqual({ repository, tag });
    expect(joinImage(repository, tag)).toBe(image);
  });
});
