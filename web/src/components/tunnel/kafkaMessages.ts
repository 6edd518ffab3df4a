import { appendUntilCap } from '../log/liveBuffer';
import { prettyJson } from '../log/logText';
import { kafkaHelperMessages as k } from './messages';

// Helpers for Kafka messages as the pages hold them: partition lists typed by the user, value
// previews and exports, identities and size estimates, the bounded message list, timestamps,
// JSON Lines, and why a key could not be routed to one partition.

export type PreviewEncoding = 'utf8' | 'json' | 'base64' | 'null';

export interface ValuePreview {
  encoding: PreviewEncoding;
  text: string;
  size: number;
  truncated: boolean;
}

export interface KafkaHeader {
  key: string;
  value: ValuePreview;
}

export interface KafkaMessage {
  partition: number;
  offset: number;
  timestamp: number;
  timestampType?: string;
  key: ValuePreview;
  value: ValuePreview;
  headers: KafkaHeader[];
  sizeBytes?: number;
}

/** At most this many messages and this much estimated size are kept in a view. */
export const MESSAGE_LIMIT = 10_000;
export const MESSAGE_BYTES_LIMIT = 64 * 1024 * 1024;
const RANGE_LIMIT = 10_000;

const ITEM = /^\s*(\d+)\s*(?:-\s*(\d+)\s*)?$/;

/** A typed partition list: null partitions mean all of them; otherwise the sorted distinct list. */
export function parsePartitionList(text: string, partitionCount?: number | null): { partitions: number[] | null; error: string | null } {
  if (!text.trim()) return { partitions: null, error: null };
  const known = typeof partitionCount === 'number' && partitionCount > 0;
  const seen = new Set<number>();
  for (const item of text.split(',')) {
    const m = ITEM.exec(item);
    if (!m) return { partitions: null, error: k.badList };
    const a = Number(m[1]);
    const b = m[2] === undefined ? a : Number(m[2]);
    if (!Number.isSafeInteger(a) || !Number.isSafeInteger(b)) return { partitions: null, error: k.tooLarge };
    if (b < a) return { partitions: null, error: k.backwards(a, b) };
    if (known && b >= (partitionCount as number)) return { partitions: null, error: k.outside(partitionCount as number) };
    if (b - a + 1 > RANGE_LIMIT) return { partitions: null, error: k.tooLarge };
    for (let p = a; p <= b; p++) seen.add(p);
    if (seen.size > RANGE_LIMIT) return { partitions: null, error: k.tooLarge };
  }
  return { partitions: [...seen].sort((x, y) => x - y), error: null };
}

/** One line of a value for a table cell. */
export function valuePreviewText(preview: ValuePreview, maxLength = 240): string {
  if (preview.encoding === 'null') return k.nullValue;
  if (preview.encoding === 'base64') return k.base64(preview.size.toLocaleString());
  const flat = preview.text.replace(/\s+/g, ' ').trim();
  const chars = Array.from(flat);
  return chars.length > maxLength ? `${chars.slice(0, maxLength).join('')}…` : flat;
}

/** What "copy" or "save" of a value gives: pretty JSON when it parses, else the text. */
export function valueExport(preview: ValuePreview, baseName: string): { text: string; fileName: string } {
  if (preview.encoding === 'null') return { text: '', fileName: `${baseName}.txt` };
  if (preview.encoding === 'json') {
    const pretty = prettyJson(preview.text);
    if (pretty !== null) return { text: pretty, fileName: `${baseName}.json` };
  }
  return { text: preview.text, fileName: `${baseName}.txt` };
}

export const messageId = (m: Pick<KafkaMessage, 'partition' | 'offset'>) => `${m.partition}:${m.offset}`;

export function isTruncated(m: KafkaMessage): boolean {
  return m.key.truncated || m.value.truncated || m.headers.some((h) => h.value.truncated);
}

/** The size estimate a message counts for in the bounded lists. */
export function messageSize(m: KafkaMessage): number {
  let n = 64 + m.key.text.length + m.value.text.length;
  for (const h of m.headers) n += h.key.length + h.value.text.length;
  return n;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** Local "YYYY-MM-DD HH:MM:SS.mmm", or "—" for a timestamp that is not positive. */
export function formatTimestamp(ms: number): string {
  if (!(ms > 0)) return k.noTimestamp;
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return k.noTimestamp;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
}

/** Appends in order until the next message would pass 10,000 messages or 64 MiB. */
export function appendMessages(buffer: readonly KafkaMessage[], incoming: readonly KafkaMessage[]): { messages: KafkaMessage[]; capped: boolean } {
  const { items, capped } = appendUntilCap(buffer, incoming, messageSize, MESSAGE_LIMIT, MESSAGE_BYTES_LIMIT);
  return { messages: items, capped };
}

/** One compact JSON object a line, with a final line feed; nothing for no messages. */
export function toJsonLines(messages: readonly KafkaMessage[]): string {
  if (messages.length === 0) return '';
  return `${messages.map((m) => JSON.stringify(m)).join('\n')}\n`;
}

/** Why a key lookup fell back to reading every partition. */
export function partitionerNote(info: { partitions: number; reason?: string | null }): string {
  const tail = k.allPartitions(info.partitions.toLocaleString());
  switch (info.reason) {
    case 'empty':
      return k.empty(tail);
    case 'tooFewKeys':
      return k.tooFewKeys(tail);
    case 'ambiguous':
      return k.ambiguous(tail);
    default:
      return k.unknown(tail);
  }
}
