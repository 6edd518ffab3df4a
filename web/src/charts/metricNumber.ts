/** Tiny values in exponential notation; compact from 100,000 on; no decimals from 100 on. */
export function formatMetricNumber(v: number, locale?: string): string {
  const abs = Math.abs(v);
  if (abs > 0 && abs < 0.01) return v.toExponential(1);
  return new Intl.NumberFormat(locale, {
    notation: abs >= 100_000 ? 'compact' : 'standard',
    maximumFractionDigits: abs >= 100 ? 0 : 2,
  }).format(v);
}
