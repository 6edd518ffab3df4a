// The PostgreSQL console's pure pieces: transaction badges, adding statements to the text, the
// table-browse statement, answers as result sets, query plans, the object tree and its filter,
// and the history lines. Editor positions are CodeMirror offsets, which count UTF-16 code units,
// the unit the back end reads `cursorOffset` in.
import type { Tone } from '../../../kit';
import { plural } from '../../../lib/format';
import { quoteIdent } from '../../../lib/sqlNames';

export type TransactionState = 'idle' | 'inTransaction' | 'failed' | 'unknown';

export interface ConsoleSession {
  sessionId: string;
  targetKey: string;
  mode: string;  // "read" or "write"
  user: string;
  database: string;
}

export interface QueryColumn { name: string; dataType: string }
export type Cell = string | null;
export interface ResultSet { columns: QueryColumn[]; rows: Cell[][]; affectedRows: number }
export interface QueryAnswer extends ResultSet {
  results: ResultSet[];
  elapsedMs: number;
  truncated: boolean;
  transactionState: TransactionState;
}

export interface DbObject { schema: string; kind: string; name: string; parent: string | null; detail: string | null }
export interface Introspection { objects: DbObject[]; truncated: boolean; introspectedAt: string }

export interface HistoryEntry {
  id: number;
  sql: string;
  database: string;
  durationMs: number;
  rowCount: number | null;
  success: boolean;
  executedAt: string;
}

export const TRANSACTION_BADGES: Record<TransactionState, { label: string; tone: Tone; tooltip: string }> = {
  inTransaction: { label: 'Transaction open', tone: 'warning', tooltip: 'Statements run inside an open transaction until you commit or roll back' },
  failed: { label: 'Transaction failed', tone: 'danger', tooltip: 'A statement failed inside the transaction; the server ignores everything until you roll back' },
  unknown: { label: 'Transaction unknown', tone: 'danger', tooltip: 'Could not read the transaction state from the server; roll back if a transaction was open' },
  idle: { label: 'Auto-commit', tone: 'muted', tooltip: 'Each statement commits on its own. Begin to group statements.' },
};

export function asTransactionState(value: unknown): TransactionState {
  return value === 'idle' || value === 'inTransaction' || value === 'failed' ? value : 'unknown';
}

/** The text with the statement after it: trailing white space removed and one blank line between. */
export function appendStatement(text: string, statement: string): string {
  const kept = text.replace(/\s+$/u, '');
  return kept === '' ? statement : `${kept}\n\n${statement}`;
}

/** Quoted only when the name is not a plain lower-case identifier. */
export function quoteIfNeeded(name: string): string {
  return /^[a-z_][a-z0-9_$]*$/.test(name) ? name : quoteIdent(name);
}

export interface BrowseState {
  schema: string;
  table: string;
  offset: number;
  where: string;
  sort: { column: string; direction: 'asc' | 'desc' } | null;
}

export const BROWSE_PAGE = 200;

export const FILTER_HAS_SEMICOLON = 'A filter cannot contain “;”. Use the console for multiple statements.';

/** The browse statement, or the sentence that refuses its filter. */
export function browseSql(b: BrowseState): { sql: string } | { error: string } {
  const where = b.where.trim();
  if (where.includes(';')) return { error: FILTER_HAS_SEMICOLON };
  let sql = `SELECT * FROM ${quoteIdent(b.schema)}.${quoteIdent(b.table)}`;
  if (where !== '') sql += ` WHERE ${where}`;
  if (b.sort) sql += ` ORDER BY ${quoteIdent(b.sort.column)} ${b.sort.direction === 'asc' ? 'ASC' : 'DESC'}`;
  return { sql: `${sql} LIMIT ${BROWSE_PAGE + 1} OFFSET ${b.offset}` };
}

/** Clicking a header: ascending, or descending when it was ascending by that column. */
export function nextSort(current: BrowseState['sort'], column: string): BrowseState['sort'] {
  return current && current.column === column && current.direction === 'asc' ? { column, direction: 'desc' } : { column, direction: 'asc' };
}

export function resultSets(answer: QueryAnswer): ResultSet[] {
  if (answer.results && answer.results.length > 0) return answer.results;
  return [{ columns: answer.columns ?? [], rows: answer.rows ?? [], affectedRows: answer.affectedRows ?? 0 }];
}

export function elapsedLine(answer: QueryAnswer): string {
  return `${answer.elapsedMs} ms${answer.truncated ? ' · First 1,000 rows shown' : ''}`;
}

/** The plan of an EXPLAIN (FORMAT JSON) answer, or null when the answer is not a plan. */
export function planOf(answer: QueryAnswer, browsing: boolean): Record<string, unknown> | null {
  if (browsing || (answer.results && answer.results.length > 0)) return null;
  if (answer.columns?.length !== 1 || answer.columns[0].name !== 'QUERY PLAN' || answer.rows?.length !== 1) return null;
  const cell = answer.rows[0][0];
  if (typeof cell !== 'string') return null;
  try {
    const parsed = JSON.parse(cell) as unknown;
    const top = Array.isArray(parsed) ? parsed[0] : parsed;
    if (top && typeof top === 'object' && 'Plan' in (top as object)) return top as Record<string, unknown>;
  } catch {
    return null;
  }
  return null;
}

// A history row keeps the statement as it was sent, often with the blank lines that stood
// before it in the editor; the list shows it without them.
export function historySql(e: Pick<HistoryEntry, 'sql'>): string {
  return e.sql.trim();
}

export function historyMeta(e: HistoryEntry): string {
  return `${e.database} · ${e.durationMs} ms${e.rowCount !== null ? ` · ${plural(e.rowCount, 'row')}` : ''}`;
}

// ---------------------------------------------------------------------------------------------
// The object tree.

export const TOP_GROUPS: readonly [string, string][] = [
  ['table', 'tables'], ['view', 'views'], ['materialized view', 'materialized views'], ['foreign table', 'foreign tables'],
  ['sequence', 'sequences'], ['function', 'functions'], ['procedure', 'procedures'], ['aggregate', 'aggregates'],
  ['type', 'types'], ['extension', 'extensions'], ['cron job', 'cron jobs'],
];
const CHILD_GROUPS: readonly [string, readonly string[]][] = [
  ['columns', ['column']], ['keys', ['primary key', 'foreign key', 'unique', 'check', 'exclusion']],
  ['indexes', ['index']], ['triggers', ['trigger']], ['policies', ['policy']],
];
export const RELATION_KINDS = new Set(['table', 'view', 'materialized view', 'foreign table']);
const SOURCE_KINDS = new Set(['schema', 'table', 'view', 'materialized view', 'foreign table', 'sequence', 'function', 'procedure', 'aggregate', 'type', 'extension', 'cron job', 'primary key', 'foreign key', 'unique', 'check', 'exclusion', 'index', 'trigger', 'policy']);

export function hasSource(kind: string): boolean {
  return SOURCE_KINDS.has(kind);
}

export interface TreeNode {
  id: string;
  label: string;
  detail: string | null;
  group: boolean;
  object: DbObject | null;
  children: TreeNode[];
  expanded?: boolean;
}

/** The tree of the objects, each object placed once: linear in their number. */
export function buildTree(objects: readonly DbObject[]): TreeNode[] {
  const schemas = new Map<string, { schema: DbObject | null; top: Map<string, DbObject[]>; byParent: Map<string, DbObject[]> }>();
  for (const o of objects) {
    let s = schemas.get(o.schema);
    if (!s) schemas.set(o.schema, (s = { schema: null, top: new Map(), byParent: new Map() }));
    if (o.kind === 'schema' && !s.schema) s.schema = o;
    const group = o.parent === null ? s.top : s.byParent;
    const key = o.parent === null ? o.kind : o.parent;
    const list = group.get(key);
    if (list) list.push(o);
    else group.set(key, [o]);
  }
  const roots: TreeNode[] = [];
  for (const [schema, s] of schemas) {
    const schemaObject = s.schema ?? { schema, kind: 'schema', name: schema, parent: null, detail: null };
    const children: TreeNode[] = [];
    for (const [kind, plural] of TOP_GROUPS) {
      const members = s.top.get(kind);
      if (!members) continue;
      children.push({
        id: `${schema}/${kind}`, label: plural, detail: String(members.length), group: true, object: null,
        children: members.map((m) => objectNode(m, s.byParent.get(m.name) ?? [])),
      });
    }
    roots.push({ id: schema, label: schema, detail: null, group: false, object: schemaObject, children });
  }
  return roots;
}

/** An object's node; `owned` are the objects of its schema whose parent bears its name. */
function objectNode(o: DbObject, owned: readonly DbObject[]): TreeNode {
  const id = `${o.schema}/${o.kind}/${o.name}`;
  const children: TreeNode[] = [];
  for (const [label, kinds] of CHILD_GROUPS) {
    const members = owned.filter((m) => kinds.includes(m.kind));
    if (members.length === 0) continue;
    children.push({
      id: `${id}/${label}`, label, detail: String(members.length), group: true, object: null,
      children: members.map((m) => ({ id: `${id}/${m.kind}/${m.name}`, label: m.name, detail: m.detail, group: false, object: m, children: [] })),
    });
  }
  return { id, label: o.name, detail: o.kind === 'column' ? o.detail : null, group: false, object: o, children };
}

/** A shown row of the tree: its node, its depth and the index of its parent's row (-1 at the top). */
export interface TreeRow {
  node: TreeNode;
  depth: number;
  parent: number;
  expanded: boolean;
}

/** The rows the tree shows: each node, and under an expanded one its children, in order. */
export function treeRows(roots: readonly TreeNode[], open: ReadonlySet<string>): TreeRow[] {
  const rows: TreeRow[] = [];
  const add = (node: TreeNode, depth: number, parent: number) => {
    const expanded = node.children.length > 0 && (!!node.expanded || open.has(node.id));
    const at = rows.length;
    rows.push({ node, depth, parent, expanded });
    if (expanded) for (const c of node.children) add(c, depth + 1, at);
  };
  for (const r of roots) add(r, 0, -1);
  return rows;
}

/** The name "Copy name" gives. */
export function copyName(o: DbObject): string {
  if (o.kind === 'schema' || o.kind === 'cron job') return o.name;
  if (o.kind === 'column') return quoteIfNeeded(o.name);
  const routine = o.kind === 'function' || o.kind === 'procedure' || o.kind === 'aggregate';
  return `${quoteIfNeeded(o.schema)}.${routine ? o.name : quoteIfNeeded(o.name)}`;
}

const KIND_ORDER: Record<string, number> = {
  table: 0, view: 1, 'materialized view': 2, 'foreign table': 3, function: 4, procedure: 5, aggregate: 6, sequence: 7,
  type: 8, 'cron job': 9, extension: 10, schema: 11, column: 20, 'primary key': 21, unique: 22, 'foreign key': 23,
  check: 24, exclusion: 25, index: 26, trigger: 27, policy: 28,
};

/** 0 equal, 1 prefix, 2 a word starts with it, 3 contains it, 4 (fuzzy) its letters in order; null no match. */
export function matchGrade(name: string, filter: string, fuzzy: boolean): number | null {
  const n = name.split('(')[0].toLowerCase();
  if (n === filter) return 0;
  if (n.startsWith(filter)) return 1;
  if (n.split(/[_.\-\s]+/u).some((w) => w.startsWith(filter))) return 2;
  if (n.includes(filter)) return 3;
  if (!fuzzy) return null;
  const letters = filter.replace(/[_.\-\s]/gu, '');
  let at = 0;
  for (const ch of n) if (at < letters.length && ch === letters[at]) at += 1;
  return letters.length > 0 && at === letters.length ? 4 : null;
}

type Score = [number, number, number];
const better = (a: Score, b: Score) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];

function filterNode(node: TreeNode, filter: string, fuzzy: boolean): { node: TreeNode; score: Score } | null {
  let own: Score | null = null;
  if (!node.group && node.object) {
    const grade = matchGrade(node.object.name, filter, fuzzy);
    if (grade !== null) own = [grade, KIND_ORDER[node.object.kind] ?? 30, node.object.name.length];
  }
  if (own) return { node, score: own };
  const kept = node.children.map((c) => filterNode(c, filter, fuzzy)).filter((k): k is { node: TreeNode; score: Score } => k !== null);
  if (kept.length === 0) return null;
  kept.sort((a, b) => better(a.score, b.score));
  const children = kept.map((k) => k.node);
  return { node: { ...node, children, expanded: true, detail: node.group ? String(children.length) : node.detail }, score: kept[0].score };
}

export function filterTree(roots: readonly TreeNode[], raw: string): TreeNode[] {
  const filter = raw.trim().toLowerCase();
  if (filter === '') return [...roots];
  for (const fuzzy of [false, true]) {
    const kept = roots.map((r) => filterNode(r, filter, fuzzy)).filter((k): k is { node: TreeNode; score: Score } => k !== null);
    if (kept.length > 0) return kept.sort((a, b) => better(a.score, b.score)).map((k) => k.node);
  }
  return [];
}

// ---------------------------------------------------------------------------------------------
// Completion for the editor.

interface CompletionEntry { label: string; type: string; detail?: string; apply?: string }
export interface CompletionNamespace { [name: string]: { self: CompletionEntry; children: CompletionNamespace | CompletionEntry[] } }

/**
 * Schemas as namespaces; relations as types with their columns as properties; sequences as
 * variables; routines once per schema and name, inserting "name(". The default schema ("public"
 * when there is one) is also offered without its prefix.
 */
export function completionSchema(objects: readonly DbObject[]): CompletionNamespace {
  const root: CompletionNamespace = {};
  const schemaSet = new Set(objects.map((o) => o.schema));
  const defaultSchema = schemaSet.has('public') ? 'public' : null;
  const inner = (schema: string): CompletionNamespace => {
    if (!root[schema]) root[schema] = { self: { label: schema, type: 'namespace' }, children: {} };
    return root[schema].children as CompletionNamespace;
  };
  // The columns of each relation, gathered in one pass: linear in the objects.
  const columnsOf = new Map<string, CompletionEntry[]>();
  for (const c of objects) {
    if (c.kind !== 'column' || c.parent === null) continue;
    const at = `${c.schema}\u0000${c.parent}`;
    const entry = { label: c.name, type: 'property', ...(c.detail ? { detail: c.detail } : {}) };
    const list = columnsOf.get(at);
    if (list) list.push(entry);
    else columnsOf.set(at, [entry]);
  }
  for (const o of objects) {
    if (o.parent !== null) continue;
    const ns = inner(o.schema);
    if (RELATION_KINDS.has(o.kind)) {
      ns[o.name] = { self: { label: o.name, type: 'type' }, children: [...(columnsOf.get(`${o.schema}\u0000${o.name}`) ?? [])] };
    } else if (o.kind === 'sequence') {
      ns[o.name] = { self: { label: o.name, type: 'variable', detail: 'sequence' }, children: [] };
    } else if (o.kind === 'function' || o.kind === 'procedure' || o.kind === 'aggregate') {
      const name = o.name.split('(')[0];
      if (ns[name]) continue;
      ns[name] = {
        self: { label: name, type: 'function', detail: o.schema === defaultSchema ? o.kind : `${o.kind} · ${o.schema}`, apply: `${name}(` },
        children: [],
      };
    }
  }
  const result: CompletionNamespace = { ...root };
  if (defaultSchema) {
    for (const [name, entry] of Object.entries(root[defaultSchema].children as CompletionNamespace)) {
      if (!(name in result)) result[name] = entry;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The results area.

export const RESULTS_HEIGHT_KEY = 'calderix_rds_results_height';
export const DEFAULT_RESULTS_HEIGHT = 280;
export const RESULTS_STEP = 24;
export type ResultsMode = 'normal' | 'hidden' | 'maximized';

/** Between 96 pixels and the main area's height less 120, never below 96. */
export function clampResultsHeight(height: number, mainHeight: number): number {
  const max = Math.max(96, mainHeight - 120);
  return Math.min(max, Math.max(96, Math.round(height)));
}

export function readResultsHeight(raw: string | null): number {
  const n = raw === null ? NaN : Number(raw);
  return Number.isFinite(n) && n > 0 ? n : DEFAULT_RESULTS_HEIGHT;
}

/** Ctrl/Cmd+J hides or shows; with Shift it maximizes or restores; Alt leaves it alone. */
export function resultsModeAfterKey(mode: ResultsMode, e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): ResultsMode | null {
  if (e.key.toLowerCase() !== 'j' || !(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (e.shiftKey) return mode === 'maximized' ? 'normal' : 'maximized';
  return mode === 'hidden' ? 'normal' : 'hidden';
}
