// Glob patterns over object keys: "*" and "?" stay within one folder, "**" crosses folders,
// with character classes, nested braces and backslash escapes.

/** The text before the first "*", "?", "[", "{" or backslash. */
export function globLiteralPrefix(pattern: string): string {
  const at = pattern.search(/[*?[{\\]/);
  return at < 0 ? pattern : pattern.slice(0, at);
}

function escapeRegExp(c: string): string {
  return c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

function braceClosed(p: string, from: number): boolean {
  let depth = 0;
  for (let i = from; i < p.length; i++) {
    if (p[i] === '\\') i++;
    else if (p[i] === '{') depth++;
    else if (p[i] === '}' && --depth === 0) return true;
  }
  return false;
}

function globSource(p: string): string {
  const literalBraces = [...p].some((c, i) => c === '{' && !braceClosed(p, i));
  let out = '';
  let depth = 0;
  for (let i = 0; i < p.length; i++) {
    const c = p[i];
    if (c === '\\' && i + 1 < p.length) {
      out += escapeRegExp(p[++i]);
    } else if (c === '*' && p[i + 1] === '*' && p[i + 2] === '/') {
      out += '(?:.*/)?';
      i += 2;
    } else if (c === '*' && p[i + 1] === '*') {
      out += '.*';
      i += 1;
    } else if (c === '*') {
      out += '[^/]*';
    } else if (c === '?') {
      out += '[^/]';
    } else if (c === '[' && p.indexOf(']', i + 2) > 0) {
      const close = p.indexOf(']', i + 2);
      let body = p.slice(i + 1, close);
      const negate = body[0] === '!' || body[0] === '^';
      if (negate) body = body.slice(1);
      const cls = body.replace(/[\\\]^]/g, '\\$&');
      out += negate ? `[^/${cls}]` : `(?![/])[${cls}]`;
      i = close;
    } else if (c === '{' && !literalBraces) {
      out += '(?:';
      depth++;
    } else if (c === ',' && depth > 0) {
      out += '|';
    } else if (c === '}' && depth > 0) {
      out += ')';
      depth--;
    } else {
      out += escapeRegExp(c);
    }
  }
  return out;
}

const matchers = new Map<string, RegExp>();

/** Whether the whole key matches the pattern (matchers are cached per pattern). */
export function globMatches(pattern: string, key: string): boolean {
  let re = matchers.get(pattern);
  if (!re) {
    re = new RegExp(`^${globSource(pattern)}$`, 's');
    matchers.set(pattern, re);
  }
  return re.test(key);
}
