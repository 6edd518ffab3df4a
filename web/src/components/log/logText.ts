// The log vocabulary every log view shares: a line's level, the Lambda runtime's prefix, the
// 16 KiB display cut and the JSON pretty-printer that keeps numbers and escapes as written.

import { tooDeep } from '../../lib/jsonDepth';

export type LogLevel = 'ERROR' | 'WARN' | 'INFO' | 'DEBUG' | 'LAMBDA' | '';

/** START, END, REPORT or INIT_START with a request identifier (group 2). */
export const LAMBDA_CONTROL_LINE = /^(START|END|REPORT|INIT_START) RequestId:\s*([^\s]+)/;
export const REQUEST_ID = /[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}/;
export const LINE_LIMIT_BYTES = 16384;
export const SEARCH_EVENT_CAP = 10000;

const LEVEL_WORD = /(?:^|[\s"'[])(TRACE|DEBUG|INFO|WARNING|WARN|ERROR|FATAL|CRITICAL)(?=[\s"':\]]|$)/i;
const RUNTIME_ERROR = /Runtime\.\w*Error/i;

export function classifyLevel(message: string): LogLevel {
  const text = message.trimStart();
  if (LAMBDA_CONTROL_LINE.test(text)) return 'LAMBDA';
  const lower = text.toLowerCase();
  if (lower.includes('task timed out') || lower.includes('runtime exited') || lower.includes('out of memory') || RUNTIME_ERROR.test(text)) {
    return 'ERROR';
  }
  const word = LEVEL_WORD.exec(text)?.[1]?.toUpperCase();
  if (word) {
    if (word === 'FATAL' || word === 'CRITICAL') return 'ERROR';
    if (word === 'WARNING') return 'WARN';
    if (word === 'TRACE') return 'DEBUG';
    return word as LogLevel;
  }
  if (text.includes('Traceback') || text.includes('Exception')) return 'ERROR';
  return '';
}

const LAMBDA_PREFIX = new RegExp(
  `^\\d{4}-\\d{2}-\\d{2}T[\\d:.]+Z\\s+${REQUEST_ID.source}\\s+(?:(?:TRACE|DEBUG|INFO|WARN|ERROR|FATAL)\\s+)?`,
  'i',
);

/** The message without the runtime's "<time> <request id> <level>" prefix, trailing white space removed. */
export function withoutLambdaPrefix(message: string): string {
  return message.replace(LAMBDA_PREFIX, '').trimEnd();
}

/** The text to show: whole when it fits 16 KiB of UTF-8, else cut before the character that straddles the limit. */
export function cutLine(text: string, limit = LINE_LIMIT_BYTES): { text: string; cut: boolean } {
  if (text.length * 3 <= limit) return { text, cut: false };
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= limit) return { text, cut: false };
  let end = limit;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end -= 1;
  return { text: new TextDecoder().decode(bytes.subarray(0, end)), cut: true };
}

/** "Show all <n> KB" size of a text. */
export function shownSize(text: string): string {
  return `${Math.max(1, Math.round(text.length / 1024)).toLocaleString()} KB`;
}

/**
 * The JSON text laid out two spaces a level, copied as written; null unless it is a JSON object or
 * array nested no deeper than a view lays out (the caller then shows it raw).
 */
export function prettyJson(text: string): string | null {
  const start = text.trimStart();
  if (!start.startsWith('{') && !start.startsWith('[')) return null;
  if (tooDeep(start)) return null;
  try {
    JSON.parse(start);
  } catch {
    return null;
  }
  let out = '';
  let depth = 0;
  let inString = false;
  const indent = () => '\n' + '  '.repeat(depth);
  for (let i = 0; i < start.length; i += 1) {
    const c = start[i];
    if (inString) {
      out += c;
      if (c === '\\') {
        out += start[i + 1] ?? '';
        i += 1;
      } else if (c === '"') {
        inString = false;
      }
      continue;
    }
    if (/\s/.test(c)) continue;
    if (c === '"') {
      inString = true;
      out += c;
    } else if (c === '{' || c === '[') {
      let j = i + 1;
      while (j < start.length && /\s/.test(start[j])) j += 1;
      const close = c === '{' ? '}' : ']';
      if (start[j] === close) {
        out += c + close;
        i = j;
      } else {
        depth += 1;
        out += c + indent();
      }
    } else if (c === '}' || c === ']') {
      depth -= 1;
      out += indent() + c;
    } else if (c === ',') {
      out += ',' + indent();
    } else if (c === ':') {
      out += ': ';
    } else {
      out += c;
    }
  }
  return out;
}
