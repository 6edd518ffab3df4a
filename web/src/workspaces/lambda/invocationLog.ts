// The records of one stream or of a live tail, grouped by the invocation they belong to and
// bounded to the newest 2,000.

export interface TailRecord {
  timestamp: number;
  message: string;
  logStreamName: string;
  ingestionTime?: number;
}

export interface InvocationRecords {
  requestId: string | null;
  firstSeen: number;
  records: TailRecord[];
}

export interface InvocationLog {
  groups: Map<string, InvocationRecords>;
  /** Keys in first-seen order. */
  order: string[];
  /** The request open on each stream. */
  openByStream: Map<string, string>;
  count: number;
  dropped: number;
}

export const INVOCATION_LOG_LIMIT = 2000;
export const OTHER = 'other';

export function emptyLog(): InvocationLog {
  return { groups: new Map(), order: [], openByStream: new Map(), count: 0, dropped: 0 };
}

const CONTROL = /^(START|END|REPORT) RequestId:\s*(\S+)/;

/** The request identifier a record names, and whether it opens or closes an invocation. */
export function detect(message: string): { id: string | null; opens: boolean; closes: boolean } {
  const text = message.trimStart();
  if (text.startsWith('{')) {
    try {
      const doc = JSON.parse(text) as { requestId?: unknown; record?: { requestId?: unknown }; type?: unknown };
      const raw = typeof doc.requestId === 'string' ? doc.requestId : typeof doc.record?.requestId === 'string' ? doc.record.requestId : '';
      const id = raw.trim() || null;
      return { id, opens: doc.type === 'platform.start', closes: doc.type === 'platform.report' };
    } catch {
      // not JSON after all: read it as a line
    }
  }
  const m = CONTROL.exec(text);
  if (!m) return { id: null, opens: false, closes: false };
  return { id: m[2], opens: m[1] === 'START', closes: m[1] === 'REPORT' };
}

/** Adds records in order and trims the oldest past the limit; returns a new log. */
export function addRecords(previous: InvocationLog, records: readonly TailRecord[], limit = INVOCATION_LOG_LIMIT): InvocationLog {
  const log: InvocationLog = {
    groups: new Map([...previous.groups].map(([k, g]) => [k, { ...g, records: [...g.records] }])),
    order: [...previous.order],
    openByStream: new Map(previous.openByStream),
    count: previous.count,
    dropped: previous.dropped,
  };
  for (const r of records) {
    const d = detect(r.message);
    const key = d.id ?? log.openByStream.get(r.logStreamName) ?? OTHER;
    if (d.opens && d.id) log.openByStream.set(r.logStreamName, d.id);
    if (d.closes) log.openByStream.delete(r.logStreamName);
    let group = log.groups.get(key);
    if (!group) {
      group = { requestId: key === OTHER ? null : key, firstSeen: r.timestamp, records: [] };
      log.groups.set(key, group);
      log.order.push(key);
    }
    group.records.push(r);
    log.count += 1;
  }
  let excess = log.count - limit;
  while (excess > 0 && log.order.length) {
    const key = log.order[0];
    const group = log.groups.get(key)!;
    if (group.records.length <= excess) {
      excess -= group.records.length;
      log.dropped += group.records.length;
      log.count -= group.records.length;
      log.groups.delete(key);
      log.order.shift();
    } else {
      group.records.splice(0, excess);
      log.dropped += excess;
      log.count -= excess;
      excess = 0;
    }
  }
  return log;
}

export interface InvocationSummary {
  requestId: string | null;
  startedAt: number | null;
  completed: boolean;
  durationMs: number | null;
  billedDurationMs: number | null;
  memorySizeMb: number | null;
  maxMemoryUsedMb: number | null;
}

function field(text: string, pattern: RegExp): number | null {
  const m = pattern.exec(text);
  return m ? Number(m[1]) : null;
}

export function summaryOf(group: InvocationRecords): InvocationSummary {
  const closing = [...group.records].reverse().find((r) => detect(r.message).closes);
  const text = closing?.message ?? '';
  return {
    requestId: group.requestId,
    startedAt: group.records.length ? group.firstSeen : null,
    completed: !!closing,
    durationMs: field(text, /(?<!(?:billed|init) )duration:\s*([0-9.]+)/i),
    billedDurationMs: field(text, /billed duration:\s*([0-9.]+)/i),
    memorySizeMb: field(text, /memory size:\s*([0-9.]+)/i),
    maxMemoryUsedMb: field(text, /max memory used:\s*([0-9.]+)/i),
  };
}

/**
 * The invocation to show: while the tail runs, the newest identified one (else the other
 * records); when idle, the current choice while it exists, else the newest completed, else the newest.
 */
export function chooseInvocation(log: InvocationLog, tailIdle: boolean, current: string | null): string | null {
  const identified = log.order.filter((k) => k !== OTHER);
  const fallback = log.groups.has(OTHER) ? OTHER : null;
  if (!tailIdle) return identified[identified.length - 1] ?? fallback;
  if (current && log.groups.has(current)) return current;
  const completed = identified.filter((k) => summaryOf(log.groups.get(k)!).completed);
  return completed[completed.length - 1] ?? identified[identified.length - 1] ?? fallback;
}

/** The level shown in the records table. */
export function recordLevel(message: string): string {
  const text = message.trimStart();
  if (/^(START|END|REPORT) /.test(text)) return 'LAMBDA';
  const m = /(?:^|\s)(TRACE|DEBUG|INFO|WARN|WARNING|ERROR|FATAL)(?=\s|:|$)/i.exec(message);
  if (!m) return '';
  const word = m[1].toUpperCase();
  return word === 'WARNING' ? 'WARN' : word;
}
