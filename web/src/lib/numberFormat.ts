const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'] as const;

/** "0 B" for anything not a positive finite number; whole numbers from 100 on and for bytes. */
export function formatBytes(n: number | null | undefined): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return '0 B';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const text = value >= 100 || unit === 0 ? String(Math.round(value)) : value.toFixed(1);
  return `${text} ${BYTE_UNITS[unit]}`;
}

/** The local number format, compact from 10,000 on, at most one decimal. */
export function formatCount(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale, {
    notation: Math.abs(n) >= 10_000 ? 'compact' : 'standard',
    maximumFractionDigits: 1,
  }).format(n);
}

export function formatInteger(n: number, locale?: string): string {
  return new Intl.NumberFormat(locale).format(n);
}
