import { X } from 'lucide-react';
import { useState } from 'react';
import { signInStore } from '../signIn';
import { errorText } from '../commands/errorText';
import { regionOptions } from '../lib/regions';
import { Button, IconButton, SegmentedControl, Select } from '../kit';
import { checkEveryHint, CHECK_EVERY_CHOICES, chooseProfiles, toggleProfile, watchStatusLine } from './alarmWatchForm';
import { readAlarmWatch, sendTestNotification, toggleMuted, togglePicked, useAlarmWatchSettings, useAlarmWatchStatus, writeAlarmWatch, type AlarmWatchSettings as Settings } from './alarmWatch';
import './widgetSettings.css';

const t = {
  title: 'Alarm notifications',
  description: 'Watch CloudWatch alarms in the background and get a system notification when one trips.',
  enable: 'Notify me when CloudWatch alarms trip',
  enableHint: 'Calderix checks in the background, even with its window closed, and posts a system notification when an alarm enters ALARM. Clicking it opens that alarm. Turned off, nothing is polled.',
  alarms: 'Alarms',
  whichAlarms: 'Which alarms',
  all: 'All alarms',
  picked: (n: number) => (n ? `Only alarms I pick (${n})` : 'Only alarms I pick'),
  allHint: 'Every alarm in the profiles below, except the ones you mute.',
  pickedHint: 'Only alarms you turn on with Notify me on the Alarms page.',
  profiles: 'Profiles',
  profilesToWatch: 'Profiles to watch',
  allProfiles: 'All profiles',
  chooseProfiles: 'Choose profiles',
  allProfilesHint: 'Every profile in ~/.aws, including ones you add later.',
  pickOne: 'Pick at least one profile.',
  regions: 'Regions',
  addRegion: 'Add region',
  stopWatching: (r: string) => `Stop watching ${r}`,
  regionsHint: 'Each profile’s default region from ~/.aws/config.',
  muted: 'Muted',
  unmute: 'Unmute',
  pickedAlarms: 'Picked alarms',
  remove: 'Remove',
  noPicked: 'None yet. Open an alarm on the Alarms page and choose Notify me.',
  checkEvery: 'Check every',
  status: 'Status',
  defaultRegion: 'default region',
  signIn: 'Sign in',
  signInTip: (p: string) => `Runs aws sso login for ${p}'s SSO session (signing in every profile that shares it) and opens the sign-in page in your browser`,
  waiting: 'Waiting for browser…',
  testFailed: 'The test notification could not be shown.',
  test: 'Send test notification',
};

/** Settings → Alarm notifications: what the background watch covers, how often, and how it fares. */
export function AlarmWatchSettings({ profiles }: { profiles: readonly string[] }) {
  const settings = useAlarmWatchSettings();
  const statuses = useAlarmWatchStatus();
  const [signingIn, setSigningIn] = useState<string | null>(null);
  const [signInError, setSignInError] = useState<string | null>(null);
  const [testError, setTestError] = useState<string | null>(null);
  const sendTest = async () => {
    setTestError(null);
    try {
      await sendTestNotification();
    } catch (e) {
      setTestError(errorText(e, t.testFailed));
    }
  };
  const change = (next: (s: Settings) => Settings) => writeAlarmWatch(next(readAlarmWatch()));
  const chosen = settings.profiles === 'all' ? null : settings.profiles;
  const signIn = async (profile: string) => {
    setSigningIn(profile);
    setSignInError(null);
    // Through the one sign-in of the pages, whose dialog shows the CLI's page and code.
    const failed = await signInStore.start(profile);
    if (failed) setSignInError(failed);
    setSigningIn(null);
  };
  return (
    <fieldset className="form-section" aria-label={t.title}>
      <legend>{t.title}</legend>
      <p className="settings-row__hint">{t.description}</p>
      <label className="settings-check">
        <input type="checkbox" checked={settings.enabled} onChange={(e) => change((s) => ({ ...s, enabled: e.target.checked }))} />
        {t.enable}
      </label>
      <div className="settings-row__hint">{t.enableHint}</div>
      {settings.enabled && (
        <>
          <div className="settings-row">
            <span>{t.alarms}</span>
            <SegmentedControl
              label={t.whichAlarms}
              value={settings.mode}
              options={[{ value: 'all', label: t.all }, { value: 'picked', label: t.picked(settings.picked.length) }]}
              onChange={(mode) => change((s) => ({ ...s, mode }))}
            />
            <div className="settings-row__hint">{settings.mode === 'all' ? t.allHint : t.pickedHint}</div>
          </div>
          {settings.mode === 'all' ? (
            <>
              <div className="settings-row settings-row--top">
                <span>{t.profiles}</span>
                <div className="watch__stack">
                  <SegmentedControl
                    label={t.profilesToWatch}
                    value={chosen ? 'choose' : 'all'}
                    options={[{ value: 'all', label: t.allProfiles }, { value: 'choose', label: t.chooseProfiles }]}
                    onChange={(mode) => change((s) => chooseProfiles(s, mode, profiles))}
                  />
                  {chosen && profiles.map((p) => (
                    <label key={p} className="settings-check mono">
                      <input type="checkbox" checked={chosen.includes(p)} onChange={(e) => change((s) => toggleProfile(s, p, e.target.checked))} />
                      {p}
                    </label>
                  ))}
                </div>
                {!chosen && <div className="settings-row__hint">{t.allProfilesHint}</div>}
                {chosen && chosen.length === 0 && <div className="settings-row__hint settings-row__hint--error">{t.pickOne}</div>}
              </div>
              <div className="settings-row">
                <span>{t.regions}</span>
                <div className="watch__regions">
                  {settings.regions.map((r) => (
                    <span key={r} className="chip mono">
                      {r}
                      <IconButton label={t.stopWatching(r)} icon={<X size={11} />} onClick={() => change((s) => ({ ...s, regions: s.regions.filter((x) => x !== r) }))} />
                    </span>
                  ))}
                  <Select label={t.addRegion} placeholder={t.addRegion} value="" options={regionOptions(settings.regions)} onChange={(r) => change((s) => ({ ...s, regions: [...s.regions, r] }))} />
                </div>
                {settings.regions.length === 0 && <div className="settings-row__hint">{t.regionsHint}</div>}
              </div>
              {settings.muted.length > 0 && (
                <div className="settings-row settings-row--top">
                  <span>{t.muted}</span>
                  <ul className="widget-pins" aria-label={t.muted}>
                    {settings.muted.map((a) => (
                      <li key={`${a.profile}|${a.region}|${a.name}`} className="watch__line">
                        <span className="widget-pins__text">
                          <span className="widget-pins__label">{a.name}</span>
                          <span className="widget-pins__scope mono">{`${a.profile} · ${a.region}`}</span>
                        </span>
                        <Button aria-label={`${t.unmute} ${a.name}`} onClick={() => change((s) => toggleMuted(s, a))}>{t.unmute}</Button>
                      </li>
                    ))}
                  </ul>
                </div>
              )}
            </>
          ) : (
            <div className="settings-row settings-row--top">
              <span>{t.pickedAlarms}</span>
              {settings.picked.length === 0 ? (
                <div className="settings-row__hint">{t.noPicked}</div>
              ) : (
                <ul className="widget-pins" aria-label={t.pickedAlarms}>
                  {settings.picked.map((a) => (
                    <li key={`${a.profile}|${a.region}|${a.name}`} className="watch__line">
                      <span className="widget-pins__text">
                        <span className="widget-pins__label">{a.name}</span>
                        <span className="widget-pins__scope mono">{`${a.profile} · ${a.region}`}</span>
                      </span>
                      <Button aria-label={`${t.remove} ${a.name}`} onClick={() => change((s) => ({ ...togglePicked(s, a), mode: s.mode }))}>{t.remove}</Button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
          <div className="settings-row">
            <span>{t.checkEvery}</span>
            <SegmentedControl
              label={t.checkEvery}
              value={String(settings.intervalSeconds)}
              options={CHECK_EVERY_CHOICES.map((c) => ({ value: String(c.value), label: c.label }))}
              onChange={(v) => change((s) => ({ ...s, intervalSeconds: Number(v) as 30 | 60 | 300 }))}
            />
            <div className="settings-row__hint">{checkEveryHint(settings, profiles)}</div>
          </div>
          {statuses.length > 0 && (
            <div className="settings-row settings-row--top">
              <span>{t.status}</span>
              <ul className="widget-pins" aria-label={t.status}>
                {statuses.map((s) => {
                  const line = watchStatusLine(s);
                  return (
                    <li key={`${s.profile}|${s.region}`} className="watch__line" title={line.title}>
                      <span className={`watch__dot watch__dot--${line.dot}`} aria-hidden />
                      <span className="mono">{s.profile}</span>
                      <span className="widget-pins__scope">{s.region || t.defaultRegion}</span>
                      <span className="watch__status">{line.text}</span>
                      {line.signIn && (
                        <Button title={t.signInTip(s.profile)} disabled={signingIn !== null} isLoading={signingIn === s.profile} onClick={() => void signIn(s.profile)}>
                          {signingIn === s.profile ? t.waiting : t.signIn}
                        </Button>
                      )}
                    </li>
                  );
                })}
              </ul>
              {signInError && <div className="settings-row__hint settings-row__hint--error">{signInError}</div>}
            </div>
          )}
          <div className="settings-row">
            <span />
            <Button className="watch__test" onClick={() => void sendTest()}>{t.test}</Button>
          </div>
          {testError && <div className="settings-row__hint settings-row__hint--error" role="alert">{testError}</div>}
        </>
      )}
    </fieldset>
  );
}
