import { useSyncExternalStore } from 'react';
import { invoke } from '../bridge';
import { announceSetting, readJsonSetting, writeSetting } from '../lib/storage';
import { feed, localStorageRaw, subscribeTo } from './feeds';

// The widget pins: metrics and alarms whose latest values feed the desktop widgets, read by the
// back end even while the window is closed. The pages own them as a local setting; every change
// is pushed to the back end, whose status feed comes back here.

export const WIDGET_PINS_KEY = 'calderix.widgetPins.v1';
export const WIDGET_PINS_EVENT = 'calderix-widget-pins-change';
export const MAX_WIDGET_PINS = 50;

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

let widgetPinsCache: { raw: string | null; value: WidgetPinSettings } | null = null;

function snapshotWidgetPins(): WidgetPinSettings {
  const raw = localStorageRaw(WIDGET_PINS_KEY);
  if (!widgetPinsCache || widgetPinsCache.raw !== raw) widgetPinsCache = { raw, value: readWidgetPins() };
  return widgetPinsCache.value;
}

export function useWidgetPinSettings(): WidgetPinSettings {
  return useSyncExternalStore(subscribeTo(WIDGET_PINS_EVENT), snapshotWidgetPins);
}

// ---- status feed ----------------------------------------------------------------------------

export interface WidgetPinStatus {
  id: string;
  error: string | null;
  authExpired: boolean;
  checkedMs: number;
  latest: { t: number; v: number } | null;
  state: string | null;
}

const pinFeed = feed<WidgetPinStatus>('widget_pins_status', 'widget-pins-status');

export function useWidgetPinStatus(): WidgetPinStatus[] {
  return useSyncExternalStore(pinFeed.subscribe, pinFeed.get);
}

// ---- pushing to the back end ----------------------------------------------------------------

export function pushWidgetPins(settings: WidgetPinSettings, profiles: readonly string[]): Promise<unknown> {
  return invoke('widget_pins_configure', { config: widgetPinsConfig(settings, profiles) });
}
