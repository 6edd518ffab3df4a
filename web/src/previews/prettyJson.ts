const MAX_DEPTH = 64;

function tokens(text: string): string[] | null {
  const out: string[] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') {
      i++;
    } else if (c === '"') {
      let j = i + 1;
      while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      if (j >= text.length) return null;
      out.push(text.slice(i, j + 1));
      i = j + 1;
    } else if ('{}[],:'.includes(c)) {
      out.push(c);
      i++;
    } else {
      let j = i;
      while (j < text.length && !' \t\n\r{}[],:"'.includes(text[j])) j++;
      out.push(text.slice(i, j));
      i = j;
    }
  }
  return out;
}

/**
 * Re-indents a JSON document with two spaces, keeping every number exactly as written ("1.10"
 * stays "1.10"). Anything that is not a JSON file, does not parse or nests deeper than 64 levels
 * comes back unchanged.
 */
export function prettyJsonText(content: string, fileName?: string, fileType?: string): string {
  const isJson = fileType === 'json' || (fileName ?? '').toLowerCase().endsWith('.json');
  if (!isJson) return content;
  try {
    JSON.parse(content);
  } catch {
    return content;
  }
  const list = tokens(content);
  if (!list) return content;
  let depth = 0;
  let out = '';
  let prev = '';
  const newline = () => `\n${'  '.repeat(depth)}`;
  for (const tok of list) {
    const opening = tok === '{' || tok === '[';
    const closing = tok === '}' || tok === ']';
    const afterOpen = prev === '{' || prev === '[';
    if (closing) {
      depth--;
      if (!afterOpen) out += newline();
      out += tok;
    } else if (tok === ',') {
      out += `,${newline()}`;
    } else if (tok === ':') {
      out += ': ';
    } else {
      if (afterOpen) out += newline();
      out += tok;
      if (opening) {
        depth++;
        if (depth > MAX_DEPTH) return content;
      }
    }
    prev = tok;
  }
  return out;
}
