import { useEffect, useState, useSyncExternalStore } from 'react';
import { invoke, listen } from '../../bridge';
import { announceSetting, readJsonSetting, writeSetting } from '../../lib/storage';

// The settings of the two features that run in the back end while the window is closed: the
// alarm watch (desktop notifications when watched alarms trip) and the widget pins (metrics and
// alarms whose latest values feed the desktop widgets). The pages own them as local settings;
// every change is pushed to the back end, whose status feeds come back here.

export const ALARM_WATCH_KEY = 'calderix.alarmWatch.v1';
export const WIDGET_PINS_KEY = 'calderix.widgetPins.v1';
export const ALARM_WATCH_EVENT = 'calderix-alarm-watch-change';
export const WIDGET_PINS_EVENT = 'calderix-widget-pins-change';
export const MAX_WIDGET_PINS = 50;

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

// ---- widget pins ----------------------------------------------------------------------------

export interface MetricDimension {
  name: string;
  value: string;
}

export type WidgetPin =
  | { id: string; kind: 'alarm'; profile: string; region: string; label?: string; alarmName: string }
  | { id: string; kind: 'metric'; profile: string; region: string; label?: string; namespace: string; metricName: string; stat: string; period: number; dimensions: MetricDimension[] };

export type NewWidgetPin = WidgetPin extends infer P ? (P extends WidgetPin ? Omit<P, 'id'> : never) : never;

export interface WidgetPinSettings {
  pins: WidgetPin[];
  intervalSeconds: 300 | 900 | 1800;
}

const str = (v: unknown): v is string => typeof v === 'string';

function parsePin(v: unknown): WidgetPin | undefined {
  if (!v || typeof v !== 'object') return undefined;
  const p = v as Record<string, unknown>;
  if (!str(p.id) || !str(p.profile) || !str(p.region)) return undefined;
  const label = str(p.label) && p.label.trim() ? p.label.trim() : undefined;
  const base = { id: p.id, profile: p.profile, region: p.region, ...(label ? { label } : {}) };
  if (p.kind === 'alarm') return str(p.alarmName) ? { ...base, kind: 'alarm', alarmName: p.alarmName } : undefined;
  if (p.kind !== 'metric' || !str(p.namespace) || !str(p.metricName) || !str(p.stat) || typeof p.period !== 'number' || !Array.isArray(p.dimensions)) return undefined;
  const dimensions = p.dimensions.filter((d): d is MetricDimension => !!d && str(d.name) && str(d.value)).map((d) => ({ name: d.name, value: d.value }));
  return { ...base, kind: 'metric', namespace: p.namespace, metricName: p.metricName, stat: p.stat, period: p.period, dimensions };
}

export function parseWidgetPins(value: unknown): WidgetPinSettings {
  const v = (value && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const pins = Array.isArray(v.pins) ? v.pins.map(parsePin).filter((p): p is WidgetPin => !!p).slice(0, MAX_WIDGET_PINS) : [];
  const interval = v.intervalSeconds === 300 || v.intervalSeconds === 900 || v.intervalSeconds === 1800 ? v.intervalSeconds : 900;
  return { pins, intervalSeconds: interval };
}

export function readWidgetPins(): WidgetPinSettings {
  return readJsonSetting(WIDGET_PINS_KEY, { pins: [], intervalSeconds: 900 }, parseWidgetPins);
}

export function writeWidgetPins(settings: WidgetPinSettings): void {
  writeSetting(WIDGET_PINS_KEY, JSON.stringify(settings));
  announceSetting('widget-pins');
}

export function defaultPinLabel(pin: NewWidgetPin | WidgetPin): string {
  return pin.kind === 'alarm' ? pin.alarmName : pin.metricName;
}

export function pinLabel(pin: WidgetPin): string {
  return pin.label ?? defaultPinLabel(pin);
}

/** Two pins of one target: same alarm, or same metric with the same dimensions in any order. */
export function samePinTarget(a: NewWidgetPin | WidgetPin, b: NewWidgetPin | WidgetPin): boolean {
  if (a.kind !== b.kind || a.profile !== b.profile || a.region !== b.region) return false;
  if (a.kind === 'alarm' && b.kind === 'alarm') return a.alarmName === b.alarmName;
  if (a.kind !== 'metric' || b.kind !== 'metric') return false;
  if (a.namespace !== b.namespace || a.metricName !== b.metricName || a.stat !== b.stat || a.period !== b.period) return false;
  if (a.dimensions.length !== b.dimensions.length) return false;
  const key = (d: MetricDimension) => `${d.name}\u0000${d.value}`;
  const left = a.dimensions.map(key).sort();
  const right = b.dimensions.map(key).sort();
  return left.every((k, i) => k === right[i]);
}

export function addPin(settings: WidgetPinSettings, pin: NewWidgetPin, newId: () => string = () => crypto.randomUUID()): WidgetPinSettings {
  if (settings.pins.length >= MAX_WIDGET_PINS || settings.pins.some((p) => samePinTarget(p, pin))) return settings;
  const label = pin.label?.trim();
  const { label: _dropped, ...rest } = pin;
  void _dropped;
  const added = { ...rest, id: newId(), ...(label ? { label } : {}) } as WidgetPin;
  return { ...settings, pins: [...settings.pins, added] };
}

export function removePin(settings: WidgetPinSettings, id: string): WidgetPinSettings {
  return { ...settings, pins: settings.pins.filter((p) => p.id !== id) };
}

export function renamePin(settings: WidgetPinSettings, id: string, label: string): WidgetPinSettings {
  const trimmed = label.trim();
  return {
    ...settings,
    pins: settings.pins.map((p) => {
      if (p.id !== id) return p;
      const { label: _old, ...rest } = p;
      void _old;
      return (trimmed ? { ...rest, label: trimmed } : rest) as WidgetPin;
    }),
  };
}

export interface PinCost {
  checks: number;
  metrics: number;
  metricDataCalls: number;
  describeAlarmsCalls: number;
  dollars: number;
}

/** What the pins cost a month at the interval. */
export function pinCost(pins: readonly (WidgetPin | NewWidgetPin)[], intervalSeconds: number): PinCost {
  const checks = Math.round(2_592_000 / intervalSeconds);
  const pairs = new Set(pins.map((p) => `${p.profile}\u0000${p.region}`));
  const alarmPairs = new Set(pins.filter((p) => p.kind === 'alarm').map((p) => `${p.profile}\u0000${p.region}`));
  const metrics = pins.length * checks;
  return { checks, metrics, metricDataCalls: pairs.size * checks, describeAlarmsCalls: alarmPairs.size * checks, dollars: metrics * 0.00001 };
}

export function costText(dollars: number): string {
  return dollars < 0.01 ? 'under US$0.01' : `about US$${dollars.toFixed(2)}`;
}

export function intervalText(seconds: number): string {
  return `${seconds / 60} min`;
}

/** The configuration the back end is told: the pins of known profiles. */
export function widgetPinsConfig(settings: WidgetPinSettings, knownProfiles: readonly string[]) {
  const known = new Set(knownProfiles);
  return { pins: settings.pins.filter((p) => known.has(p.profile)), intervalSeconds: settings.intervalSeconds };
}

// ---- hooks that follow the settings ----------------------------------------------------------

function subscribeTo(event: string) {
  return (notify: () => void) => {
    window.addEventListener(event, notify);
    window.addEventListener('storage', notify);
    return () => {
      window.removeEventListener(event, notify);
      window.removeEventListener('storage', notify);
    };
  };
}

let alarmWatchCache: { raw: string | null; value: AlarmWatchSettings } | null = null;
let widgetPinsCache: { raw: string | null; value: WidgetPinSettings } | null = null;

function snapshotAlarmWatch(): AlarmWatchSettings {
  const raw = localStorageRaw(ALARM_WATCH_KEY);
  if (!alarmWatchCache || alarmWatchCache.raw !== raw) alarmWatchCache = { raw, value: readAlarmWatch() };
  return alarmWatchCache.value;
}

function snapshotWidgetPins(): WidgetPinSettings {
  const raw = localStorageRaw(WIDGET_PINS_KEY);
  if (!widgetPinsCache || widgetPinsCache.raw !== raw) widgetPinsCache = { raw, value: readWidgetPins() };
  return widgetPinsCache.value;
}

function localStorageRaw(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function useAlarmWatchSettings(): AlarmWatchSettings {
  return useSyncExternalStore(subscribeTo(ALARM_WATCH_EVENT), snapshotAlarmWatch);
}

export function useWidgetPinSettings(): WidgetPinSettings {
  return useSyncExternalStore(subscribeTo(WIDGET_PINS_EVENT), snapshotWidgetPins);
}

// ---- status feeds ---------------------------------------------------------------------------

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

export interface WidgetPinStatus {
  id: string;
  error: string | null;
  authExpired: boolean;
  checkedMs: number;
  latest: { t: number; v: number } | null;
  state: string | null;
}

/** A list the back end keeps: fetched once, then replaced by every event; failures leave it empty. */
function feed<T>(command: 'alarm_watch_status' | 'widget_pins_status', event: string) {
  let list: T[] = [];
  let started = false;
  const subscribers = new Set<() => void>();
  const replace = (next: unknown) => {
    if (!Array.isArray(next)) return;
    list = next as T[];
    subscribers.forEach((s) => s());
  };
  const start = () => {
    if (started) return;
    started = true;
    listen<unknown>(event, (e) => replace(e.payload)).catch(() => undefined);
    invoke(command).then(replace).catch(() => undefined);
  };
  return {
    subscribe(notify: () => void) {
      start();
      subscribers.add(notify);
      return () => subscribers.delete(notify);
    },
    get: () => list,
  };
}

const watchFeed = feed<AlarmWatchStatus>('alarm_watch_status', 'alarm-watch-status');
const pinFeed = feed<WidgetPinStatus>('widget_pins_status', 'widget-pins-status');

export function useAlarmWatchStatus(): AlarmWatchStatus[] {
  return useSyncExternalStore(watchFeed.subscribe, watchFeed.get);
}

export function useWidgetPinStatus(): WidgetPinStatus[] {
  return useSyncExternalStore(pinFeed.subscribe, pinFeed.get);
}

export function firingCount(statuses: readonly AlarmWatchStatus[]): number {
  return statuses.reduce((n, s) => n + s.alarms.length, 0);
}

// ---- pushing to the back end ----------------------------------------------------------------

export function pushAlarmWatch(settings: AlarmWatchSettings, profiles: readonly string[]): Promise<unknown> {
  return invoke('alarm_watch_configure', { config: { targets: alarmWatchTargets(settings, profiles), intervalSeconds: settings.intervalSeconds } });
}

export function pushWidgetPins(settings: WidgetPinSettings, profiles: readonly string[]): Promise<unknown> {
  return invoke('widget_pins_configure', { config: widgetPinsConfig(settings, profiles) });
}

export function sendTestNotification(): Promise<unknown> {
  return invoke('alarm_watch_test_notification');
}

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

export function useNow(intervalMs = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(t);
  }, [intervalMs]);
  return now;
}
