import { readJsonSetting, writeSetting } from '../../lib/storage';
import { importDashboardFile, type DashboardWidget, type MetricDimension, type MetricPinTarget } from './dashboardBody';

// The CloudWatch workspace's pure logic: dashboards kept on this machine, the time range
// choices, the metric search of the add-widget dialog and the pin targets of a metric widget.

export const LOCAL_DASHBOARDS_KEY = 'calderix.cloudwatch.dashboards.v1';
export const INCLUDE_INACTIVE_KEY = 'calderix.cloudwatch.includeInactiveMetrics.v1';

export interface ImportSource {
  id: string;
  fileName: string;
  syncedMs: number;
  edited?: boolean;
}

export interface LocalDashboard {
  id: string;
  name: string;
  body: string;
  updatedMs: number;
  profile: string;
  region: string;
  source?: ImportSource;
}

export interface DashboardEntry {
  name: string;
  lastModifiedMs?: number | null;
  size?: number | null;
}

const isText = (v: unknown): v is string => typeof v === 'string';

export function parseLocalDashboards(value: unknown): LocalDashboard[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter(
    (d): d is LocalDashboard => !!d && isText(d.id) && isText(d.name) && isText(d.body) && isText(d.profile) && isText(d.region) && typeof d.updatedMs === 'number',
  );
}

export function readLocalDashboards(): LocalDashboard[] {
  return readJsonSetting(LOCAL_DASHBOARDS_KEY, [] as LocalDashboard[], parseLocalDashboards);
}

export function writeLocalDashboards(list: readonly LocalDashboard[]): void {
  writeSetting(LOCAL_DASHBOARDS_KEY, JSON.stringify(list));
}

export function newDashboardId(now: number, position?: number): string {
  return `local-${now.toString(36)}${position === undefined ? '' : `-${position}`}`;
}

/** The name, or "<name> (2)", "(3)" … when this profile already has one by that name. */
export function uniqueName(name: string, taken: readonly string[]): string {
  const names = new Set(taken);
  if (!names.has(name)) return name;
  for (let i = 2; ; i++) {
    const candidate = `${name} (${i})`;
    if (!names.has(candidate)) return candidate;
  }
}

export interface RangeChoice {
  value: string;
  label: string;
  ms: number;
  saved?: boolean;
}

const HOUR = 3_600_000;
export const RANGE_CHOICES: readonly RangeChoice[] = [
  { value: '1h', label: '1h', ms: HOUR },
  { value: '3h', label: '3h', ms: 3 * HOUR },
  { value: '12h', label: '12h', ms: 12 * HOUR },
  { value: '1d', label: '1d', ms: 24 * HOUR },
  { value: '3d', label: '3d', ms: 72 * HOUR },
  { value: '1w', label: '1w', ms: 168 * HOUR },
];

export function rangeLabel(ms: number): string {
  const week = 168 * HOUR;
  const day = 24 * HOUR;
  if (ms % week === 0) return `${ms / week}w`;
  if (ms % day === 0) return `${ms / day}d`;
  if (ms % HOUR === 0) return `${ms / HOUR}h`;
  return `${Math.round(ms / 60_000)}m`;
}

/** The choices, with a dashboard's own relative range added in order when it is not one of them. */
export function rangeChoices(saved?: number): RangeChoice[] {
  if (saved === undefined || RANGE_CHOICES.some((c) => c.ms === saved)) return [...RANGE_CHOICES];
  const label = rangeLabel(saved);
  return [...RANGE_CHOICES, { value: `saved-${saved}`, label, ms: saved, saved: true }].sort((a, b) => a.ms - b.ms);
}

export interface ListedMetric {
  namespace: string;
  metricName: string;
  dimensions: MetricDimension[];
}

export function dimensionText(dimensions: readonly MetricDimension[]): string {
  return dimensions.length ? dimensions.map((d) => `${d.name}=${d.value}`).join(', ') : 'No dimensions';
}

/** Every blank-separated term must occur, ignoring case, in the name and dimension text. */
export function searchMetrics(metrics: readonly ListedMetric[], namespace: string, query: string, limit = 300): ListedMetric[] {
  const terms = query.toLowerCase().split(/\s+/).filter(Boolean);
  const out: ListedMetric[] = [];
  for (const metric of metrics) {
    if (namespace && metric.namespace !== namespace) continue;
    const hay = `${metric.metricName} ${dimensionText(metric.dimensions)}`.toLowerCase();
    if (terms.every((t) => hay.includes(t))) out.push(metric);
    if (out.length >= limit) break;
  }
  return out;
}

export function namespaceCounts(metrics: readonly ListedMetric[]): [string, number][] {
  const counts = new Map<string, number>();
  for (const m of metrics) counts.set(m.namespace, (counts.get(m.namespace) ?? 0) + 1);
  return [...counts.entries()].sort((a, b) => a[0].localeCompare(b[0]));
}

/** A metric of a widget that can be pinned, with the profile it is read with and its label. */
export interface PinTarget extends MetricPinTarget {
  profile: string;
  label: string;
}

/** The metrics of a widget that can feed a desktop widget pin. */
export function pinTargets(widget: Extract<DashboardWidget, { kind: 'metric' }>, profile: string, region: string): PinTarget[] {
  return widget.queries
    .filter((q) => !q.expression && q.namespace && q.metricName)
    .map((q) => ({
      profile,
      region,
      namespace: q.namespace!,
      metricName: q.metricName!,
      dimensions: q.dimensions ?? [],
      stat: q.stat || 'Average',
      period: Math.max(60, Math.round((q.period ?? 300) / 60) * 60),
      label: q.label || q.metricName!,
    }));
}

/** The latest value of a series, for single-value views. */
export function latestValue(points: readonly { t: number; v: number }[]): number | null {
  return points.length ? points[points.length - 1].v : null;
}

// ---- favourites ---------------------------------------------------------------------------------

export const FAVOURITES_KEY = 'calderix_cloudwatch_favourites';

export interface DashboardFavourite {
  id: string;
  profile: string;
  region: string;
  dashboardName: string;
  localId?: string;
  label?: string;
}

export function parseFavourites(value: unknown): DashboardFavourite[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value
    .filter((f) => !!f && isText(f.id) && isText(f.profile) && isText(f.region) && isText(f.dashboardName))
    .map((f) => ({
      id: f.id,
      profile: f.profile,
      region: f.region,
      dashboardName: f.dashboardName,
      ...(isText(f.localId) ? { localId: f.localId } : {}),
      ...(isText(f.label) && f.label.trim() ? { label: f.label.trim() } : {}),
    }));
}

export function readFavourites(): DashboardFavourite[] {
  return readJsonSetting(FAVOURITES_KEY, [] as DashboardFavourite[], parseFavourites);
}

export function writeFavourites(list: readonly DashboardFavourite[]): void {
  writeSetting(FAVOURITES_KEY, JSON.stringify(list));
}

/** The same local dashboard, or the same AWS dashboard of one profile and region. */
export function favouriteMatches(f: DashboardFavourite, d: { profile: string; region: string; name: string; localId?: string }): boolean {
  if (f.localId || d.localId) return f.localId === d.localId;
  return f.profile === d.profile && f.region === d.region && f.dashboardName === d.name;
}

/** What importing some files adds: dashboards under names not yet taken, the files refused and
 *  why, the warnings of those read, and the remembered sources of refused files to forget. */
export function importDashboards(
  files: readonly { fileName: string; contents: string; error?: string; sourceId?: string }[],
  into: { taken: readonly string[]; profile: string; region: string; now: number },
): { added: LocalDashboard[]; problems: string[]; warnings: string[]; forget: string[] } {
  const { profile, region, now } = into;
  const taken = [...into.taken];
  const added: LocalDashboard[] = [];
  const problems: string[] = [];
  const warnings: string[] = [];
  const forget: string[] = [];
  files.forEach((f, i) => {
    const result = f.error ? { ok: false as const, error: f.error } : importDashboardFile(f.contents, f.fileName, region);
    if (!result.ok) {
      problems.push(`${f.fileName}: ${result.error}`);
      if (f.sourceId) forget.push(f.sourceId);
      return;
    }
    const name = uniqueName(result.name, taken);
    taken.push(name);
    warnings.push(...result.warnings.map((w) => (files.length > 1 ? `${name}: ${w}` : w)));
    added.push({ id: newDashboardId(now, files.length > 1 ? i : undefined), name, body: result.body, updatedMs: now, profile, region: result.region, ...(f.sourceId ? { source: { id: f.sourceId, fileName: f.fileName, syncedMs: now } } : {}) });
  });
  return { added, problems, warnings, forget };
}
