/** The settings page's own rules: the query time limit field and the profile chips. */

export const TIME_LIMIT_DEFAULT = 60;
export const TIME_LIMIT_MAX = 86_400;
export const COMMON_TIME_LIMITS = [
  { value: '30', label: '30 s' },
  { value: '60', label: '1 min' },
  { value: '300', label: '5 min' },
  { value: '0', label: 'No limit' },
] as const;

/** Whole seconds from 0 to 86,400, or null for anything else. */
export function parseTimeLimit(text: string): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n <= TIME_LIMIT_MAX ? n : null;
}

/** The first eight profile names and how many more there are. */
export function profileChips(profiles: readonly string[]): { shown: string[]; more: number } {
  return { shown: profiles.slice(0, 8), more: Math.max(0, profiles.length - 8) };
}

export const APP_ICON_KEY = 'calderix.appIcon';
export type AppIconVariant = 'dark' | 'light' | 'vermilion';

/** The stored icon variant; anything unknown reads as "dark". */
export function readAppIcon(raw: string | null): AppIconVariant {
  return raw === 'light' || raw === 'vermilion' ? raw : 'dark';
}

/** "Up to date · checked …" wording: just now, minutes, else hours. */
export function updateAgo(ms: number): string {
  const minutes = Math.round(ms / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  return `${Math.round(minutes / 60)} h ago`;
}

/** Rows of the miniature list that previews a display size. */
export function previewRows(level: number): number {
  if (level <= 80) return 6;
  if (level >= 120) return 3;
  return 4;
}
