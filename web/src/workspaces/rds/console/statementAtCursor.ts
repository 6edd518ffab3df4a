import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import type { EditorView } from '@codemirror/view';

// The statement around the cursor as the editor's SQL grammar delimits it. The editor parses a
// long draft a slice at a time while it is idle, so the tree is first made to reach past the
// cursor, as far as it takes for the statement there to end (at its ";" or the draft's end),
// however long that takes: a budget of time would star nothing on a slow machine.
export function statementUnderCursor(v: EditorView): string {
  const { state } = v;
  const head = state.selection.main.head;
  const length = state.doc.length;
  for (let margin = 4096; ; margin *= 4) {
    const upto = Math.min(length, head + margin);
    const tree = ensureSyntaxTree(state, upto, Infinity) ?? syntaxTree(state);
    let found: { from: number; to: number } | null = null;
    tree.topNode.cursor().iterate((node) => {
      if (found) return false;
      if (node.name === 'Statement' && node.from <= head && head <= node.to) {
        found = { from: node.from, to: node.to };
        return false;
      }
      return undefined;
    });
    if (!found) return '';
    const { from, to } = found as { from: number; to: number };
    const text = state.sliceDoc(from, to);
    // A statement cut short where the parse stopped has no ";" yet: parse further.
    if (/;\s*$/u.test(text) || upto === length) return text.replace(/;\s*$/u, '');
  }
}
