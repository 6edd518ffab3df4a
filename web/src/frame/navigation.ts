import { catalogueIds } from './catalogue';
import { readSetting, writeSetting } from '../lib/storage';

export const LAST_SERVICE_KEY = 'calderix.lastService';
export const HIDDEN_KEY = 'calderix.rail.hidden.v1';
export const LAST_PROFILE_KEY = 'calderix_last_aws_profile';

export interface NavigationState {
  active: string;
  collapsed: Record<string, boolean>;
}

/** The stored hidden list, or null when there is none (the first run). */
export function readHidden(): string[] | null {
  const raw = readSetting(HIDDEN_KEY);
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw);
    if (!Array.isArray(value)) return [];
    return value.filter((id): id is string => typeof id === 'string' && catalogueIds.includes(id));
  } catch {
    return [];
  }
}

export function storeHidden(hidden: readonly string[]): void {
  writeSetting(HIDDEN_KEY, JSON.stringify(hidden));
}

export function isFirstRun(hidden: string[] | null, lastService: string | null): boolean {
  return hidden === null && lastService === null;
}

export function firstVisible(hidden: readonly string[]): string {
  return catalogueIds.find((id) => !hidden.includes(id)) ?? 'alarms';
}

export function initialNavigation(lastService: string | null, hidden: readonly string[]): NavigationState {
  const active = lastService && catalogueIds.includes(lastService) && !hidden.includes(lastService) ? lastService : firstVisible(hidden);
  return { active, collapsed: Object.fromEntries(catalogueIds.map((id) => [id, false])) };
}

/** Selecting the active id toggles its list pane; any other id becomes active. */
export function selectService(state: NavigationState, id: string): NavigationState {
  if (id === state.active) return { ...state, collapsed: { ...state.collapsed, [id]: !state.collapsed[id] } };
  return { ...state, active: id };
}

export function expand(state: NavigationState, id: string): NavigationState {
  return { active: id, collapsed: { ...state.collapsed, [id]: false } };
}

export function readLastService(): string | null {
  return readSetting(LAST_SERVICE_KEY);
}
