import { useSyncExternalStore } from 'react';
import { invoke } from '../bridge';
import { announceSetting, readJsonSetting, writeSetting } from '../lib/storage';
import { feed, localStorageRaw, subscribeTo } from './feeds';

// The alarm watch: desktop notifications when watched alarms trip, run by the back end even
// while the window is closed. The pages own its settings as a local setting; every change is
// pushed to the back end, whose status feed comes back here.

export const ALARM_WATCH_KEY = 'calderix.alarmWatch.v1';
export const ALARM_WATCH_EVENT = 'calderix-alarm-watch-change';

export interface AlarmRef {
  profile: string;
  region: string;
  name: string;
}

export interface AlarmWatchSettings {
  enabled: boolean;
  mode: 'all' | 'picked';
  picked: AlarmRef[];
  muted: AlarmRef[];
  profiles: 'all' | string[];
  regions: string[];
  intervalSeconds: 30 | 60 | 300;
}

export const defaultAlarmWatch: AlarmWatchSettings = { enabled: true, mode: 'all', picked: [], muted: [], profiles: 'all', regions: [], intervalSeconds: 60 };

function refs(value: unknown): AlarmRef[] {
  if (!Array.isArray(value)) return [];
  return value.filter((r): r is AlarmRef => !!r && typeof r.profile === 'string' && typeof r.region === 'string' && typeof r.name === 'string').map((r) => ({ profile: r.profile, region: r.region, name: r.name }));
}

export function parseAlarmWatch(value: unknown): AlarmWatchSettings {
  const v = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const profiles = Array.isArray(v.profiles) && v.profiles.every((p) => typeof p === 'string') ? (v.profiles as string[]) : 'all';
  const interval = v.intervalSeconds === 30 || v.intervalSeconds === 60 || v.intervalSeconds === 300 ? v.intervalSeconds : 60;
  return {
    enabled: typeof v.enabled === 'boolean' ? v.enabled : true,
    mode: v.mode === 'picked' ? 'picked' : 'all',
    picked: refs(v.picked),
    muted: refs(v.muted),
    profiles,
    regions: Array.isArray(v.regions) ? v.regions.filter((r): r is string => typeof r === 'string') : [],
    intervalSeconds: interval,
  };
}

export function readAlarmWatch(): AlarmWatchSettings {
  return readJsonSetting(ALARM_WATCH_KEY, defaultAlarmWatch, parseAlarmWatch);
}

export function writeAlarmWatch(settings: AlarmWatchSettings): void {
  writeSetting(ALARM_WATCH_KEY, JSON.stringify(settings));
  announceSetting('alarm-watch');
}

export interface WatchTarget {
  profile: string;
  region: string;
  alarmNames?: string[];
  excludedNames?: string[];
}

/** What the back end is told to watch. */
export function alarmWatchTargets(settings: AlarmWatchSettings, knownProfiles: readonly string[]): WatchTarget[] {
  if (!settings.enabled) return [];
  const known = new Set(knownProfiles);
  if (settings.mode === 'picked') {
    const groups: WatchTarget[] = [];
    for (const p of settings.picked) {
      if (!known.has(p.profile)) continue;
      let g = groups.find((t) => t.profile === p.profile && t.region === p.region);
      if (!g) groups.push((g = { profile: p.profile, region: p.region, alarmNames: [] }));
      if (!g.alarmNames!.includes(p.name)) g.alarmNames!.push(p.name);
    }
    return groups;
  }
  const profiles = settings.profiles === 'all' ? [...knownProfiles] : settings.profiles.filter((p) => known.has(p));
  const regions = settings.regions.length ? settings.regions : [''];
  const out: WatchTarget[] = [];
  for (const profile of profiles) {
    for (const region of regions) {
      const names = [...new Set(settings.muted.filter((m) => m.profile === profile && (region === '' || m.region === region)).map((m) => m.name))];
      out.push(names.length ? { profile, region, excludedNames: names } : { profile, region });
    }
  }
  return out;
}

const sameRef = (a: AlarmRef, b: AlarmRef) => a.profile === b.profile && a.region === b.region && a.name === b.name;

export function isMuted(settings: AlarmWatchSettings, ref: AlarmRef): boolean {
  return settings.muted.some((m) => sameRef(m, ref));
}

export function isPicked(settings: AlarmWatchSettings, ref: AlarmRef): boolean {
  return settings.picked.some((m) => sameRef(m, ref));
}

export function toggleMuted(settings: AlarmWatchSettings, ref: AlarmRef): AlarmWatchSettings {
  const muted = isMuted(settings, ref) ? settings.muted.filter((m) => !sameRef(m, ref)) : [...settings.muted, ref];
  return { ...settings, muted };
}

/** Picking an alarm also turns the watch on in picked mode. */
export function togglePicked(settings: AlarmWatchSettings, ref: AlarmRef): AlarmWatchSettings {
  const picked = isPicked(settings, ref) ? settings.picked.filter((m) => !sameRef(m, ref)) : [...settings.picked, ref];
  return { ...settings, picked, enabled: true, mode: 'picked' };
}

// ---- hooks that follow the settings ----------------------------------------------------------

let alarmWatchCache: { raw: string | null; value: AlarmWatchSettings } | null = null;

function snapshotAlarmWatch(): AlarmWatchSettings {
  const raw = localStorageRaw(ALARM_WATCH_KEY);
  if (!alarmWatchCache || alarmWatchCache.raw !== raw) alarmWatchCache = { raw, value: readAlarmWatch() };
  return alarmWatchCache.value;
}

export function useAlarmWatchSettings(): AlarmWatchSettings {
  return useSyncExternalStore(subscribeTo(ALARM_WATCH_EVENT), snapshotAlarmWatch);
}

// ---- status feed ----------------------------------------------------------------------------

export interface FiringAlarm {
  name: string;
  reason: string;
  updatedMs: number | null;
}

export interface AlarmWatchStatus {
  profile: string;
  region: string;
  alarms: FiringAlarm[];
  error: string | null;
  authExpired: boolean;
  checkedMs: number;
}

const watchFeed = feed<AlarmWatchStatus>('alarm_watch_status', 'alarm-watch-status');

export function useAlarmWatchStatus(): AlarmWatchStatus[] {
  return useSyncExternalStore(watchFeed.subscribe, watchFeed.get);
}

export function firingCount(statuses: readonly AlarmWatchStatus[]): number {
  return statuses.reduce((n, s) => n + s.alarms.length, 0);
}

// ---- pushing to the back end ----------------------------------------------------------------

export function pushAlarmWatch(settings: AlarmWatchSettings, profiles: readonly string[]): Promise<unknown> {
  return invoke('alarm_watch_configure', { config: { targets: alarmWatchTargets(settings, profiles), intervalSeconds: settings.intervalSeconds } });
}

export function sendTestNotification(): Promise<unknown> {
  return invoke('alarm_watch_test_notification');
}
