import { readSetting, writeSetting } from '../lib/storage';

export const ZOOM_LEVELS = [70, 80, 90, 100, 110, 120, 130] as const;
export const ZOOM_STOPS: Record<number, string> = { 70: 'Dense', 100: 'Default', 130: 'Spacious' };
export const ZOOM_KEY = 'calderix.display.zoom';

export function zoomFactor(level: number): number {
  return Math.round(level * 1.15) / 100;
}

export function readZoomLevel(): number {
  const n = Number(readSetting(ZOOM_KEY));
  return (ZOOM_LEVELS as readonly number[]).includes(n) ? n : 100;
}

export function storeZoomLevel(level: number): void {
  writeSetting(ZOOM_KEY, String(level));
}

export interface ZoomKey {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
}

/** The level after a key press, or null when the key is not a zoom key (and is not consumed). */
export function zoomForKey(level: number, e: ZoomKey): number | null {
  if (!(e.metaKey || e.ctrlKey) || e.altKey) return null;
  const index = ZOOM_LEVELS.indexOf(level as (typeof ZOOM_LEVELS)[number]);
  const at = index < 0 ? ZOOM_LEVELS.indexOf(100) : index;
  if (e.key === '=' || e.key === '+') return ZOOM_LEVELS[Math.min(at + 1, ZOOM_LEVELS.length - 1)];
  if (e.key === '-' || e.key === '_') return ZOOM_LEVELS[Math.max(at - 1, 0)];
  if (e.key === '0') return 100;
  return null;
}
