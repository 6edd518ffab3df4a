import { describe, expect, it } from 'vitest';
import { checkEveryHint, chooseProfiles, toggleProfile, watchStatusLine } from './alarmWatchForm';
import { defaultAlarmWatch, type AlarmWatchSettings, type AlarmWatchStatus } from './alarmWatch';

const tail = ' CloudWatch’s free tier covers 1,000,000 API requests a month; beyond that it is $0.01 per 1,000.';
const settings = (over: Partial<AlarmWatchSettings>): AlarmWatchSettings => ({ ...defaultAlarmWatch, ...over });
const picked = (n: number, region = 'r1') => Array.from({ length: n }, (_, i) => ({ profile: 'a', region, name: `alarm-${i}` }));

describe('check every hint', () => {
  it.each<[string, Partial<AlarmWatchSettings>, string[], string]>([
    ['switched off', { enabled: false }, ['a'], 'Nothing to watch with these settings.'],
    ['no profiles chosen', { profiles: [] }, ['a'], 'Nothing to watch with these settings.'],
    ['one profile, every minute', {}, ['a'], '1 profile/region pair, one DescribeAlarms call each per check: about 43,200 calls a month.' + tail],
    ['two profiles by two regions every 30 s', { regions: ['r1', 'r2'], intervalSeconds: 30 }, ['a', 'b'], '4 profile/region pairs, one DescribeAlarms call each per check: about 345,600 calls a month.' + tail],
    ['100 picked names are one call', { mode: 'picked', picked: picked(100), intervalSeconds: 300 }, ['a'], '1 profile/region pair, one DescribeAlarms call each per check: about 8,640 calls a month.' + tail],
    ['101 picked names are two calls', { mode: 'picked', picked: picked(101), intervalSeconds: 300 }, ['a'], '1 profile/region pair, one DescribeAlarms call each per check: about 17,280 calls a month.' + tail],
  ])('%s', (_, over, profiles, want) => {
    expect(checkEveryHint(settings(over), profiles)).toBe(want);
  });
});

describe('status lines', () => {
  const status = (over: Partial<AlarmWatchStatus>): AlarmWatchStatus => ({ profile: 'a', region: 'r', alarms: [], error: null, authExpired: false, checkedMs: 1, ...over });
  const firing = [{ name: 'x', reason: '', updatedMs: null }, { name: 'y', reason: '', updatedMs: null }];
  it.each<[string, Partial<AlarmWatchStatus>, ReturnType<typeof watchStatusLine>]>([
    ['all quiet', {}, { dot: 'green', text: 'OK', title: undefined, signIn: false }],
    ['two firing', { alarms: firing }, { dot: 'red', text: '2 firing', title: undefined, signIn: false }],
    ['an error wins over firing', { alarms: firing, error: 'Could not list alarms.' }, { dot: 'amber', text: 'Could not list alarms.', title: 'Could not list alarms.', signIn: false }],
    ['sign-in expired', { authExpired: true, error: 'The SSO session expired.' }, { dot: 'amber', text: 'Sign-in expired, paused', title: 'The SSO session expired.', signIn: true }],
  ])('%s', (_, over, want) => {
    expect(watchStatusLine(status(over))).toEqual(want);
  });
});

describe('choosing profiles', () => {
  it('starts with the first profile, and all keeps none', () => {
    const chosen = chooseProfiles(defaultAlarmWatch, 'choose', ['a', 'b']);
    expect(chosen.profiles).toEqual(['a']);
    expect(chooseProfiles(chosen, 'choose', ['a', 'b']).profiles).toEqual(['a']);
    expect(chooseProfiles(chosen, 'all', ['a', 'b']).profiles).toBe('all');
    expect(toggleProfile(chosen, 'b', true).profiles).toEqual(['a', 'b']);
    expect(toggleProfile(chosen, 'a', false).profiles).toEqual([]);
  });
});
