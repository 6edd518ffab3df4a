// Number formats of the Lambda workspace and the function's summary strip.

const DASH = '—';
const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

const present = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

const COMPACT = new Intl.NumberFormat('en-US', { notation: 'compact', maximumFractionDigits: 1 });
const SMALL = new Intl.NumberFormat('en-US', { maximumFractionDigits: 1, useGrouping: false });

/** Counts: as they are below 1,000 (one decimal at most), else compact ("1.2K", "3.4M"). */
export function formatLambdaCount(n: number | null | undefined): string {
  if (!present(n)) return DASH;
  return Math.abs(n) < 1000 ? SMALL.format(n) : COMPACT.format(n);
}

/** Durations in milliseconds: "4.2 ms", "120 ms", "1.25 s", "12.5 s". */
export function formatLambdaDuration(ms: number | null | undefined): string {
  if (!present(ms)) return DASH;
  if (ms >= 10_000) return `${(ms / 1000).toFixed(1)} s`;
  if (ms >= 1000) return `${(ms / 1000).toFixed(2)} s`;
  if (ms < 10) return `${ms.toFixed(1)} ms`;
  return `${Math.round(ms)} ms`;
}

/** Rates in percent: "0%", "<0.1%", "2.5%", "33%". */
export function formatLambdaRate(rate: number | null | undefined): string {
  if (!present(rate)) return DASH;
  if (rate === 0) return '0%';
  if (rate < 0.1) return '<0.1%';
  if (rate < 10) return `${rate.toFixed(1)}%`;
  return `${Math.round(rate)}%`;
}

/** Bytes a Logs Insights query scanned: KB, MB or GB. */
export function formatScannedBytes(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(2)} GB`;
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${Math.round(bytes / KIB)} KB`;
}

/** A deployment package's size: "—" for none, whole bytes, else one decimal in KB, MB or GB. */
export function formatCodeSize(bytes: number | null | undefined): string {
  if (!present(bytes) || bytes === 0) return DASH;
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${(bytes / GIB).toFixed(1)} GB`;
}

/** The fields of a listed function that the header and the list rows show. */
export interface FunctionFacts {
  name: string;
  arn: string;
  runtime?: string | null;
  packageType?: string | null;
  version?: string | null;
  description?: string | null;
  handler?: string | null;
  memorySize?: number | null;
  timeout?: number | null;
  architectures?: readonly string[] | null;
  codeSize?: number | null;
}

const filled = (text: string | null | undefined): text is string => typeof text === 'string' && text.trim() !== '';

/** The runtime, or the package type for a container image, or "Unknown runtime". */
export function runtimeText(fn: FunctionFacts): string {
  if (filled(fn.runtime)) return fn.runtime;
  if (filled(fn.packageType)) return fn.packageType;
  return 'Unknown runtime';
}

export function versionText(fn: FunctionFacts): string {
  return filled(fn.version) ? fn.version : '$LATEST';
}

/** The line under the function's name: its description, else its handler, else its ARN. */
export function functionSubtitle(fn: FunctionFacts): string {
  if (filled(fn.description)) return fn.description;
  if (filled(fn.handler)) return fn.handler;
  return fn.arn;
}

export const SUMMARY_LABELS = ['Runtime', 'Memory', 'Timeout', 'Architecture', 'Version', 'Code size', 'Region'] as const;

/** The summary strip under the function header, in its order. */
export function functionSummary(fn: FunctionFacts, region: string): { label: (typeof SUMMARY_LABELS)[number]; value: string }[] {
  const architectures = (fn.architectures ?? []).filter(filled);
  return [
    { label: 'Runtime', value: runtimeText(fn) },
    { label: 'Memory', value: present(fn.memorySize) ? `${fn.memorySize} MB` : DASH },
    { label: 'Timeout', value: present(fn.timeout) ? `${fn.timeout}s` : DASH },
    { label: 'Architecture', value: architectures.length ? architectures.join(', ') : DASH },
    { label: 'Version', value: versionText(fn) },
    { label: 'Code size', value: formatCodeSize(fn.codeSize) },
    { label: 'Region', value: filled(region) ? region : DASH },
  ];
}

/** The function filter: the text in the name or the runtime, in any case. */
export function functionMatches(fn: FunctionFacts, text: string): boolean {
  const needle = text.trim().toLowerCase();
  if (!needle) return true;
  return fn.name.toLowerCase().includes(needle) || (fn.runtime ?? '').toLowerCase().includes(needle);
}

/** The second line of a function's row: runtime and version. */
export function functionRowLine(fn: FunctionFacts): string {
  return `${runtimeText(fn)} · ${versionText(fn)}`;
}

/** A row's figures of the last 24 hours: the invocation count and the error rate ("—" without invocations). */
export function dayFigures(summary: { invocations: number; errors: number; errorRate?: number | null }): { invocations: string; errorRate: string } {
  const rate = summary.invocations > 0 ? (summary.errorRate ?? (summary.errors / summary.invocations) * 100) : null;
  return { invocations: formatLambdaCount(summary.invocations), errorRate: formatLambdaRate(rate) };
}
