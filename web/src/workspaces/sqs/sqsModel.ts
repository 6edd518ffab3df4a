// The SQS workspace's pure rules: queue kinds, filters, receive limits, message lists and the
// words for durations and bodies.

import { viewJson } from '../../lib/jsonDepth';

export interface QueueRow {
  name: string;
  url: string;
}
export interface QueueList {
  region: string;
  queues: QueueRow[];
  /** Set when AWS listed URLs that are no queue of this region; they are left out. */
  note?: string | null;
}
export interface QueueDepth {
  url: string;
  available: number;
  inFlight: number;
  delayed: number;
}
export interface QueueDetail extends QueueDepth {
  name: string;
  arn: string | null;
  fifo: boolean;
  visibilityTimeout: number;
  retentionSeconds: number;
  deadLetterTargetArn: string | null;
}
export interface MessageAttribute {
  dataType: string;
  stringValue: string | null;
  binaryBase64: string | null;
  stringListValues: string[];
  binaryListBase64: string[];
}
export interface SqsMessage {
  id: string;
  body: string;
  attributes: Record<string, MessageAttribute>;
  systemAttributes: Record<string, string>;
}

export const MAX_KEPT_MESSAGES = 100;

export const receiveBounds = {
  max: { min: 1, max: 10, initial: 10 },
  visibility: { min: 0, max: 43200, initial: 5 },
  wait: { min: 0, max: 20, initial: 0 },
};

/** "dlq" as a whole token (split on "-", "_" and "."), or "dead-letter" / "deadletter", in any case. */
export function isDeadLetterQueue(name: string): boolean {
  const lower = name.toLowerCase();
  if (lower.includes('dead-letter') || lower.includes('deadletter')) return true;
  return lower.split(/[-_.]/).includes('dlq');
}

export function isFifoQueue(name: string): boolean {
  return name.endsWith('.fifo');
}

export function filterQueues(queues: readonly QueueRow[], text: string): QueueRow[] {
  const needle = text.trim().toLowerCase();
  return needle ? queues.filter((q) => q.name.toLowerCase().includes(needle)) : [...queues];
}

/** The largest of days, hours and minutes that divides the value evenly, else seconds. */
export function secondsInWords(seconds: number): string {
  if (seconds > 0) {
    for (const [unit, size] of [['d', 86400], ['h', 3600], ['m', 60]] as const) {
      if (seconds % size === 0) return `${seconds / size}${unit}`;
    }
  }
  return `${seconds}s`;
}

const within = (value: number, b: { min: number; max: number }) => Number.isInteger(value) && value >= b.min && value <= b.max;

export interface ReceiveSettings {
  max: number;
  visibility: number;
  wait: number;
}

/** Whether a peek may run (it uses only Max) and whether a receive may (all three). */
export function receiveAllowed(s: ReceiveSettings): { peek: boolean; receive: boolean } {
  const peek = within(s.max, receiveBounds.max);
  return { peek, receive: peek && within(s.visibility, receiveBounds.visibility) && within(s.wait, receiveBounds.wait) };
}

/** The newly fetched messages before the kept ones, at most 100 in all. */
export function mergeFetched(kept: readonly SqsMessage[], fetched: readonly SqsMessage[]): SqsMessage[] {
  return [...fetched, ...kept].slice(0, MAX_KEPT_MESSAGES);
}

export function searchMessages(messages: readonly SqsMessage[], text: string): SqsMessage[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...messages];
  return messages.filter((m) => m.id.toLowerCase().includes(needle) || m.body.toLowerCase().includes(needle));
}

/** "JSON" when the body starts with "[" or "{" and parses, else "TEXT". */
export function bodyKind(body: string): 'JSON' | 'TEXT' {
  const start = body.trimStart()[0];
  if (start !== '{' && start !== '[') return 'TEXT';
  try {
    JSON.parse(body);
    return 'JSON';
  } catch {
    return 'TEXT';
  }
}

export function bodyPreview(body: string): string {
  const flat = body.replace(/\s+/g, ' ').trim();
  return flat ? flat.slice(0, 240) : '(empty body)';
}

/**
 * The body as shown in full: JSON pretty-printed, anything else as it came; JSON nested deeper
 * than a view lays out as it came, with the note that says so.
 */
export function bodyDocument(body: string): { text: string; name: string; note: string | null } {
  if (bodyKind(body) !== 'JSON') return { text: body, name: 'message.txt', note: null };
  const shown = viewJson(body);
  return shown.note ? { text: body, name: 'message.txt', note: shown.note } : { text: shown.text, name: 'message.json', note: null };
}

export function deadLetterTargetName(arn: string | null): string {
  if (!arn) return 'None';
  return arn.split(':').pop() || arn;
}

export function attributeValueText(a: MessageAttribute): string {
  if (a.stringValue !== null) return a.stringValue;
  if (a.binaryBase64 !== null) return a.binaryBase64;
  return [...a.stringListValues, ...a.binaryListBase64].join(', ');
}

export function sentTime(m: SqsMessage): number | null {
  const t = Number(m.systemAttributes.SentTimestamp);
  return m.systemAttributes.SentTimestamp && Number.isFinite(t) ? t : null;
}

export function receiveCount(m: SqsMessage): number | null {
  const n = Number(m.systemAttributes.ApproximateReceiveCount);
  return m.systemAttributes.ApproximateReceiveCount && Number.isFinite(n) ? n : null;
}
