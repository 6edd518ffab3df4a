import { useEffect } from 'react';
import { ALARM_WATCH_EVENT, pushAlarmWatch, readAlarmWatch } from './alarmWatch';
import { pushWidgetPins, readWidgetPins, WIDGET_PINS_EVENT } from './widgetPins';

// Keeps the back end told of both background settings while some page part asks for it.

/**
 * Pushes both configurations now and again on every change of the settings or of the profile
 * list; answers the function that stops following. Failures are left to the status feeds.
 */
export function followBackgroundSettings(profiles: readonly string[]): () => void {
  const pushWatch = () => void pushAlarmWatch(readAlarmWatch(), profiles).catch(() => undefined);
  const pushPins = () => void pushWidgetPins(readWidgetPins(), profiles).catch(() => undefined);
  pushWatch();
  pushPins();
  window.addEventListener(ALARM_WATCH_EVENT, pushWatch);
  window.addEventListener(WIDGET_PINS_EVENT, pushPins);
  return () => {
    window.removeEventListener(ALARM_WATCH_EVENT, pushWatch);
    window.removeEventListener(WIDGET_PINS_EVENT, pushPins);
  };
}

// One follower per page, whichever workspaces ask for it: a second caller with the same
// profiles shares it, a new profile list restarts it (and pushes again).
let follower: { key: string; users: number; stop: () => void } | null = null;

/**
 * Joins the page's one follower with these profiles; answers the function that leaves it (the
 * last to leave stops it).
 */
export function joinBackgroundSettings(profiles: readonly string[]): () => void {
  const key = profiles.join('\u0000');
  if (follower && follower.key === key) follower.users += 1;
  else {
    follower?.stop();
    follower = { key, users: 1, stop: followBackgroundSettings(profiles) };
  }
  const mine = follower;
  return () => {
    mine.users -= 1;
    if (mine.users === 0) {
      mine.stop();
      if (follower === mine) follower = null;
    }
  };
}

/** Follows the settings for as long as the calling component lives, with the current profiles. */
export function useBackgroundSettingsPush(profiles: readonly string[] | null): void {
  const key = profiles ? profiles.join('\u0000') : null;
  useEffect(() => {
    if (key === null) return;
    return joinBackgroundSettings(key ? key.split('\u0000') : []);
  }, [key]);
}
