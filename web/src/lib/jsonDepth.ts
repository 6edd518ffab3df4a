// How deep a JSON text nests, found by one pass over its characters (no parse, no recursion), so
// a view of outside data can refuse to lay out or walk a document nested past what it shows.

/** The deepest nesting a view lays out; past it the view shows the raw text with DEEP_NOTE. */
export const VIEW_DEPTH_LIMIT = 128;

export const DEEP_NOTE = `Nested deeper than ${VIEW_DEPTH_LIMIT} levels, so it is shown as raw text.`;

/** The deepest nesting of objects and arrays in the text; brackets inside strings do not count. */
export function jsonDepth(text: string): number {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 92) i += 1; // backslash: skip the escaped character
      else if (c === 34) inString = false;
    } else if (c === 34) inString = true;
    else if (c === 123 || c === 91) {
      depth += 1;
      if (depth > deepest) deepest = depth;
    } else if (c === 125 || c === 93) depth = Math.max(0, depth - 1);
  }
  return deepest;
}

/** True when the text nests deeper than a view lays out. */
export function tooDeep(text: string, limit = VIEW_DEPTH_LIMIT): boolean {
  if (text.length <= limit) return false;
  return jsonDepth(text) > limit;
}

/**
 * The JSON text pretty-printed with two spaces, as a view shows it: raw with the note when it
 * nests too deep, as it came when it is not JSON.
 */
export function viewJson(text: string): { text: string; note: string | null } {
  if (tooDeep(text)) return { text, note: DEEP_NOTE };
  try {
    return { text: JSON.stringify(JSON.parse(text), null, 2), note: null };
  } catch {
    return { text, note: null };
  }
}
