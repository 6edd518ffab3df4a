import type { Column } from '../../components/table';
import type { Tone } from '../../kit';
import { formatBytes } from '../../lib/format';
import { readJsonSetting } from '../../lib/storage';
import { formatTimestamp, parsePartitionList, valuePreviewText, type KafkaMessage, type ValuePreview } from '../../components/tunnel/kafkaMessages';
import { m } from './messages';

// The Kafka views' pure parts: reading limits, the read form's checks and request, the key
// route and status texts, settings tables and consumer-group words.

export type Isolation = 'readUncommitted' | 'readCommitted';
export type StartKind = 'latest' | 'earliest' | 'offset' | 'timestamp';
export type FilterScope = 'any' | 'key' | 'value' | 'headers';

export interface KafkaLimits {
  limit: number;
  previewKiB: number;
  tailBuffer: number;
  isolation: Isolation;
}

export const LIMITS_KEY = 'calderix.kafka.limits.v1';
export const DEFAULT_LIMITS: KafkaLimits = { limit: 100, previewKiB: 64, tailBuffer: 1000, isolation: 'readUncommitted' };
const BOUNDS = { limit: [1, 5000], previewKiB: [1, 1024], tailBuffer: [100, 10_000] } as const;

/** A number floored and held within its bounds; anything else takes the default. */
export function boundedNumber(value: unknown, field: keyof typeof BOUNDS): number {
  const [lo, hi] = BOUNDS[field];
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(n)) return DEFAULT_LIMITS[field];
  return Math.min(hi, Math.max(lo, Math.floor(n)));
}

export function normaliseLimits(value: unknown): KafkaLimits {
  const v = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    limit: boundedNumber(v.limit, 'limit'),
    previewKiB: boundedNumber(v.previewKiB, 'previewKiB'),
    tailBuffer: boundedNumber(v.tailBuffer, 'tailBuffer'),
    isolation: v.isolation === 'readCommitted' ? 'readCommitted' : 'readUncommitted',
  };
}

export function readLimits(): KafkaLimits {
  return readJsonSetting(LIMITS_KEY, DEFAULT_LIMITS, normaliseLimits);
}

export type KafkaStart = { kind: 'latest' } | { kind: 'earliest' } | { kind: 'offset'; offset: number } | { kind: 'timestamp'; timestampMs: number };

export interface KafkaFilter {
  text: string;
  scope: FilterScope;
  caseSensitive: boolean;
}

export interface KafkaReadRequest {
  topic: string;
  partitions: number[] | null;
  start: KafkaStart;
  limit: number;
  previewBytes: number;
  isolation: Isolation;
  filter: KafkaFilter | null;
  key: string | null;
  positions?: { partition: number; offset: number }[];
}

export interface ReadForm {
  topic: string;
  partitions: string;
  key: string;
  start: StartKind;
  offset: string;
  timestamp: string;
  limit: string;
  isolation: Isolation;
  filter: string;
  scope: FilterScope;
  caseSensitive: boolean;
}

export function emptyForm(limits: KafkaLimits): ReadForm {
  return { topic: '', partitions: '', key: '', start: 'latest', offset: '', timestamp: '', limit: String(limits.limit), isolation: limits.isolation, filter: '', scope: 'any', caseSensitive: false };
}

/** The read request of a form, or the first sentence that stops it. */
export function readRequest(form: ReadForm, partitionCount: number | null, previewKiB: number): { request: KafkaReadRequest | null; error: string | null } {
  const fail = (error: string) => ({ request: null, error });
  if (!form.topic) return fail(m.chooseTopic);
  const parts = parsePartitionList(form.partitions, partitionCount);
  if (parts.error) return fail(parts.error);
  const limitText = form.limit.trim();
  const limit = Number(limitText);
  if (!/^\d+$/.test(limitText) || limit < 1 || limit > 5000) return fail(m.badLimit);
  let start: KafkaStart;
  if (form.start === 'offset') {
    const t = form.offset.trim();
    if (!/^\d+$/.test(t) || !Number.isSafeInteger(Number(t))) return fail(m.badOffset);
    start = { kind: 'offset', offset: Number(t) };
  } else if (form.start === 'timestamp') {
    const ms = form.timestamp ? new Date(form.timestamp).getTime() : NaN;
    if (!Number.isFinite(ms)) return fail(m.badTimestamp);
    start = { kind: 'timestamp', timestampMs: ms };
  } else {
    start = { kind: form.start };
  }
  return {
    request: {
      topic: form.topic,
      partitions: parts.partitions,
      start,
      limit,
      previewBytes: previewKiB * 1024,
      isolation: form.isolation,
      filter: form.filter.trim() ? { text: form.filter, scope: form.scope, caseSensitive: form.caseSensitive } : null,
      key: form.key !== '' ? form.key : null,
    },
    error: null,
  };
}

export interface KeyPartition {
  partition: number | null;
  partitions: number;
  partitioner: string | null;
  sampled: number;
  matched: number;
  reason: string | null;
}

export function keyRouteText(key: string, k: KeyPartition): string {
  const head = `${key} → partition ${k.partition}`;
  return k.partitioner ? `${head} · ${k.partitioner}, matched ${k.matched} of ${k.sampled} sampled` : `${head} · only partition`;
}

/** Positions of a read answer as the next read's starting points. */
export function nextPositions(positions: readonly { partition: number; nextOffset: number }[]): { partition: number; offset: number }[] {
  return positions.map((p) => ({ partition: p.partition, offset: p.nextOffset }));
}

export function headersText(msg: KafkaMessage): string {
  return msg.headers.map((h) => `${h.key}=${valuePreviewText(h.value, 40)}`).join(', ');
}

/** The columns of the Messages table: previews cut to 80 characters for keys and 240 for values. */
export function messageColumns(): Column<KafkaMessage>[] {
  return [
    { id: 'partition', label: m.colPartition, value: (r) => r.partition, width: 116 },
    { id: 'offset', label: m.offset, value: (r) => r.offset, width: 108 },
    { id: 'time', label: m.colTime, value: (r) => formatTimestamp(r.timestamp), sortValue: (r) => r.timestamp, width: 176 },
    { id: 'key', label: m.key, value: (r) => valuePreviewText(r.key, 80), width: 110 },
    { id: 'value', label: m.value, value: (r) => valuePreviewText(r.value, 240), width: 180, grow: true },
    { id: 'size', label: m.size, value: (r) => formatBytes(r.sizeBytes ?? 0), sortValue: (r) => r.sizeBytes ?? 0, width: 84 },
    { id: 'headers', label: m.colHeaders, value: (r) => headersText(r), width: 130 },
  ];
}

/** Header names with a repeated key numbered by its position among the repeats. */
export function headerLabels(headers: readonly { key: string }[]): string[] {
  const counts = new Map<string, number>();
  for (const h of headers) counts.set(h.key, (counts.get(h.key) ?? 0) + 1);
  const seen = new Map<string, number>();
  return headers.map((h) => {
    if ((counts.get(h.key) ?? 0) < 2) return h.key;
    const n = (seen.get(h.key) ?? 0) + 1;
    seen.set(h.key, n);
    return `${h.key} (${n})`;
  });
}

export function headerValueText(v: ValuePreview): string {
  if (v.encoding === 'null') return '(null)';
  if (v.encoding === 'base64') return `base64: ${v.text}`;
  return v.text;
}

/** The preview warning of a message whose parts were cut, or null when it is whole. */
export function previewWarning(msg: KafkaMessage): string | null {
  const cut = msg.key.truncated || msg.value.truncated || msg.headers.some((h) => h.value.truncated);
  if (!cut) return null;
  if (msg.value.truncated) return m.previewOnly(valueBytes(msg.value), msg.value.size);
  return m.previewPart;
}

function valueBytes(v: ValuePreview): number {
  if (v.encoding === 'base64') return Math.floor((v.text.replace(/=+$/, '').length * 3) / 4);
  return new TextEncoder().encode(v.text).length;
}

export interface KafkaConfigEntry {
  name: string;
  value: string | null;
  source: string;
  isDefault: boolean;
  sensitive: boolean;
  readOnly: boolean;
}

export function configSourceWord(source: string): string {
  switch (source) {
    case 'topic':
      return 'Topic';
    case 'broker':
      return 'Broker';
    case 'cluster':
      return 'Cluster';
    case 'default':
      return 'Default';
    default:
      return 'Other';
  }
}

export function configValueText(e: KafkaConfigEntry): string {
  if (e.sensitive) return '(sensitive)';
  return e.value ?? '(not set)';
}

export function filterConfigs(entries: readonly KafkaConfigEntry[], filter: string, overridesOnly: boolean): KafkaConfigEntry[] {
  const f = filter.trim().toLowerCase();
  return entries.filter((e) => (!overridesOnly || !e.isDefault) && (!f || e.name.toLowerCase().includes(f)));
}

export function groupStateTone(state: string): Tone {
  if (state === 'Stable') return 'success';
  if (state === 'Dead') return 'danger';
  if (state === 'Empty') return 'muted';
  return 'warning';
}

export function assignmentsText(assignments: readonly { topic: string; partitions: number[] }[]): string {
  return assignments.map((a) => `${a.topic}: ${a.partitions.join(', ')}`).join('; ');
}

/** "3.5" below 10 a second, whole numbers above. */
export function rateText(rate: number): string {
  return rate < 10 ? rate.toFixed(1) : String(Math.round(rate));
}

export function filterGroups<T extends { groupId: string }>(groups: readonly T[], filter: string): T[] {
  const f = filter.trim().toLowerCase();
  return f ? groups.filter((g) => g.groupId.toLowerCase().includes(f)) : [...groups];
}
