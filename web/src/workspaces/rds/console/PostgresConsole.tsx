// The PostgreSQL console of one open session: the SQL draft in a CodeMirror editor, run at the
// cursor, a selection or the whole text, explain, cancel, the transaction badge and buttons, the
// results (result sets, plans, table pages, object definitions), and the side pane with the
// object tree or the query history.
import { ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { formatMoment } from '../../../lib/format';
import { ChevronDown } from 'lucide-react';
import type { SQLNamespace } from '@codemirror/lang-sql';
import type { EditorView } from '@codemirror/view';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import CodeEditor from '../../../components/code/CodeEditor';
import { ResizablePanel } from '../../../components/ResizablePanel';
import { DataTable, type Column } from '../../../components/table';
import { errorText } from '../../../commands/errorText';
import { usePointerDrag } from '../../../lib/usePointerDrag';
import { Button, ContextMenu, DropdownMenu, MenuItem, Notice, StatusChip, type ContextEntry } from '../../../kit';
import { postgres } from '../commands';
import { m } from './messages';
import { PlanView } from './PlanView';
import { commandShortcut } from '../../../lib/shortcuts';
import {
  appendStatement, asTransactionState, browseSql, completionSchema, clampResultsHeight, readResultsHeight, resultsModeAfterKey,
  DEFAULT_RESULTS_HEIGHT, RESULTS_HEIGHT_KEY, RESULTS_STEP, type ResultsMode, buildTree, copyName, elapsedLine, filterTree, hasSource, historyMeta, historySql,
  nextSort, planOf, RELATION_KINDS, resultSets, TRANSACTION_BADGES, BROWSE_PAGE,
  type BrowseState, type Cell, type ConsoleSession, type DbObject, type HistoryEntry, type Introspection,
  type QueryAnswer, type ResultSet, type TransactionState, type TreeNode,
} from './model';
import './console.css';

const SAVE_DELAY_MS = 800;
const TOOL_KEY = 'calderix.rds.consoleToolWindow';
// Wide enough for a column of a table with a long name, four levels down the object tree.
const SIDE_WIDTH = 360;

type Tool = 'schema' | 'history' | 'none';
function readTool(): Tool {
  const v = globalThis.localStorage?.getItem(TOOL_KEY);
  return v === 'history' || v === 'none' ? v : 'schema';
}

interface Definition { object: DbObject; text: string | null; error: string | null }

export interface PostgresConsoleProps {
  session: ConsoleSession;
  /** From the workspace's health checks; "lost" offers the reconnect. */
  health?: 'ok' | 'lost';
  /** A statement the workspace adds to the text, once per nonce. */
  insert?: { sql: string; nonce: number } | null;
  switchError?: string | null;
  onSwitchDatabase?: (database: string) => void;
  onReconnect?: () => void;
  onDisconnect?: () => void;
  /** The workspace's name for the star's action. */
  onAddFavourite?: (sql: string) => void;
  /** Asks the workspace to check the session's health (after a failed run). */
  onHealthCheck?: () => void;
  /** The star: the selection, or the statement under the cursor, for the workspace's favourites. */
  onFavourite?: (sql: string) => void;
  /** The workspace's metrics side panel, offered as a tool window of the console. */
  metricsPanel?: { shown: boolean; onToggle: () => void };
  /** The delay before a changed draft is saved; tests shorten it. */
  saveDelayMs?: number;
}

export function PostgresConsole(props: PostgresConsoleProps) {
  const { session, onHealthCheck, saveDelayMs = SAVE_DELAY_MS, health = 'ok', insert = null, switchError = null } = props;
  const onFavourite = props.onFavourite ?? props.onAddFavourite;
  const { sessionId, targetKey, database } = session;
  const [text, setText] = useState('');
  const [loaded, setLoaded] = useState(false);
  const [busy, setBusy] = useState(false);
  // The database asked for while the workspace switches to it: it ends with the new session or an error.
  const [switchingTo, setSwitchingTo] = useState<string | null>(null);
  useEffect(() => setSwitchingTo(null), [database, switchError]);
  const [answer, setAnswer] = useState<QueryAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [tx, setTx] = useState<TransactionState>('idle');
  const [browse, setBrowse] = useState<BrowseState | null>(null);
  const [whereText, setWhereText] = useState('');
  const [definition, setDefinition] = useState<Definition | null>(null);
  const [tool, setTool] = useState<Tool>(readTool);
  const [introspection, setIntrospection] = useState<Introspection | null>(null);
  const [introspecting, setIntrospecting] = useState(false);
  const [introError, setIntroError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [history, setHistory] = useState<HistoryEntry[]>([]);
  const [resultsMode, setResultsMode] = useState<ResultsMode>('normal');
  const [resultsHeight, setResultsHeight] = useState(() => readResultsHeight(globalThis.localStorage?.getItem(RESULTS_HEIGHT_KEY) ?? null));
  const mainRef = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const dirty = useRef(false);
  const latestText = useRef('');
  latestText.current = text;
  const definitionFor = useRef<DbObject | null>(null);

  // The draft: read when the target changes, saved after edits and when leaving.
  useEffect(() => {
    let live = true;
    setLoaded(false);
    dirty.current = false;
    postgres.getDraft(targetKey).then(
      (draft) => live && (setText(typeof draft === 'string' ? draft : ''), setLoaded(true)),
      () => live && setLoaded(true),
    );
    return () => {
      live = false;
      if (dirty.current) void postgres.saveDraft(targetKey, latestText.current).catch(() => {});
      dirty.current = false;
    };
  }, [targetKey]);

  useEffect(() => {
    if (!dirty.current) return;
    const timer = setTimeout(() => {
      dirty.current = false;
      postgres.saveDraft(targetKey, text).catch((e) => setError(m.draftNotSaved(errorText(e, 'error'))));
    }, saveDelayMs);
    return () => clearTimeout(timer);
  }, [text, targetKey, saveDelayMs]);

  const edit = useCallback((value: string) => {
    if (value === latestText.current) return;
    dirty.current = true;
    setText(value);
  }, []);

  // An insert request is applied once per nonce, after the draft is in.
  const appliedNonce = useRef<number | null>(null);
  useEffect(() => {
    if (!insert || !loaded || appliedNonce.current === insert.nonce) return;
    appliedNonce.current = insert.nonce;
    const sql = insert.sql.trim();
    if (sql === '') return;
    dirty.current = true;
    setText((current) => appendStatement(current, sql));
    setInfo(m.inserted);
  }, [insert, loaded]);

  const [databases, setDatabases] = useState<string[]>([database]);
  useEffect(() => {
    let live = true;
    postgres.catalog(sessionId, 'databases', null, null).then(
      (entries) => {
        if (!live) return;
        const names = entries.map((e) => e.name);
        setDatabases(names.includes(database) ? names : [database, ...names]);
      },
      () => live && setDatabases([database]),
    );
    return () => {
      live = false;
    };
  }, [sessionId, database]);

  const loadHistory = useCallback(() => {
    postgres.history(targetKey).then((h) => setHistory(Array.isArray(h) ? (h as HistoryEntry[]) : []), () => {});
  }, [targetKey]);
  useEffect(loadHistory, [loadHistory]);

  const introspect = useCallback(async () => {
    setIntrospecting(true);
    setIntroError(null);
    try {
      setIntrospection((await postgres.introspect(sessionId)) as Introspection);
    } catch (e) {
      setIntroError(errorText(e, 'Introspection failed'));
    } finally {
      setIntrospecting(false);
    }
  }, [sessionId]);

  // A new session or database starts clean and shows the saved objects, or reads them.
  useEffect(() => {
    setAnswer(null);
    setBrowse(null);
    setDefinition(null);
    setError(null);
    setIntroError(null);
    setTx('idle');
    let live = true;
    postgres.savedIntrospection(targetKey, database).then(
      (saved) => {
        if (!live) return;
        if (saved && typeof saved === 'object') setIntrospection(saved as Introspection);
        else void introspect();
      },
      () => live && void introspect(),
    );
    return () => {
      live = false;
    };
  }, [sessionId, targetKey, database, introspect]);

  const refreshTx = useCallback(async () => {
    try {
      setTx(asTransactionState(await postgres.transactionState(sessionId)));
    } catch {
      setTx('unknown');
    }
  }, [sessionId]);

  const execute = useCallback(
    async (sql: string, cursorOffset: number | null, explain: 'plan' | 'analyze' | null) => {
      if (busy || switchingTo !== null) return;
      setBrowse(null);
      setDefinition(null);
      setResultsMode((mode) => (mode === 'hidden' ? 'normal' : mode));
      setBusy(true);
      setError(null);
      setInfo(null);
      setAnswer(null);
      try {
        const got = (await postgres.query(sessionId, sql, cursorOffset as number, true, explain)) as QueryAnswer;
        setAnswer(got);
        setTx(asTransactionState(got.transactionState));
      } catch (e) {
        setError(errorText(e, 'Query failed'));
        await refreshTx();
        onHealthCheck?.();
      } finally {
        setBusy(false);
        loadHistory();
      }
    },
    [busy, switchingTo, sessionId, refreshTx, onHealthCheck, loadHistory],
  );

  // Run: the selection alone, or the whole text with the cursor (CodeMirror offsets are UTF-16 units).
  const run = useCallback(
    (explain: 'plan' | 'analyze' | null = null) => {
      const v = view.current;
      const doc = v ? v.state.doc.toString() : latestText.current;
      const sel = v?.state.selection.main;
      if (sel && !sel.empty) {
        const selected = doc.slice(sel.from, sel.to);
        if (selected.trim() !== '') void execute(selected, null, explain);
        return;
      }
      if (doc.trim() === '') return;
      void execute(doc, sel ? sel.head : doc.length, explain);
    },
    [execute],
  );
  const star = () => {
    const v = view.current;
    if (!v || !onFavourite) return;
    const sel = v.state.selection.main;
    const sql = (sel.empty ? statementUnderCursor(v) : v.state.sliceDoc(sel.from, sel.to)).trim();
    if (sql !== '') onFavourite(sql);
  };
  const runAll = () => {
    if (latestText.current.trim() !== '') void execute(latestText.current, null, null);
  };

  const cancel = async () => {
    try {
      await postgres.cancel(sessionId);
    } catch (e) {
      setError(errorText(e, 'Cancellation failed'));
    }
  };

  const transaction = async (action: 'begin' | 'commit' | 'rollback') => {
    setBusy(true);
    setError(null);
    setInfo(null);
    try {
      const got = (await postgres.transaction(sessionId, action)) as QueryAnswer;
      setTx(asTransactionState(got.transactionState));
      setInfo(action === 'begin' ? m.started : action === 'commit' ? m.committed : m.rolledBack);
    } catch (e) {
      setError(errorText(e, 'Transaction failed'));
      await refreshTx();
    } finally {
      setBusy(false);
    }
  };

  const showBrowse = useCallback(
    async (next: BrowseState) => {
      const built = browseSql(next);
      if ('error' in built) {
        setError(built.error);
        return;
      }
      setBrowse(next);
      setDefinition(null);
      setResultsMode((mode) => (mode === 'hidden' ? 'normal' : mode));
      setBusy(true);
      setError(null);
      setAnswer(null);
      try {
        setAnswer((await postgres.query(sessionId, built.sql, null as unknown as number, false, null)) as QueryAnswer);
      } catch (e) {
        setError(errorText(e, 'Query failed'));
      } finally {
        setBusy(false);
      }
    },
    [sessionId],
  );

  const openDefinition = async (object: DbObject) => {
    definitionFor.current = object;
    setBrowse(null);
    setResultsMode((mode) => (mode === 'hidden' ? 'normal' : mode));
    setDefinition({ object, text: null, error: null });
    try {
      const got = (await postgres.objectSource(sessionId, object)) as string;
      if (definitionFor.current === object) setDefinition({ object, text: got, error: null });
    } catch (e) {
      if (definitionFor.current === object) setDefinition({ object, text: null, error: errorText(e, 'Could not read the definition') });
    }
  };

  const append = (statement: string) => {
    edit(appendStatement(latestText.current, statement.trim()));
  };

  const chooseTool = (next: Tool) => {
    const value = tool === next ? 'none' : next;
    setTool(value);
    globalThis.localStorage?.setItem(TOOL_KEY, value);
    if (value === 'history') loadHistory();
  };

  const sqlSchema = useMemo(() => (introspection ? (completionSchema(introspection.objects) as unknown as SQLNamespace) : undefined), [introspection]);
  const resize = (height: number) => {
    const next = clampResultsHeight(height, mainRef.current?.clientHeight ?? 0);
    setResultsHeight(next);
    globalThis.localStorage?.setItem(RESULTS_HEIGHT_KEY, String(next));
  };
  // Dragging the handle up grows the results, down shrinks them.
  const dragFrom = useRef(resultsHeight);
  const startDrag = usePointerDrag({
    onStart: () => {
      dragFrom.current = resultsHeight;
    },
    onMove: ({ dy }) => resize(dragFrom.current - dy),
  });
  const onKeyDown = (e: React.KeyboardEvent) => {
    const next = resultsModeAfterKey(resultsMode, e);
    if (next === null) return;
    e.preventDefault();
    setResultsMode(next);
  };
  const blank = text.trim() === '';
  const runDisabled = busy || switchingTo !== null || !loaded || blank;
  const badge = TRANSACTION_BADGES[tx];

  return (
    <div className="pg-console" data-testid="postgres-console" onKeyDown={onKeyDown}>
      <div className="pg-console__header">
        <StatusChip tone={session.mode === 'write' ? 'warning' : 'info'}>{session.mode === 'write' ? m.writeChip : m.readChip}</StatusChip>
        <span className="pg-console__user">{session.user}</span>
        {health === 'lost' ? (
          <StatusChip tone="danger" title={m.disconnectedTooltip}>{m.disconnected}</StatusChip>
        ) : (
          <StatusChip tone="success" title={m.connectedTooltip}>{m.connected}</StatusChip>
        )}
        <label className="pg-console__database">
          {m.database}{' '}
          <select
            value={switchingTo ?? database}
            disabled={busy || switchingTo !== null || !props.onSwitchDatabase}
            onChange={(e) => {
              if (e.target.value === database) return;
              setSwitchingTo(e.target.value);
              props.onSwitchDatabase?.(e.target.value);
            }}
          >
            {databases.map((d) => <option key={d} value={d}>{d}</option>)}
          </select>
        </label>
        {props.onDisconnect && <Button onClick={props.onDisconnect}>{m.disconnect}</Button>}
      </div>
      <div className="pg-console__body">
        <div className="pg-console__main" ref={mainRef} data-results={resultsMode}>
          {health === 'lost' && (
            <Notice tone="warning">
              {m.lost(database)} {props.onReconnect && <Button onClick={props.onReconnect}>{m.reconnect}</Button>}
            </Notice>
          )}
          {switchError && <Notice tone="error">{switchError}</Notice>}
          {error && <Notice tone="error">{error}</Notice>}
          {info && <Notice tone="info">{info}</Notice>}
          <div className="pg-console__toolbar" role="toolbar" aria-label="Console">
            <Button variant="primary" title={m.runTooltip(commandShortcut('Enter'))} disabled={runDisabled} onClick={() => run()}>{m.run}</Button>
            <Button disabled={runDisabled} onClick={runAll}>{m.runAll}</Button>
            <DropdownMenu label={m.explain} trigger={<Button disabled={runDisabled}>{m.explain} <ChevronDown size={12} aria-hidden /></Button>}>
              <MenuItem onSelect={() => run('plan')}>{m.explainPlan}</MenuItem>
              <MenuItem onSelect={() => run('analyze')}>{m.explainAnalyze}</MenuItem>
            </DropdownMenu>
            {onFavourite && <Button variant="ghost" title={m.favourite} aria-label={m.favourite} disabled={!loaded || blank} onClick={star}>☆</Button>}
            {busy && <Button variant="danger" onClick={cancel}>{m.cancel}</Button>}
            <span className="pg-console__tx" data-testid="transaction-badge">
              <StatusChip tone={badge.tone} title={badge.tooltip}>{badge.label}</StatusChip>
            </span>
            {tx === 'idle' ? (
              <Button disabled={busy} title={m.beginTooltip} onClick={() => transaction('begin')}>{m.begin}</Button>
            ) : (
              <>
                <Button disabled={busy} onClick={() => transaction('commit')}>{m.commit}</Button>
                <Button disabled={busy} onClick={() => transaction('rollback')}>{m.rollback}</Button>
              </>
            )}
            <span className="pg-console__hint">{m.hint()}</span>
          </div>
          <div className="pg-console__editor">
            <CodeEditor
              key={`${targetKey}:${loaded}`}
              value={text}
              onChange={edit}
              language="sql"
              readOnly={!loaded}
              label={m.sqlEditor}
              onRun={() => run()}
              onViewReady={(v) => (view.current = v)}
              sqlSchema={sqlSchema}
            />
          </div>
          {resultsMode === 'normal' && (
            <div
              className="pg-console__handle"
              role="separator"
              aria-orientation="horizontal"
              aria-label="Resize results"
              aria-valuenow={resultsHeight}
              tabIndex={0}
              onPointerDown={startDrag}
              onDoubleClick={() => resize(DEFAULT_RESULTS_HEIGHT)}
              onKeyDown={(e) => {
                if (e.key === 'ArrowUp') resize(resultsHeight + RESULTS_STEP);
                else if (e.key === 'ArrowDown') resize(resultsHeight - RESULTS_STEP);
              }}
            />
          )}
          <div className="pg-console__results-bar">
            <Button variant="ghost" onClick={() => setResultsMode(resultsMode === 'hidden' ? 'normal' : 'hidden')}>{resultsMode === 'hidden' ? m.showResults : m.hideResults}</Button>
            <Button variant="ghost" onClick={() => setResultsMode(resultsMode === 'maximized' ? 'normal' : 'maximized')}>{resultsMode === 'maximized' ? m.restoreResults : m.maximizeResults}</Button>
          </div>
          {resultsMode !== 'hidden' && (
          <div className="pg-console__results-frame" style={resultsMode === 'normal' ? { height: resultsHeight } : undefined}>
          <ResultsArea
            answer={answer}
            busy={busy}
            browse={browse}
            whereText={whereText}
            setWhereText={setWhereText}
            definition={definition}
            database={database}
            onBrowse={showBrowse}
            onCloseDefinition={() => setDefinition(null)}
            onAppend={append}
          />
          </div>
          )}
        </div>
        {tool !== 'none' && (
          <ResizablePanel label={m.toolWindow} defaultWidth={SIDE_WIDTH} className="pg-console__side-panel">
            <aside className="pg-console__side" aria-label={tool === 'schema' ? m.database : m.queryHistory}>
              <div className="pg-console__side-head">
                <strong>{tool === 'schema' ? m.database : m.queryHistory}</strong>
                <Button variant="ghost" onClick={() => chooseTool('none')}>{m.hide}</Button>
              </div>
              {tool === 'schema' ? (
                <ObjectTree
                  introspection={introspection}
                  introspecting={introspecting}
                  error={introError}
                  database={database}
                  filter={filter}
                  setFilter={setFilter}
                  browsing={browse}
                  onRefresh={introspect}
                  onBrowse={(o) => {
                    setWhereText('');
                    void showBrowse({ schema: o.schema, table: o.name, offset: 0, where: '', sort: null });
                  }}
                  onSource={openDefinition}
                />
              ) : (
                <HistoryList entries={history} onPick={(e) => append(e.sql)} />
              )}
            </aside>
          </ResizablePanel>
        )}
        <nav className="pg-console__rail" aria-label="Tool windows">
          <button type="button" aria-pressed={tool === 'schema'} onClick={() => chooseTool('schema')}>{m.databaseObjects}</button>
          <button type="button" aria-pressed={tool === 'history'} onClick={() => chooseTool('history')}>{m.queryHistory}</button>
          {props.metricsPanel && <button type="button" aria-pressed={props.metricsPanel.shown} onClick={props.metricsPanel.onToggle}>{m.metrics}</button>}
        </nav>
      </div>
    </div>
  );
}

// The statement around the cursor as the editor's SQL grammar delimits it. The editor parses a
// long draft a slice at a time while it is idle, so the tree is first made to reach past the
// cursor, as far as it takes for the statement there to end (at its ";" or the draft's end),
// however long that takes: a budget of time would star nothing on a slow machine.
function statementUnderCursor(v: EditorView): string {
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

// A result set among several gets the height of its rows (toolbar, header and rows), up to 12 rows.
function setHeight(rows: number): number {
  return 36 + 26 * (Math.min(rows, 12) + 1) + 8;
}

function setColumns(set: ResultSet, onSort?: (column: string) => void, sort?: BrowseState['sort']): Column<Cell[]>[] {
  return set.columns.map((c, i) => ({
    id: `${i}:${c.name}`,
    label: c.name,
    dataType: c.dataType,
    value: (row: Cell[]) => row[i],
    sortable: !!onSort,
    sortDirection: sort && sort.column === c.name ? sort.direction : null,
  }));
}

function ResultsArea(props: {
  answer: QueryAnswer | null;
  busy: boolean;
  browse: BrowseState | null;
  whereText: string;
  setWhereText: (v: string) => void;
  definition: Definition | null;
  database: string;
  onBrowse: (b: BrowseState) => void;
  onCloseDefinition: () => void;
  onAppend: (sql: string) => void;
}) {
  const { answer, busy, browse, definition } = props;
  if (definition) {
    const o = definition.object;
    const title = o.kind === 'schema' || o.kind === 'cron job' ? o.name : `${o.schema}.${o.name}`;
    return (
      <section className="pg-console__results" aria-label="Definition">
        <div className="pg-console__results-head">
          <strong>{o.kind}</strong> <span>{title}</span>
          {definition.text !== null && (
            <>
              <Button onClick={() => void navigator.clipboard?.writeText(definition.text ?? '')}>{m.copy}</Button>
              <Button onClick={() => props.onAppend(definition.text ?? '')}>{m.addToConsole}</Button>
            </>
          )}
          <Button variant="ghost" onClick={props.onCloseDefinition}>{m.close}</Button>
        </div>
        {definition.error ? <Notice tone="error">{definition.error}</Notice> : definition.text === null ? <p>{m.readingDefinition}</p> : <pre className="pg-console__source" data-testid="definition">{definition.text}</pre>}
      </section>
    );
  }
  const plan = answer ? planOf(answer, browse !== null) : null;
  const heading = browse ? `${browse.schema}.${browse.table}` : plan ? m.plan : m.results;
  let body;
  if (busy && !answer) body = <p className="pg-console__note">{browse ? m.loadingRows : m.running}</p>;
  else if (!answer) body = <p className="pg-console__note">{m.beforeRun()}</p>;
  else if (plan) body = <PlanView key={answer.elapsedMs + JSON.stringify(answer.rows[0])} plan={plan} />;
  else if (browse) {
    const set = resultSets(answer)[0];
    const shown = set.rows.slice(0, BROWSE_PAGE);
    const onSort = (column: string) => props.onBrowse({ ...browse, offset: 0, sort: nextSort(browse.sort, column) });
    body = (
      <>
        <form
          className="pg-console__browse"
          onSubmit={(e) => {
            e.preventDefault();
            props.onBrowse({ ...browse, offset: 0, where: props.whereText });
          }}
        >
          <label>
            {m.where} <input value={props.whereText} placeholder={m.wherePlaceholder} onChange={(e) => props.setWhereText(e.target.value)} />
          </label>
          <Button disabled={browse.offset === 0 || busy} onClick={() => props.onBrowse({ ...browse, offset: Math.max(0, browse.offset - BROWSE_PAGE) })}>{m.previousPage}</Button>
          <Button disabled={set.rows.length <= BROWSE_PAGE || busy} onClick={() => props.onBrowse({ ...browse, offset: browse.offset + BROWSE_PAGE })}>{m.nextPage}</Button>
          <span data-testid="rows-range">{m.rowsRange(browse.offset + 1, browse.offset + shown.length)}</span>
        </form>
        <div className="pg-console__table pg-console__table--fill">
          <DataTable
            rows={shown}
            columns={setColumns(set, onSort, browse.sort)}
            label={`${browse.schema}.${browse.table} rows`}
            exportName={`${browse.schema}.${browse.table}`}
            onSort={(id) => onSort(id.slice(id.indexOf(':') + 1))}
            resetKey={browse}
          />
        </div>
      </>
    );
  } else {
    const sets = resultSets(answer);
    body = (
      <>
        <p className="pg-console__note" data-testid="elapsed">{elapsedLine(answer)}</p>
        {sets.map((set, i) => (
          <div key={i} className="pg-console__set">
            {sets.length > 1 && <h4>{m.resultN(i + 1)}</h4>}
            {set.columns.length === 0 ? (
              <p>{m.affected(set.affectedRows)}</p>
            ) : (
              <div className="pg-console__table" style={sets.length > 1 ? { height: setHeight(set.rows.length) } : { flex: 1, minHeight: 160 }}>
                <DataTable rows={set.rows} columns={setColumns(set)} label={`SQL result ${i + 1}`} exportName={`${props.database}-result`} resetKey={answer} />
              </div>
            )}
          </div>
        ))}
      </>
    );
  }
  return (
    <section className="pg-console__results" aria-label={heading}>
      <div className="pg-console__results-head"><strong>{heading}</strong></div>
      {body}
    </section>
  );
}

/** The entries of an object's menu in the tree. */
function nodeMenu(o: DbObject, actions: { onBrowse: (o: DbObject) => void; onSource: (o: DbObject) => void }): ContextEntry[] {
  const entries: ContextEntry[] = [];
  if (hasSource(o.kind)) entries.push({ label: m.viewSource, onSelect: () => actions.onSource(o) });
  if (RELATION_KINDS.has(o.kind) && o.parent === null) entries.push({ label: m.viewRows, onSelect: () => actions.onBrowse(o) });
  entries.push({ label: m.copyName, onSelect: () => void navigator.clipboard?.writeText(copyName(o)) });
  return entries;
}

/** Opens the context menu of a focused row from the keyboard, placed at the start of the row. */
function openMenuAt(el: HTMLElement) {
  const r = el.getBoundingClientRect();
  el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 16, clientY: r.bottom }));
}

function ObjectTree(props: {
  introspection: Introspection | null;
  introspecting: boolean;
  error: string | null;
  database: string;
  filter: string;
  setFilter: (v: string) => void;
  browsing: BrowseState | null;
  onRefresh: () => void;
  onBrowse: (o: DbObject) => void;
  onSource: (o: DbObject) => void;
}) {
  const { introspection } = props;
  const roots = useMemo(() => buildTree(introspection?.objects ?? []), [introspection]);
  const shown = useMemo(() => filterTree(roots, props.filter), [roots, props.filter]);
  const [open, setOpen] = useState<Set<string>>(new Set());
  useEffect(() => setOpen(new Set(roots.length === 1 ? [roots[0].id] : [])), [roots]);
  const toggle = (id: string) => setOpen((s) => { const n = new Set(s); if (n.has(id)) n.delete(id); else n.add(id); return n; });

  const render = (node: TreeNode, depth: number) => {
    const o = node.object;
    const expanded = node.expanded || open.has(node.id);
    const relation = o !== null && RELATION_KINDS.has(o.kind) && o.parent === null;
    const browsing = relation && props.browsing?.schema === o!.schema && props.browsing?.table === o!.name;
    const click = () => {
      if (relation) props.onBrowse(o!);
      else if (node.children.length > 0) toggle(node.id);
      else if (o && hasSource(o.kind)) props.onSource(o);
    };
    const row = (
      <div
        className="pg-tree__row"
        style={{ paddingLeft: depth * 12 }}
        tabIndex={0}
        onKeyDown={(e) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === 'Enter') {
            e.preventDefault();
            click();
          } else if (o && !node.group && (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey))) {
            // The menu key opens the node's menu at the row, the same menu a right click opens.
            e.preventDefault();
            openMenuAt(e.currentTarget);
          }
        }}
      >
        {node.children.length > 0 ? (
          <button type="button" className="pg-tree__twisty" aria-label={expanded ? 'Collapse' : 'Expand'} onClick={() => toggle(node.id)}>{expanded ? '▾' : '▸'}</button>
        ) : (
          <span className="pg-tree__twisty" aria-hidden="true" />
        )}
        {/* One line for the name and its detail: the detail is cut before the name, and a cut name ends in an ellipsis. */}
        <span className="pg-tree__label">
          <span className={node.group ? 'pg-tree__group' : 'pg-tree__name'} title={node.group ? undefined : node.label} onClick={click} onDoubleClick={() => relation && props.onBrowse(o!)}>{node.label}</span>
          {node.detail && <span className="pg-tree__detail">{node.detail}</span>}
        </span>
      </div>
    );
    return (
      <li key={node.id} role="treeitem" aria-expanded={node.children.length ? expanded : undefined} aria-selected={browsing || undefined}>
        {o && !node.group ? <ContextMenu entries={nodeMenu(o, props)} label={node.label}>{row}</ContextMenu> : row}
        {expanded && node.children.length > 0 && <ul role="group">{node.children.map((c) => render(c, depth + 1))}</ul>}
      </li>
    );
  };

  return (
    <div className="pg-tree">
      <div className="pg-tree__head">
        <input aria-label={m.filterObjects} placeholder={m.filterObjects} value={props.filter} onChange={(e) => props.setFilter(e.target.value)} />
        <Button disabled={props.introspecting} onClick={props.onRefresh}>{m.refresh}</Button>
      </div>
      {props.introspecting && <p className="pg-console__note">{m.introspecting(props.database)}</p>}
      {props.error && <Notice tone="error">{props.error}</Notice>}
      {introspection && (
        <p className="pg-console__note">{m.objectsLine(introspection.objects.length, formatMoment(introspection.introspectedAt, 'numericDateTime'), introspection.truncated)}</p>
      )}
      {introspection && shown.length === 0 ? (
        <p className="pg-console__note">{props.filter.trim() ? m.noMatch : m.noSchemas}</p>
      ) : (
        <ul role="tree" aria-label={m.databaseObjects}>{shown.map((r) => render(r, 0))}</ul>
      )}
    </div>
  );
}

function HistoryList({ entries, onPick }: { entries: HistoryEntry[]; onPick: (e: HistoryEntry) => void }) {
  if (entries.length === 0) return <p className="pg-console__note">{m.historyEmpty}</p>;
  return (
    <ul className="pg-history" aria-label={m.queryHistory}>
      {entries.map((e) => (
        <li key={e.id}>
          <button type="button" onClick={() => onPick(e)}>
            <code>{historySql(e)}</code>
            <span className="pg-history__meta">
              <StatusChip tone={e.success ? 'success' : 'danger'}>{e.success ? m.ok : m.failed}</StatusChip> {historyMeta(e)} · {formatMoment(e.executedAt, 'numericDateTime')}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
