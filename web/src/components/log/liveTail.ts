import { pushWithEviction, type LiveBuffer } from './liveBuffer';

// The pure parts of live views: batches going into a bounded buffer, the message rate, the
// "lambda-live-tail" events as batches, and the texts of the tail panel.

export type LiveState = 'off' | 'starting' | 'live' | 'paused';

/** What a live source hands the live view for each event. */
export interface LiveBatch<T> {
  liveId: string;
  messages: T[];
  /** Messages the back end already dropped. */
  dropped: number;
  error: string | null;
  notice: string | null;
  ended: boolean;
}

export interface LiveBounds<T> {
  sizeOf: (item: T) => number;
  maxMessages: number;
  maxBytes: number;
}

export interface LiveTotals {
  dropped: number;
  error: string | null;
  notice: string | null;
}

/** Applies one batch: messages in (oldest evicted past the bounds), drops counted, texts replaced when given. */
export function applyBatch<T>(buffer: LiveBuffer<T>, totals: LiveTotals, batch: LiveBatch<T>, bounds: LiveBounds<T>): LiveTotals {
  const evicted = pushWithEviction(buffer, batch.messages, bounds.sizeOf, bounds.maxMessages, bounds.maxBytes);
  return {
    dropped: totals.dropped + batch.dropped + evicted,
    error: batch.error ? batch.error : totals.error,
    notice: batch.notice ? batch.notice : totals.notice,
  };
}

export interface RateSample {
  at: number;
  count: number;
}

export const RATE_WINDOW_MS = 5000;

/** Messages a second over the last five seconds; older samples are dropped from the list. */
export function rateOf(samples: RateSample[], now: number): number {
  while (samples.length && samples[0].at <= now - RATE_WINDOW_MS) samples.shift();
  return samples.reduce((n, s) => n + s.count, 0) / (RATE_WINDOW_MS / 1000);
}

/** One log line of a Live Tail. */
export interface TailLine {
  timestamp: number;
  ingestionTime: number;
  logStreamName: string;
  logGroupIdentifier: string | null;
  message: string;
}

export type LiveTailEvent =
  | { kind: 'status'; sessionId: string; status: string }
  | { kind: 'logs'; sessionId: string; events: TailLine[] }
  | { kind: 'sampled'; sessionId: string }
  | { kind: 'error'; sessionId: string; message: string };

export const SAMPLED_NOTICE = 'CloudWatch is sampling this high-volume tail; not every matching line is shown.';

/** A "lambda-live-tail" event as a batch of its session. */
export function tailBatch(event: LiveTailEvent): LiveBatch<TailLine> {
  const batch: LiveBatch<TailLine> = { liveId: event.sessionId, messages: [], dropped: 0, error: null, notice: null, ended: false };
  if (event.kind === 'logs') batch.messages = event.events;
  else if (event.kind === 'error') batch.error = event.message;
  else if (event.kind === 'sampled') batch.notice = SAMPLED_NOTICE;
  else if (event.kind === 'status' && event.status === 'stopped') batch.ended = true;
  return batch;
}

/** The source column of a tailed line: the stream, or "<group> › <stream>" when groups are shown. */
export function tailSource(line: Pick<TailLine, 'logGroupIdentifier' | 'logStreamName'>, showGroup: boolean): string {
  if (!showGroup || !line.logGroupIdentifier) return line.logStreamName;
  let group = line.logGroupIdentifier;
  const at = group.indexOf(':log-group:');
  if (at >= 0) group = group.slice(at + ':log-group:'.length);
  group = group.replace(/^\d{12}:/, '');
  return `${group} › ${line.logStreamName}`;
}

export const TAIL_MAX_LINES = 2000;
export const TAIL_MAX_BYTES = 8 * 1024 * 1024;

/** The rate as shown: one decimal below 10, else whole. */
export function rateText(rate: number): string {
  return rate < 10 ? rate.toFixed(1) : String(Math.round(rate));
}

/** The panel's status line. */
export function tailStatus(lines: number, dropped: number, rate: number, on: boolean): string {
  let text = `${lines.toLocaleString()} ${lines === 1 ? 'line' : 'lines'}`;
  if (lines >= TAIL_MAX_LINES || dropped > 0) text += ` · showing newest ${lines.toLocaleString()}`;
  if (dropped > 0) text += ` · ${dropped.toLocaleString()} dropped`;
  if (on && rate > 0) text += ` · ${rateText(rate)}/s`;
  return text;
}

/** Splits a stream field at line breaks and commas: trimmed, no blanks, at most 100. */
export function streamList(text: string): string[] {
  return text.split(/[\n,]/).map((s) => s.trim()).filter(Boolean).slice(0, 100);
}

/** The key of a tail target: a change of any part stops the running tail. */
export function targetKey(t: { profile: string; region: string; groupArns: string[]; streamNames?: string[]; streamPrefixes?: string[]; filterPattern?: string } | null): string {
  if (!t) return '';
  return JSON.stringify([t.profile, t.region, t.groupArns, t.streamNames ?? [], t.streamPrefixes ?? [], (t.filterPattern ?? '').trim()]);
}
