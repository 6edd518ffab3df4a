import { describe, expect, it } from 'vitest';
import { profilePickerTitle, readProfileList, startingProfile, type ProfileList } from './profileList';

const list = (over: Partial<ProfileList> = {}): ProfileList => ({
  profiles: ['dev', 'ops'],
  defaultProfile: null,
  regions: {},
  files: ['/home/u/.aws/config', '/home/u/.aws/credentials'],
  notes: [],
  ...over,
});

describe('the profile list answer', () => {
  it.each([
    [null, list({ profiles: [], files: [] })],
    [['dev'], list({ profiles: [], files: [] })],
    [{ profiles: ['dev', 3], defaultProfile: 'gone', files: ['/c'], notes: ['n', null] }, list({ profiles: ['dev'], files: ['/c'], notes: ['n'] })],
    [{ profiles: ['dev', 'ops'], defaultProfile: 'ops', files: ['/a', '/b'] }, list({ defaultProfile: 'ops', files: ['/a', '/b'] })],
    // Regions only for listed profiles, only as non-empty text.
    [{ profiles: ['dev', 'ops'], regions: { dev: 'eu-west-1', ops: '', gone: 'us-east-1', x: 3 } }, list({ regions: { dev: 'eu-west-1' }, files: [] })],
  ])('%j reads as %j', (answer, expected) => {
    expect(readProfileList(answer)).toEqual(expected);
  });
});

describe('the profile shown at start-up', () => {
  it.each([
    ['a remembered profile the files declare stays', 'dev', list({ defaultProfile: 'ops' }), undefined],
    ['none remembered: the environment chooses', null, list({ defaultProfile: 'ops' }), 'ops'],
    ['a remembered profile that is gone gives way to the environment', 'gone', list({ defaultProfile: 'ops' }), 'ops'],
    ['a remembered profile that is gone, no environment: none', 'gone', list(), ''],
    ['nothing remembered, nothing chosen: unchanged', null, list(), undefined],
  ])('%s', (_what, remembered, l, expected) => {
    expect(startingProfile(remembered, l)).toBe(expected);
  });
});

describe('the picker title', () => {
  it('names the files searched when it found nothing, then the notes', () => {
    expect(profilePickerTitle(list({ profiles: [], files: ['/elsewhere/config', '/home/u/.aws/credentials'], notes: ['Line 1 of /elsewhere/config is not UTF-8 text and was skipped.'] }))).toBe(
      'No profiles found in /elsewhere/config or /home/u/.aws/credentials\nLine 1 of /elsewhere/config is not UTF-8 text and was skipped.',
    );
    expect(profilePickerTitle(list())).toBe('Switch AWS profile');
    expect(profilePickerTitle(list({ profiles: [], files: [] }))).toBe('No profiles found in ~/.aws');
  });
});
