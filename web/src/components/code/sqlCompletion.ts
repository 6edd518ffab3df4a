// The PostgreSQL editor's language: its keywords and, given a namespace of a database's names
// (schemas, relations, columns, routines), those names.
//
// The names are offered as @codemirror/lang-sql's own schema completion offers them for the same
// namespace, and the cursor's context (the dotted names before it, a quoted name, the aliases of
// the statement) is read by the same rules. That completion builds its index when the editor is
// made, and places each name by searching the names already placed at its level: a schema of
// 20,000 tables took seconds, and again whenever the editor was rebuilt. Here each level keeps its
// names in a map, so the index is one pass over the namespace; it is built at the first request
// and kept for as long as the namespace lives.
import type { Completion, CompletionContext, CompletionResult, CompletionSource } from '@codemirror/autocomplete';
import { PostgreSQL, sql, type SQLNamespace } from '@codemirror/lang-sql';
import { syntaxTree } from '@codemirror/language';
import type { EditorState, Extension, Text } from '@codemirror/state';
import type { SyntaxNode } from '@lezer/common';
import { quoteIdent } from '../../lib/sqlNames';

/** PostgreSQL, with the names of `schema` offered before the keywords. */
export function postgresLanguage(schema?: SQLNamespace): Extension {
  const language = sql({ dialect: PostgreSQL });
  return schema ? [PostgreSQL.language.data.of({ autocomplete: schemaCompletion(schema) }), language] : language;
}

// PostgreSQL quotes an identifier with double quotes (a quote inside is doubled). One that is not
// all lower case letters, digits and underscores needs them, and so does a reserved key word: a
// table "Order Items", "User" or "order" taken unquoted would be another name, or no SQL at all.
const PLAIN = /^[a-z_][a-z_\d]*$/;
const RESERVED = new Set(
  ('all analyse analyze and any array as asc asymmetric authorization binary both case cast check collate collation column ' +
    'concurrently constraint create cross current_catalog current_date current_role current_schema current_time ' +
    'current_timestamp current_user default deferrable desc distinct do else end except false fetch for foreign freeze ' +
    'from full grant group having ilike in initially inner intersect into is isnull join lateral leading left like limit ' +
    'localtime localtimestamp natural not notnull null offset on only or order outer overlaps placing primary references ' +
    'returning right select session_user similar some symmetric system_user table tablesample then to trailing true ' +
    'union unique user using variadic verbose when where window with').split(' '),
);

export function needsQuotes(name: string): boolean {
  return !PLAIN.test(name) || RESERVED.has(name);
}

function nameCompletion(label: string, type: string): Completion {
  return needsQuotes(label) ? { label, type, apply: quoteIdent(label) } : { label, type };
}

type SelfTagged = { self: Completion; children: SQLNamespace };
function isSelfTagged(namespace: SQLNamespace): namespace is SelfTagged {
  const self = (namespace as { self?: { label?: unknown } }).self;
  return !!self && typeof self.label === 'string';
}

/** One level of names: its options in order, each label once (a later one takes an earlier one's place), and the levels under it. */
class Level {
  readonly options: Completion[] = [];
  private readonly byLabel = new Map<string, number>();
  children: Map<string, Level> | null = null;

  add(given: Completion): void {
    // A name that must be quoted is written quoted when it is taken.
    const option = given.apply === undefined && needsQuotes(given.label) ? { ...given, apply: quoteIdent(given.label) } : given;
    const at = this.byLabel.get(option.label);
    if (at === undefined) {
      this.byLabel.set(option.label, this.options.length);
      this.options.push(option);
    } else {
      this.options[at] = option;
    }
  }

  /** The level under this one by `name`, made (and the name offered, unless it is already) when new. */
  child(name: string): Level {
    const children = (this.children ??= new Map());
    let found = children.get(name);
    if (found) return found;
    if (name && !this.byLabel.has(name)) this.add(nameCompletion(name, 'type'));
    children.set(name, (found = new Level()));
    return found;
  }

  addNamespace(namespace: SQLNamespace): void {
    if (Array.isArray(namespace)) {
      for (const option of namespace as readonly (Completion | string)[]) this.add(typeof option === 'string' ? nameCompletion(option, 'property') : option);
    } else if (isSelfTagged(namespace)) {
      this.addNamespace(namespace.children);
    } else {
      const members = namespace as Record<string, SQLNamespace>;
      for (const name of Object.keys(members)) {
        let children = members[name];
        let self: Completion | null = null;
        // A dotted name is a path of levels; a dot after a backslash belongs to the name.
        const parts = name.replace(/\\?\./g, (p) => (p === '.' ? '\0' : p)).split('\0');
        if (isSelfTagged(children)) {
          self = children.self;
          children = children.children;
        }
        let scope: Level = this;
        for (let i = 0; i < parts.length; i++) {
          if (self && i === parts.length - 1) scope.add(self);
          scope = scope.child(parts[i].replace(/\\\./g, '.'));
        }
        scope.addNamespace(children);
      }
    }
  }
}

const indexes = new WeakMap<object, Level>();

function indexOf(schema: SQLNamespace): Level {
  let top = indexes.get(schema);
  if (!top) {
    top = new Level();
    top.addNamespace(schema);
    indexes.set(schema, top);
  }
  return top;
}

const Span = /^\w*$/;
const QuotedSpan = /^[`'"\[]?\w*[`'"\]]?$/;

/** The names of `schema` at the cursor: a level's names after the dotted path before it, the top level's with the aliases. */
export function schemaCompletion(schema: SQLNamespace): CompletionSource {
  return (context: CompletionContext): CompletionResult | null => {
    const { parents: path, from, quoted, empty, aliases } = sourceContext(context.state, context.pos);
    if (empty && !context.explicit) return null;
    const top = indexOf(schema);
    const parents = aliases && path.length === 1 ? aliases[path[0]] || path : path;
    let level = top;
    for (const name of parents) {
      const next = level.children?.get(name);
      if (!next) return null;
      level = next;
    }
    let options = level.options;
    if (level === top && aliases) options = options.concat(Object.keys(aliases).map((name) => ({ label: name, type: 'constant' })));
    if (quoted) {
      const open = quoted[0];
      const close = open === '[' ? ']' : open;
      const closedAfter = context.state.sliceDoc(context.pos, context.pos + 1) === close;
      return {
        from,
        to: closedAfter ? context.pos + 1 : undefined,
        options: options.map((c) => ({ ...c, label: c.label[0] === open ? c.label : open + c.label + close, apply: undefined })),
        validFor: QuotedSpan,
      };
    }
    return { from, options, validFor: Span };
  };
}

// ---------------------------------------------------------------------------------------------
// The cursor's context in the syntax tree.

type Aliases = Record<string, string[]>;

function tokenBefore(node: SyntaxNode): SyntaxNode {
  const cursor = node.cursor().moveTo(node.from, -1);
  while (/Comment/.test(cursor.name)) cursor.moveTo(cursor.from, -1);
  return cursor.node;
}

function idName(doc: Text, node: SyntaxNode): string {
  const text = doc.sliceString(node.from, node.to);
  const quoted = /^([`'"[])(.*)([`'"\]])$/.exec(text);
  return quoted ? quoted[2] : text;
}

function plainId(node: SyntaxNode | null): node is SyntaxNode {
  return !!node && (node.name === 'Identifier' || node.name === 'QuotedIdentifier');
}

function pathFor(doc: Text, id: SyntaxNode): string[] {
  if (id.name !== 'CompositeIdentifier') return [idName(doc, id)];
  const path: string[] = [];
  for (let ch = id.firstChild; ch; ch = ch.nextSibling) if (plainId(ch)) path.push(idName(doc, ch));
  return path;
}

/** The names before a ".", nearest last: "a.b." gives a, b. */
function parentsFor(doc: Text, at: SyntaxNode | null): string[] {
  const path: string[] = [];
  for (let node = at; node && node.name === '.'; ) {
    const name = tokenBefore(node);
    if (!plainId(name)) break;
    path.unshift(idName(doc, name));
    node = tokenBefore(name);
  }
  return path;
}

const END_FROM = new Set('where group having order union intersect except all distinct limit offset fetch for'.split(' '));

/** The aliases the FROM clause of the statement around `at` names, each with the path it stands for. */
function aliasesOf(doc: Text, at: SyntaxNode): Aliases | null {
  let statement: SyntaxNode | null = null;
  for (let parent: SyntaxNode | null = at; !statement; parent = parent.parent) {
    if (!parent) return null;
    if (parent.name === 'Statement') statement = parent;
  }
  let aliases: Aliases | null = null;
  let sawFrom = false;
  let prevId: SyntaxNode | null = null;
  for (let scan = statement.firstChild; scan; scan = scan.nextSibling) {
    const keyword = scan.name === 'Keyword' ? doc.sliceString(scan.from, scan.to).toLowerCase() : null;
    let alias: string | null = null;
    if (!sawFrom) sawFrom = keyword === 'from';
    else if (keyword === 'as' && prevId && plainId(scan.nextSibling)) alias = idName(doc, scan.nextSibling);
    else if (keyword && END_FROM.has(keyword)) break;
    else if (prevId && plainId(scan)) alias = idName(doc, scan);
    if (alias && prevId) (aliases ??= Object.create(null) as Aliases)[alias] = pathFor(doc, prevId);
    prevId = /Identifier$/.test(scan.name) ? scan : null;
  }
  return aliases;
}

interface SourceContext { from: number; quoted: string | null; parents: string[]; empty?: boolean; aliases: Aliases | null }

function sourceContext(state: EditorState, pos: number): SourceContext {
  const node = syntaxTree(state).resolveInner(pos, -1);
  const aliases = aliasesOf(state.doc, node);
  if (node.name === 'Identifier' || node.name === 'QuotedIdentifier' || node.name === 'Keyword') {
    return {
      from: node.from,
      quoted: node.name === 'QuotedIdentifier' ? state.doc.sliceString(node.from, node.from + 1) : null,
      parents: parentsFor(state.doc, tokenBefore(node)),
      aliases,
    };
  }
  if (node.name === '.') return { from: pos, quoted: null, parents: parentsFor(state.doc, node), aliases };
  return { from: pos, quoted: null, parents: [], empty: true, aliases };
}
