import { readSetting } from '../lib/storage';

export const CROSS_ACCOUNT_KEY = 'calderix.crossAccountOpen.v1';
export type CrossAccountMode = 'tab' | 'split' | 'switch';
export type OpenMode = 'tab' | 'split' | 'switch';

export function readCrossAccountPreference(): CrossAccountMode {
  const v = readSetting(CROSS_ACCOUNT_KEY);
  return v === 'split' || v === 'switch' || v === 'tab' ? v : 'tab';
}

/** How a click on a favourite opens it, from the preference, the modifier and where the row lives. */
export function favouriteOpenMode(elsewhere: boolean, modifier: boolean, preference: CrossAccountMode): OpenMode {
  if (elsewhere) {
    if (!modifier) return preference;
    return preference === 'switch' ? 'tab' : 'switch';
  }
  return modifier ? 'split' : 'switch';
}

/** A stored label: trimmed, or none when empty. */
export function cleanLabel(label: string): string | undefined {
  const t = label.trim();
  return t ? t : undefined;
}
