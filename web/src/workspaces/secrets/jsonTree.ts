// A strict JSON reader for secrets documents: key order kept, repeated keys refused, numbers kept
// as the exact text written, nesting limited to 64 levels. Errors carry the line and column.

export type JsonTree =
  | { kind: 'object'; members: [string, JsonTree][] }
  | { kind: 'array'; items: JsonTree[] }
  | { kind: 'string'; value: string }
  | { kind: 'number'; text: string }
  | { kind: 'boolean'; value: boolean }
  | { kind: 'null' };

export const MAX_DEPTH = 64;
const MAX_NUMBER_CHARS = 400;

export class JsonTreeError extends Error {
  constructor(readonly line: number, readonly column: number, readonly problem: string) {
    super(`Line ${line}, column ${column}: ${problem}`);
  }
}

export type ParseResult = { ok: true; tree: JsonTree } | { ok: false; error: string };

function clip(text: string, n: number): string {
  const chars = Array.from(text);
  return chars.length > n ? chars.slice(0, n).join('') : text;
}

export function parseJsonTree(source: string): JsonTree {
  let text = source;
  let offset = 0;
  if (text.charCodeAt(0) === 0xfeff) offset = 1;
  let pos = offset;
  let depth = 0;

  const fail = (problem: string, at = pos): never => {
    let line = 1;
    let col = 1;
    for (let i = offset; i < at && i < text.length; i++) {
      if (text[i] === '\n') {
        line++;
        col = 1;
      } else col++;
    }
    throw new JsonTreeError(line, col, problem);
  };
  const ws = () => {
    while (pos < text.length) {
      const c = text[pos];
      if (c === ' ' || c === '\t' || c === '\n' || c === '\r') pos++;
      else break;
    }
  };
  const expectMore = () => {
    if (pos >= text.length) fail('unexpected end of input');
  };

  function readString(): string {
    pos++; // opening quote
    let out = '';
    for (;;) {
      if (pos >= text.length) fail('unterminated string');
      const c = text[pos];
      const code = text.charCodeAt(pos);
      if (c === '"') {
        pos++;
        return out;
      }
      if (code < 0x20) fail('control character in string');
      if (c !== '\\') {
        out += c;
        pos++;
        continue;
      }
      const esc = text[pos + 1];
      if (esc === undefined) fail('unterminated string');
      const simple: Record<string, string> = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };
      if (esc in simple) {
        out += simple[esc];
        pos += 2;
        continue;
      }
      if (esc !== 'u') fail('bad escape');
      const unit = (at: number): number => {
        const hex = text.slice(at, at + 4);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('bad \\u escape', at);
        return parseInt(hex, 16);
      };
      const first = unit(pos + 2);
      pos += 6;
      if (first >= 0xd800 && first <= 0xdbff) {
        if (text[pos] !== '\\' || text[pos + 1] !== 'u') fail('unpaired surrogate');
        const second = unit(pos + 2);
        if (second < 0xdc00 || second > 0xdfff) fail('unpaired surrogate');
        out += String.fromCharCode(first, second);
        pos += 6;
      } else if (first >= 0xdc00 && first <= 0xdfff) {
        fail('unpaired surrogate');
      } else {
        out += String.fromCharCode(first);
      }
    }
  }

  function readNumber(): JsonTree {
    const slice = text.slice(pos, pos + MAX_NUMBER_CHARS + 1);
    const m = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(slice);
    if (!m || m[0].length > MAX_NUMBER_CHARS) fail('unexpected character');
    const raw = m![0];
    pos += raw.length;
    return { kind: 'number', text: raw };
  }

  function readValue(): JsonTree {
    ws();
    expectMore();
    const c = text[pos];
    if (c === '{' || c === '[') {
      depth++;
      if (depth > MAX_DEPTH) fail('nesting is too deep');
      const v = c === '{' ? readObject() : readArray();
      depth--;
      return v;
    }
    if (c === '"') return { kind: 'string', value: readString() };
    if (c === '-' || (c >= '0' && c <= '9')) return readNumber();
    for (const [word, tree] of [
      ['true', { kind: 'boolean', value: true }],
      ['false', { kind: 'boolean', value: false }],
      ['null', { kind: 'null' }],
    ] as const) {
      if (text.startsWith(word, pos)) {
        pos += word.length;
        return tree as JsonTree;
      }
    }
    return fail('unexpected character');
  }

  function readObject(): JsonTree {
    pos++;
    const members: [string, JsonTree][] = [];
    const seen = new Set<string>();
    ws();
    expectMore();
    if (text[pos] === '}') {
      pos++;
      return { kind: 'object', members };
    }
    for (;;) {
      ws();
      expectMore();
      if (text[pos] !== '"') fail('expected a quoted key');
      const keyAt = pos;
      const key = readString();
      if (seen.has(key)) fail(`duplicate key "${clip(key, 80)}"`, keyAt);
      seen.add(key);
      ws();
      expectMore();
      if (text[pos] !== ':') fail("expected ':'");
      pos++;
      members.push([key, readValue()]);
      ws();
      expectMore();
      if (text[pos] === ',') {
        pos++;
        continue;
      }
      if (text[pos] === '}') {
        pos++;
        return { kind: 'object', members };
      }
      fail("expected ',' or '}'");
    }
  }

  function readArray(): JsonTree {
    pos++;
    const items: JsonTree[] = [];
    ws();
    expectMore();
    if (text[pos] === ']') {
      pos++;
      return { kind: 'array', items };
    }
    for (;;) {
      items.push(readValue());
      ws();
      expectMore();
      if (text[pos] === ',') {
        pos++;
        continue;
      }
      if (text[pos] === ']') {
        pos++;
        return { kind: 'array', items };
      }
      fail("expected ',' or ']'");
    }
  }

  const tree = readValue();
  ws();
  if (pos < text.length) fail('unexpected content after the document');
  return tree;
}

export function tryParseJsonTree(source: string): ParseResult {
  try {
    return { ok: true, tree: parseJsonTree(source) };
  } catch (e) {
    if (e instanceof JsonTreeError) return { ok: false, error: e.message };
    throw e;
  }
}

function quote(text: string): string {
  return JSON.stringify(text);
}

/** Two spaces per level, one member or item a line, "{}" and "[]" when empty. */
export function printJsonTree(tree: JsonTree, indent = ''): string {
  const inner = indent + '  ';
  switch (tree.kind) {
    case 'object':
      if (!tree.members.length) return '{}';
      return `{\n${tree.members.map(([k, v]) => `${inner}${quote(k)}: ${printJsonTree(v, inner)}`).join(',\n')}\n${indent}}`;
    case 'array':
      if (!tree.items.length) return '[]';
      return `[\n${tree.items.map((v) => inner + printJsonTree(v, inner)).join(',\n')}\n${indent}]`;
    case 'string':
      return quote(tree.value);
    case 'number':
      return tree.text;
    case 'boolean':
      return tree.value ? 'true' : 'false';
    default:
      return 'null';
  }
}

/** The printed form without line breaks or indentation, for comparisons. */
export function compactJsonTree(tree: JsonTree): string {
  switch (tree.kind) {
    case 'object':
      return `{${tree.members.map(([k, v]) => `${quote(k)}:${compactJsonTree(v)}`).join(',')}}`;
    case 'array':
      return `[${tree.items.map(compactJsonTree).join(',')}]`;
    default:
      return printJsonTree(tree);
  }
}

export function memberOf(tree: JsonTree | undefined, key: string): JsonTree | undefined {
  if (!tree || tree.kind !== 'object') return undefined;
  const m = tree.members.find(([k]) => k === key);
  return m ? m[1] : undefined;
}

/** Keys starting with "_" or "//": kept in the file, never deployed. */
export function isMetaKey(key: string): boolean {
  return key.startsWith('_') || key.startsWith('//');
}
