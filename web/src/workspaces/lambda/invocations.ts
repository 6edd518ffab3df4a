import { classifyLevel, LAMBDA_CONTROL_LINE, REQUEST_ID } from '../../components/log/logText';

// Search results of a function's log group, grouped by the invocation each line belongs to.

export interface LogEvent {
  eventId?: string;
  timestamp: number;
  ingestionTime?: number;
  logStreamName?: string;
  message: string;
}

export interface InvocationGroup {
  /** The request identifier, or "other" for lines without one. */
  id: string;
  events: LogEvent[];
  first: number;
  last: number;
  errors: number;
  warnings: number;
  timedOut: boolean;
  crashed: boolean;
  durationMs: number | null;
  initMs: number | null;
  maxMemoryMb: number | null;
  memorySizeMb: number | null;
  coldStart: boolean;
}

const RUNTIME_PREFIX = new RegExp(`^\\S+\\s+(${REQUEST_ID.source})\\s`);
const NAMED_ID = new RegExp(`(?:RequestId|request_id|requestId)["']?\\s*[:=]\\s*["']?(${REQUEST_ID.source})`, 'i');

function jsonRequestId(message: string): string | null {
  const text = message.trim();
  if (!text.startsWith('{')) return null;
  try {
    const doc = JSON.parse(text) as Record<string, unknown>;
    const candidates = [doc.requestId, (doc.record as Record<string, unknown> | undefined)?.requestId, doc.AWSRequestId, doc.awsRequestId];
    for (const c of candidates) if (typeof c === 'string' && c.trim()) return c.trim();
  } catch {
    return null;
  }
  return null;
}

/** The invocation a line belongs to, or null. */
export function requestIdOf(message: string): string | null {
  const control = LAMBDA_CONTROL_LINE.exec(message.trimStart());
  if (control) return control[2];
  const fromJson = jsonRequestId(message);
  if (fromJson) return fromJson;
  const prefix = RUNTIME_PREFIX.exec(message);
  if (prefix) return prefix[1];
  return NAMED_ID.exec(message)?.[1] ?? null;
}

function reportNumber(line: string, field: string): number | null {
  const m = new RegExp(`(?:^|\\t|\\s)${field}:\\s*([0-9.]+)`).exec(line);
  return m ? Number(m[1]) : null;
}

export function groupByInvocation(events: readonly LogEvent[]): InvocationGroup[] {
  const seen = new Set<string>();
  const groups = new Map<string, InvocationGroup>();
  for (const e of events) {
    const key = e.eventId ? `id:${e.eventId}` : `x:${e.logStreamName ?? ''}|${e.timestamp}|${e.message}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const id = requestIdOf(e.message) ?? 'other';
    let g = groups.get(id);
    if (!g) {
      g = { id, events: [], first: e.timestamp, last: e.timestamp, errors: 0, warnings: 0, timedOut: false, crashed: false, durationMs: null, initMs: null, maxMemoryMb: null, memorySizeMb: null, coldStart: false };
      groups.set(id, g);
    }
    g.events.push(e);
    g.first = Math.min(g.first, e.timestamp);
    g.last = Math.max(g.last, e.timestamp);
    const level = classifyLevel(e.message);
    if (level === 'ERROR') g.errors += 1;
    if (level === 'WARN') g.warnings += 1;
    if (e.message.includes('Task timed out')) g.timedOut = true;
    const lower = e.message.toLowerCase();
    if (lower.includes('runtime exited') || lower.includes('out of memory')) g.crashed = true;
    if (e.message.startsWith('REPORT RequestId:')) {
      g.durationMs = reportNumber(e.message, 'Duration');
      g.initMs = reportNumber(e.message, 'Init Duration');
      g.maxMemoryMb = reportNumber(e.message, 'Max Memory Used');
      g.memorySizeMb = reportNumber(e.message, 'Memory Size');
      g.coldStart = g.initMs !== null;
    }
  }
  const list = [...groups.values()];
  for (const g of list) g.events.sort((a, b) => a.timestamp - b.timestamp || (a.ingestionTime ?? 0) - (b.ingestionTime ?? 0));
  return list.sort((a, b) => (a.id === 'other' ? 1 : 0) - (b.id === 'other' ? 1 : 0) || b.last - a.last);
}
