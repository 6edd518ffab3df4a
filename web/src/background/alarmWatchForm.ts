import { alarmWatchTargets, type AlarmWatchSettings, type AlarmWatchStatus } from './alarmWatch';

// What Settings → Alarm notifications says of the watch: the cost of its checks and each
// target's status line.

export const CHECK_EVERY_CHOICES = [
  { value: 30, label: '30 s' },
  { value: 60, label: '1 min' },
  { value: 300, label: '5 min' },
] as const;

/** The hint under "Check every": the targets and the DescribeAlarms calls they make a month. */
export function checkEveryHint(settings: AlarmWatchSettings, profiles: readonly string[]): string {
  const targets = alarmWatchTargets(settings, profiles);
  if (!targets.length) return 'Nothing to watch with these settings.';
  const perCheck = targets.reduce((n, t) => n + Math.max(1, Math.ceil((t.alarmNames?.length ?? 0) / 100)), 0);
  const calls = Math.round((perCheck * 2_592_000) / settings.intervalSeconds);
  const pairs = `${targets.length} profile/region ${targets.length === 1 ? 'pair' : 'pairs'}`;
  return `${pairs}, one DescribeAlarms call each per check: about ${calls.toLocaleString('en-US')} calls a month. CloudWatch’s free tier covers 1,000,000 API requests a month; beyond that it is $0.01 per 1,000.`;
}

export type StatusDot = 'amber' | 'red' | 'green';

/** One target's status line: its dot, its words, and the error as the tooltip. */
export function watchStatusLine(s: AlarmWatchStatus): { dot: StatusDot; text: string; title: string | undefined; signIn: boolean } {
  const dot: StatusDot = s.error || s.authExpired ? 'amber' : s.alarms.length ? 'red' : 'green';
  const text = s.authExpired ? 'Sign-in expired, paused' : s.error ? s.error : s.alarms.length ? `${s.alarms.length} firing` : 'OK';
  return { dot, text, title: s.error ?? undefined, signIn: s.authExpired };
}

/** Choosing profiles starts with the first one; all profiles keeps none. */
export function chooseProfiles(settings: AlarmWatchSettings, mode: 'all' | 'choose', profiles: readonly string[]): AlarmWatchSettings {
  if (mode === 'all') return { ...settings, profiles: 'all' };
  return { ...settings, profiles: settings.profiles === 'all' ? profiles.slice(0, 1) : settings.profiles };
}

export function toggleProfile(settings: AlarmWatchSettings, profile: string, on: boolean): AlarmWatchSettings {
  const chosen = settings.profiles === 'all' ? [] : settings.profiles;
  return { ...settings, profiles: on ? [...chosen.filter((p) => p !== profile), profile] : chosen.filter((p) => p !== profile) };
}
