import { ensureSyntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';

/**
 * `state` with its whole text parsed. A new state parses for a few milliseconds only, so on a
 * loaded machine a completion source asked at once could find part of the tree, and nothing to
 * answer.
 */
export function parsed(state: EditorState): EditorState {
  ensureSyntaxTree(state, state.doc.length, 10_000);
  return state.update({}).state;
}
