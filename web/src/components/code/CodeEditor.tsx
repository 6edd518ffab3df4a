import { autocompletion, closeCompletion, completionStatus } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from '@codemirror/commands';
import { json } from '@codemirror/lang-json';
import type { SQLNamespace } from '@codemirror/lang-sql';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, keymap, lineNumbers, MatchDecorator, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';
import { useEffect, useId, useRef, useState } from 'react';
import { documentBuckets, findS3References, relativePathsIn, s3Pattern } from '../../lib/s3Links';
import { useS3Links } from '../../kit/S3LinkText';
import { postgresLanguage } from './sqlCompletion';

export interface CodeEditorProps {
  value: string;
  onChange?: (value: string) => void;
  fileName?: string;
  language?: string;
  readOnly?: boolean;
  wrap?: boolean;
  label?: string;
  documentId?: string;
  onOpenS3Uri?: (uri: string) => void;
  sqlSchema?: SQLNamespace;
  onRun?: (statement: string) => void;
  onViewReady?: (view: EditorView) => void;
}

const highlight = HighlightStyle.define([
  { tag: t.propertyName, color: 'var(--syntax-key)' },
  { tag: [t.string, t.special(t.string)], color: 'var(--syntax-string)' },
  { tag: t.number, color: 'var(--syntax-number)' },
  { tag: [t.bool, t.null, t.atom], color: 'var(--syntax-literal)' },
  { tag: [t.keyword, t.operatorKeyword], color: 'var(--syntax-keyword)' },
  { tag: [t.typeName, t.className], color: 'var(--syntax-type)' },
  { tag: [t.punctuation, t.bracket, t.separator], color: 'var(--syntax-punctuation)' },
  { tag: [t.comment, t.lineComment, t.blockComment], color: 'var(--text-tertiary)', fontStyle: 'italic' },
]);

const theme = EditorView.theme({
  '&': { height: '100%', fontSize: '12px', color: 'var(--text-primary)', backgroundColor: 'var(--input-bg)' },
  '.cm-scroller': { fontFamily: 'var(--font-code)' },
  '.cm-gutters': { backgroundColor: 'var(--bg-secondary)', color: 'var(--text-tertiary)', border: 'none' },
  '.cm-content': { caretColor: 'var(--accent-blue)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: 'var(--bg-selected)' },
  '.cm-s3-link': { textDecoration: 'underline', textDecorationColor: 'var(--accent-text)', cursor: 'pointer' },
  '.cm-tooltip': { backgroundColor: 'var(--bg-secondary)', color: 'var(--text-primary)', border: '1px solid var(--border-primary)' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': { fontFamily: 'var(--font-code)', maxHeight: '16em' },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': { backgroundColor: 'var(--bg-selected)', color: 'var(--text-primary)' },
  '.cm-completionDetail': { color: 'var(--text-secondary)' },
  '.cm-completionMatchedText': { textDecoration: 'none', fontWeight: 600 },
  // A letter for each kind of name, in the editor's own font: the library's keyword icon is an
  // emoji, which a desktop without an emoji font draws as an empty box.
  '.cm-completionIcon': { color: 'var(--text-tertiary)', fontFamily: 'var(--font-code)', opacity: 1 },
  '.cm-completionIcon-keyword:after': { content: "'k'" },
  '.cm-completionIcon-namespace:after': { content: "'s'" },
  '.cm-completionIcon-type:after': { content: "'t'" },
  '.cm-completionIcon-property:after': { content: "'c'" },
  '.cm-completionIcon-variable:after': { content: "'v'" },
  '.cm-completionIcon-function:after': { content: "'ƒ'" },
  '.cm-completionIcon-constant:after': { content: "'a'" },
});

export const editorHints = {
  tabMoves: 'Tab moves focus · Ctrl+M: Tab indents',
  tabIndents: 'Tab indents · Esc, then Tab: move on',
};

/**
 * Whether Tab indents or moves the focus on. An editor starts with Tab moving on, so a keyboard
 * user passes through it; typing in it makes Tab indent; Escape hands Tab back to the focus (and is
 * kept from the dialog around it, so the first Escape never closes a dialog and loses the text);
 * Ctrl+M switches between the two.
 */
export type TabMode = 'moves' | 'indents';

export function languageFor(language?: string, fileName?: string): 'json' | 'sql' | null {
  const lang = (language ?? '').toLowerCase();
  const name = (fileName ?? '').toLowerCase();
  if (lang === 'json' || /\.(json|jsonl|ndjson|geojson)$/.test(name)) return 'json';
  if (lang === 'sql' || lang === 'postgresql' || name.endsWith('.sql')) return 'sql';
  return null;
}

function s3Links(open: (uri: string) => void, readOnly: boolean): Extension {
  const link = Decoration.mark({ class: 'cm-s3-link', attributes: { title: 'Open in Calderix' } });
  const matcher = new MatchDecorator({ regexp: s3Pattern(), decoration: () => link });
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = matcher.createDeco(view);
      }
      update(u: ViewUpdate) {
        this.decorations = matcher.updateDeco(u, this.decorations);
      }
    },
    { decorations: (v) => v.decorations },
  );
  const uriAt = (view: EditorView, pos: number): string | null => {
    const line = view.state.doc.lineAt(pos);
    const hit = findS3References(line.text).find((m) => line.from + m.start <= pos && pos <= line.from + m.end);
    return hit?.uri ?? null;
  };
  return [
    plugin,
    EditorView.domEventHandlers({
      click(event, view) {
        if (!view.state.selection.main.empty) return false;
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        const uri = pos === null ? null : uriAt(view, pos);
        if (!uri) return false;
        open(uri);
        return true;
      },
      keydown(event, view) {
        if (!readOnly || event.key !== 'Enter') return false;
        const uri = uriAt(view, view.state.selection.main.head);
        if (!uri) return false;
        open(uri);
        return true;
      },
    }),
  ];
}

// Quoted relative paths: underlined while Command or Control is held, opened with Command/Control+click.
function relativePathLinks(resolve: (path: string, doc: string) => void): Extension {
  const mark = Decoration.mark({ class: 'cm-rel-path', attributes: { title: 'Command/Control+click to open in Calderix' } });
  const decorate = (view: EditorView): DecorationSet => {
    const ranges = [];
    for (const { from, to } of view.visibleRanges) {
      for (let pos = from; pos <= to; ) {
        const line = view.state.doc.lineAt(pos);
        for (const p of relativePathsIn(line.text)) ranges.push(mark.range(line.from + p.start, line.from + p.end));
        pos = line.to + 1;
      }
    }
    return Decoration.set(ranges, true);
  };
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = decorate(view);
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.viewportChanged) this.decorations = decorate(u.view);
      }
    },
    { decorations: (v) => v.decorations },
  );
  const held = (view: EditorView, on: boolean) => view.dom.classList.toggle('cm-ctrl-held', on);
  return [
    plugin,
    EditorView.domEventHandlers({
      mousemove(event, view) {
        held(view, event.ctrlKey || event.metaKey);
        return false;
      },
      mouseleave(_event, view) {
        held(view, false);
        return false;
      },
      keydown(event, view) {
        if (event.key === 'Control' || event.key === 'Meta') held(view, true);
        return false;
      },
      keyup(event, view) {
        if (event.key === 'Control' || event.key === 'Meta') held(view, false);
        return false;
      },
      mousedown(event, view) {
        if (!(event.ctrlKey || event.metaKey)) return false;
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos === null) return false;
        const line = view.state.doc.lineAt(pos);
        const hit = relativePathsIn(line.text).find((p) => line.from + p.start <= pos && pos <= line.from + p.end);
        if (!hit) return false;
        event.preventDefault();
        resolve(hit.path, view.state.doc.toString());
        return true;
      },
    }),
  ];
}

/** The statement around the cursor: the text between the semicolons that enclose it. */
export function statementAt(text: string, offset: number): string {
  const start = text.lastIndexOf(';', Math.max(0, offset - 1)) + 1;
  const endAt = text.indexOf(';', offset);
  return text.slice(start, endAt < 0 ? text.length : endAt).trim();
}

export default function CodeEditor(props: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const [tabMode, setTabModeState] = useState<TabMode>('moves');
  const [focused, setFocused] = useState(false);
  const mode = useRef<TabMode>('moves');
  const hintId = useId();
  const setTabMode = (v: EditorView, next: TabMode) => {
    mode.current = next;
    v.setTabFocusMode(next === 'moves');
    setTabModeState(next);
  };
  const latest = useRef(props);
  latest.current = props;
  const provider = useS3Links();
  const openUri = props.onOpenS3Uri ?? provider?.open;

  useEffect(() => {
    const lang = languageFor(props.language, props.fileName);
    const extensions: Extension[] = [
      lineNumbers(),
      history(),
      EditorState.tabSize.of(2),
      keymap.of([
        ...(props.onRun
          ? [{ key: 'Mod-Enter', run: (v: EditorView) => (latest.current.onRun?.(statementAt(v.state.doc.toString(), v.state.selection.main.head)), true) }]
          : []),
        { key: 'Tab', run: indentMore, shift: indentLess },
        {
          key: 'Ctrl-m',
          run: (v: EditorView) => {
            if (latest.current.readOnly) return false;
            setTabMode(v, mode.current === 'moves' ? 'indents' : 'moves');
            return true;
          },
        },
        ...defaultKeymap.filter((b) => b.key !== 'Ctrl-m'),
        ...historyKeymap,
      ]),
      syntaxHighlighting(highlight),
      theme,
      EditorState.readOnly.of(!!props.readOnly),
      EditorView.editable.of(!props.readOnly),
      // A read-only view is still a Tab stop, so a keyboard can reach and scroll what it holds.
      EditorView.contentAttributes.of(props.readOnly ? { 'aria-label': props.label ?? '', tabindex: '0' } : { 'aria-label': props.label ?? '', 'aria-describedby': hintId }),
      EditorView.updateListener.of((u) => {
        if (!u.docChanged) return;
        latest.current.onChange?.(u.state.doc.toString());
        const typed = u.transactions.some((tr) => tr.isUserEvent('input') || tr.isUserEvent('delete') || tr.isUserEvent('move.drop'));
        if (typed && mode.current === 'moves') setTabMode(u.view, 'indents');
      }),
      EditorView.focusChangeEffect.of((_state, on) => {
        setFocused(on);
        return null;
      }),
    ];
    if (props.wrap !== false) extensions.push(EditorView.lineWrapping);
    if (lang === 'json') extensions.push(json());
    if (lang === 'sql') {
      extensions.push(postgresLanguage(props.sqlSchema));
      // The list of names and keywords as one types (Ctrl+Space asks for it): arrows pick, Enter
      // takes, Escape closes it before it hands Tab back.
      if (!props.readOnly) extensions.push(autocompletion());
    }
    if (openUri) extensions.push(s3Links(openUri, !!props.readOnly));
    if (provider?.resolvePath) {
      const resolve = provider.resolvePath;
      extensions.push(relativePathLinks((path, doc) => void resolve(path, documentBuckets(doc))));
    }
    const v = new EditorView({ parent: host.current!, state: EditorState.create({ doc: props.value, extensions }) });
    view.current = v;
    // A rebuilt editor (new options, say a schema that arrived) keeps what Tab did before.
    setTabMode(v, mode.current);
    props.onViewReady?.(v);
    return () => v.destroy();
    // The editor is rebuilt for a new document (the host keys it by documentId) or new options.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.readOnly, props.wrap, props.language, props.fileName, props.sqlSchema, !!openUri, !!provider?.resolvePath]);

  useEffect(() => {
    const v = view.current;
    if (v && v.state.doc.toString() !== props.value) {
      v.dispatch({ changes: { from: 0, to: v.state.doc.length, insert: props.value } });
    }
  }, [props.value]);

  // Escape in an editor where Tab indents belongs to the editor: it is taken before the dialog
  // around it sees it (dialogs listen on the document while it captures), and hands Tab back.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const v = view.current;
      if (e.key !== 'Escape' || !v || latest.current.readOnly) return;
      if (!(e.target instanceof Node) || !v.dom.contains(e.target)) return;
      // An open completion list is closed by this Escape, and nothing else; the next one hands Tab back.
      const listOpen = completionStatus(v.state) !== null;
      if (!listOpen && mode.current !== 'indents') return;
      e.stopPropagation();
      e.preventDefault();
      if (listOpen) closeCompletion(v);
      else setTabMode(v, 'moves');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  const editable = !props.readOnly;
  return (
    <div className="code-editor" style={{ height: '100%' }} data-tab-mode={editable ? tabMode : undefined}>
      <div ref={host} style={{ height: '100%' }} />
      {editable && (
        <div id={hintId} className="code-editor__hint" hidden={!focused}>
          {tabMode === 'moves' ? editorHints.tabMoves : editorHints.tabIndents}
        </div>
      )}
    </div>
  );
}
