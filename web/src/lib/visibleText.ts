// Text from outside (object keys, resource names, log events, alarm descriptions, tag values) as
// it is put on screen: every character that would show as nothing, or that would change how the
// characters around it read, is shown as a mark of its own. React already puts such text in the
// page as text, never as markup, so HTML in a log line reads as its tags.
//
// - C0 controls and DEL show as their Unicode control pictures (U+2400..U+2421): a TAB "␉", a BEL
//   "␇", an ESC "␛", so an ANSI colour sequence reads "␛[31m".
// - C1 controls (U+0080..U+009F) show as "⟨U+009B⟩".
// - Bidirectional controls show by their names, "⟨RLO⟩": the embeddings, overrides and isolates
//   (U+202A..U+202E, U+2066..U+2069) and the marks LRM, RLM and ALM. An object "invoice⟨RLO⟩fdp.exe"
//   can no longer pass for "invoiceexe.pdf".

const BIDI: Record<string, string> = {
  '\u061c': 'ALM',
  '\u200e': 'LRM',
  '\u200f': 'RLM',
  '\u202a': 'LRE',
  '\u202b': 'RLE',
  '\u202c': 'PDF',
  '\u202d': 'LRO',
  '\u202e': 'RLO',
  '\u2066': 'LRI',
  '\u2067': 'RLI',
  '\u2068': 'FSI',
  '\u2069': 'PDI',
};

// eslint-disable-next-line no-control-regex
const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
// Lines keep their breaks (LF, and CR before LF) and tabs; a lone CR still shows.
// eslint-disable-next-line no-control-regex
const HIDDEN_IN_LINES = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]|\r(?!\n)/g;

function mark(c: string): string {
  const code = c.charCodeAt(0);
  if (code < 0x20) return String.fromCharCode(0x2400 + code);
  if (code === 0x7f) return '\u2421';
  const bidi = BIDI[c];
  if (bidi) return `⟨${bidi}⟩`;
  return `⟨U+${code.toString(16).toUpperCase().padStart(4, '0')}⟩`;
}

/** The text cut into its plain runs and its marks, for a view that draws marks apart from the text. */
export function visibleParts(text: string, lines = false): { text: string; mark: boolean }[] {
  const parts: { text: string; mark: boolean }[] = [];
  const pattern = new RegExp((lines ? HIDDEN_IN_LINES : HIDDEN).source, 'g');
  let at = 0;
  for (let hit = pattern.exec(text); hit; hit = pattern.exec(text)) {
    if (hit.index > at) parts.push({ text: text.slice(at, hit.index), mark: false });
    parts.push({ text: mark(hit[0]), mark: true });
    at = hit.index + hit[0].length;
  }
  if (at < text.length || parts.length === 0) parts.push({ text: text.slice(at), mark: false });
  return parts;
}

/** A name or a one-line text with its hidden characters made visible. */
export function visibleText(text: string): string {
  return text.replace(HIDDEN, mark);
}

/** A text of many lines (a log event, a description): as `visibleText`, but line breaks and tabs stay. */
export function visibleLines(text: string): string {
  return text.replace(HIDDEN_IN_LINES, mark);
}

/**
 * One segment of a path (a folder or file name of an object key): as `visibleText`, and a
 * segment that is empty or only dots, which a listing would draw like the current or the parent
 * folder, in quotes: the key "../../etc/passwd" lists a folder “..”, never "..".
 */
export function visibleSegment(name: string): string {
  return /^\.*$/.test(name) ? `“${name}”` : visibleText(name);
}
