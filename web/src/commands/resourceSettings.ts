import { readSetting, writeSetting } from '../lib/storage';

export const RESOURCE_CACHE_KEY = 'calderix.resourceCache.v1';
export const TTL_CHOICES = [0, 60, 300, 900, 1800] as const;

export interface ResourceListSettings {
  ttlSeconds: number;
  preload: boolean;
}

export const DEFAULT_RESOURCE_SETTINGS: ResourceListSettings = { ttlSeconds: 300, preload: true };

export function parseResourceSettings(raw: string | null): ResourceListSettings {
  let value: Record<string, unknown> = {};
  try {
    const parsed = raw === null ? null : JSON.parse(raw);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) value = parsed;
  } catch {
    // malformed: defaults
  }
  return {
    ttlSeconds: (TTL_CHOICES as readonly unknown[]).includes(value.ttlSeconds)
      ? (value.ttlSeconds as number)
      : DEFAULT_RESOURCE_SETTINGS.ttlSeconds,
    preload: typeof value.preload === 'boolean' ? value.preload : DEFAULT_RESOURCE_SETTINGS.preload,
  };
}

let memo: ResourceListSettings | null = null;

export function resourceSettings(): ResourceListSettings {
  if (!memo) memo = parseResourceSettings(readSetting(RESOURCE_CACHE_KEY));
  return memo;
}

export function setResourceSettings(next: ResourceListSettings): void {
  memo = { ...next };
  writeSetting(RESOURCE_CACHE_KEY, JSON.stringify(memo));
}
