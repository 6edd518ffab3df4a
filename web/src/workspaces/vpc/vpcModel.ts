import { errorText } from '../../commands/errorText';
import { m } from './messages';
import type { ConversationRow, RejectedRow, TimelineRow } from './flowModel';
import { unstoppedQuery } from './flowPoller';

// The VPC list and the analysis of one flow log as the workspace holds them, and the rules that
// read them: names, list chips, the list filter, and how three query answers make one analysis.

export interface FlowLog {
  id: string;
  resourceId: string;
  scope: string;
  destinationType: string;
  logGroupName: string | null;
  destination: string | null;
  trafficType: string;
  fields: string[];
  status: string | null;
  deliverStatus: string | null;
  deliverError: string | null;
  maxAggregationSeconds: number | null;
  queryable: boolean;
  queryIssue: string | null;
  storedBytes: number | null;
  retentionDays: number | null;
}
export interface Vpc { id: string; name: string | null; cidrs: string[]; isDefault: boolean; state: string; flowLogs: FlowLog[] }
export interface Catalog { region: string; vpcs: Vpc[] }
export interface Started { queryId: string; startTime: number; endTime: number; binMinutes: number; queryString: string }
export interface Results { status: string; rows: Record<string, string>[]; bytesScanned: number; recordsScanned: number }
export interface Analysis {
  startTime: number;
  endTime: number;
  binMinutes: number;
  rangeMinutes: number;
  queries: { kind: string; text: string }[];
  timeline: TimelineRow[];
  conversations: ConversationRow[];
  rejected: RejectedRow[];
  bytesScanned: number;
  recordsScanned: number;
}

export type AnalysisTab = 'overview' | 'blocked' | 'records';

export const RANGES = [
  { value: '15', label: '15m' },
  { value: '60', label: '1h' },
  { value: '180', label: '3h' },
  { value: '1440', label: '24h' },
] as const;
export const rangeText = (minutes: number) => RANGES.find((r) => Number(r.value) === minutes)?.label ?? `${minutes}m`;
export const displayName = (v: Vpc) => v.name || v.id;
export const destinationWord = (t: string) => (t === 'cloud-watch-logs' || t === 's3' ? m.destinations[t] : m.destinations.other);

export function chipOf(v: Vpc): { tone: 'success' | 'neutral' | 'warning'; text: string } {
  if (v.flowLogs.some((f) => f.queryable)) return { tone: 'success', text: m.chip.queryable };
  if (v.flowLogs.some((f) => f.destinationType === 's3')) return { tone: 'neutral', text: m.chip.s3 };
  if (v.flowLogs.length) return { tone: 'warning', text: m.chip.notQueryable };
  return { tone: 'neutral', text: m.chip.off };
}

export function abortName(e: unknown) {
  return e instanceof Error && e.name === 'AbortError';
}

/** The VPCs whose name, id or a CIDR holds the filter text, ignoring case. */
export function filterVpcs(vpcs: Vpc[], filter: string): Vpc[] {
  const q = filter.trim().toLowerCase();
  return q ? vpcs.filter((v) => [v.name ?? '', v.id, ...v.cidrs].some((t) => t.toLowerCase().includes(q))) : vpcs;
}

export const ANALYSIS_KINDS = ['timeline', 'conversations', 'rejected'] as const;

/**
 * The banner of an analysis that did not finish: `e` is what ended it (an abort or the first
 * failure), `settled` how each of its queries (in ANALYSIS_KINDS order) ended. A query whose
 * stop failed is named, as it may still run.
 */
export function analysisEndBanner(e: unknown, settled: readonly PromiseSettledResult<unknown>[]): { tone: 'info' | 'error'; text: string } {
  const unstopped = settled.flatMap((r, i) => {
    const q = r.status === 'rejected' ? unstoppedQuery(r.reason) : null;
    const kind = ANALYSIS_KINDS[i] ?? '';
    return q ? [{ name: m.unstoppedQuery(m.kindWords[kind] ?? kind, q.queryId), reason: q.reason }] : [];
  });
  const names = unstopped.map((q) => q.name);
  if (abortName(e)) {
    return unstopped.length ? { tone: 'error', text: m.cancelledNotStopped(names, unstopped[0].reason) } : { tone: 'info', text: m.cancelled };
  }
  const text = errorText(e, m.analysisFailed);
  return { tone: 'error', text: unstopped.length ? `${text} ${m.notStopped(names, unstopped[0].reason)}` : text };
}

/** The three answers (timeline, conversations, rejected, in that order) as one analysis. */
export function analysisOf(done: { started: Started; results: Results }[], range: number): Analysis {
  const [t, c, r] = done;
  return {
    startTime: t.started.startTime,
    endTime: t.started.endTime,
    binMinutes: t.started.binMinutes,
    rangeMinutes: range,
    queries: done.map((d, i) => ({ kind: ANALYSIS_KINDS[i], text: d.started.queryString })),
    timeline: t.results.rows,
    conversations: c.results.rows,
    rejected: r.results.rows,
    bytesScanned: done.reduce((s, d) => s + (d.results.bytesScanned ?? 0), 0),
    recordsScanned: done.reduce((s, d) => s + (d.results.recordsScanned ?? 0), 0),
  };
}
