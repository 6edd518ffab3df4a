import { beforeEach, describe, expect, it } from 'vitest';
import { catalogueIds } from './catalogue';
import { initialNavigation, isFirstRun, readHidden, selectService, HIDDEN_KEY } from './navigation';
import { regionOptions } from '../lib/regions';
import { findS3References } from '../lib/s3Links';
import { readZoomLevel, zoomFactor, zoomForKey, ZOOM_KEY } from './zoom';

describe('S3 references in text', () => {
  it.each<[string, { text: string; uri: string }[]]>([
    ['see arn:aws:s3:::My-Bucket/a/b.', [{ text: 'arn:aws:s3:::My-Bucket/a/b', uri: 's3://my-bucket/a/b' }]],
    ['at s3://logs-bucket/2024/01/, then', [{ text: 's3://logs-bucket/2024/01/', uri: 's3://logs-bucket/2024/01/' }]],
    ['(s3://bkt)', [{ text: 's3://bkt', uri: 's3://bkt' }]],
    ['https://data.s3.eu-west-1.amazonaws.com/a%20b.txt', [{ text: 'https://data.s3.eu-west-1.amazonaws.com/a%20b.txt', uri: 's3://data/a b.txt' }]],
    ['https://s3.amazonaws.com/Data/x/%E0%A4%A', [{ text: 'https://s3.amazonaws.com/Data/x/%E0%A4%A', uri: 's3://data/x/%E0%A4%A' }]],
    ['arn:aws-cn:s3:::bucket1', [{ text: 'arn:aws-cn:s3:::bucket1', uri: 's3://bucket1' }]],
    ['nothing here', []],
  ])('%s', (text, expected) => {
    expect(findS3References(text).map(({ text: t, uri }) => ({ text: t, uri }))).toEqual(expected);
  });
});

describe('navigation', () => {
  beforeEach(() => localStorage.clear());

  it.each<[string | null, string[], string]>([
    ['ec2', [], 'ec2'],
    ['ec2', ['ec2'], 'alarms'],
    ['ec2', ['alarms', 'ec2'], 'cloudwatch'],
    ['nope', [], 'alarms'],
    [null, catalogueIds, 'alarms'],
  ])('last service %s with hidden %j starts on %s', (last, hidden, active) => {
    expect(initialNavigation(last, hidden).active).toBe(active);
  });

  it('the first run is a missing hidden list and a missing last service', () => {
    expect(isFirstRun(readHidden(), null)).toBe(true);
    localStorage.setItem(HIDDEN_KEY, '["ec2","bogus"]');
    expect(readHidden()).toEqual(['ec2']);
    expect(isFirstRun(readHidden(), null)).toBe(false);
  });

  it('selecting the active workspace toggles its list pane', () => {
    const s = initialNavigation('ec2', []);
    expect(selectService(s, 'ec2').collapsed.ec2).toBe(true);
    expect(selectService(s, 's3')).toMatchObject({ active: 's3', collapsed: { ec2: false } });
  });

  it('offers regions in group order, minus the excluded ones', () => {
    const options = regionOptions(['us-east-2']);
    expect(options[0]).toEqual({ value: 'us-east-1', label: 'us-east-1', detail: 'N. Virginia', group: 'United States' });
    expect(options.map((o) => o.value)).not.toContain('us-east-2');
    expect(options.at(-1)?.value).toBe('us-gov-west-1');
  });
});

describe('display zoom', () => {
  beforeEach(() => localStorage.clear());
  const key = (k: string, extra: Partial<{ metaKey: boolean; ctrlKey: boolean; altKey: boolean }> = {}) => ({
    key: k, metaKey: false, ctrlKey: true, altKey: false, ...extra,
  });

  it.each<[number, ReturnType<typeof key>, number | null]>([
    [100, key('='), 110],
    [130, key('+'), 130],
    [70, key('-'), 70],
    [120, key('0'), 100],
    [100, key('+', { altKey: true }), null],
    [100, key('+', { ctrlKey: false }), null],
    [100, key('+', { ctrlKey: false, metaKey: true }), 110],
  ])('level %d', (level, k, next) => expect(zoomForKey(level, k)).toBe(next));

  it('maps levels to factors and reads unknown stored levels as 100', () => {
    expect([70, 100, 130].map(zoomFactor)).toEqual([0.81, 1.15, 1.5]);
    localStorage.setItem(ZOOM_KEY, '115');
    expect(readZoomLevel()).toBe(100);
    localStorage.setItem(ZOOM_KEY, '80');
    expect(readZoomLevel()).toBe(80);
  });
});
