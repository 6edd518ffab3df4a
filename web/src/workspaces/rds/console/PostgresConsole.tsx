// The PostgreSQL console of one open session: the SQL draft in a CodeMirror editor, run at the
// cursor, a selection or the whole text, explain, cancel, the transaction badge and buttons, the
// results (result sets, plans, table pages, object definitions), and the side pane with the
// object tree or the query history. Each concern has its hook (useDraft, useQueryRunner,
// useSessionLists, useConsoleLayout) and each pane its view; this file puts them together.
import type { SQLNamespace } from '@codemirror/lang-sql';
import type { EditorView } from '@codemirror/view';
import { ChevronDown } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import CodeEditor from '../../../components/code/CodeEditor';
import { ResizablePanel } from '../../../components/ResizablePanel';
import { commandShortcut } from '../../../lib/shortcuts';
import { Button, DropdownMenu, MenuItem, Notice, StatusChip } from '../../../kit';
import { HistoryList } from './HistoryList';
import { m } from './messages';
import { completionSchema, DEFAULT_RESULTS_HEIGHT, RESULTS_STEP, TRANSACTION_BADGES, type ConsoleSession } from './model';
import { ObjectTree } from './ObjectTree';
import { ResultsArea } from './ResultsArea';
import { statementUnderCursor } from './statementAtCursor';
import { useResultsLayout, useToolWindow } from './useConsoleLayout';
import { useDraft } from './useDraft';
import { useQueryRunner } from './useQueryRunner';
import { useDatabases, useHistory, useIntrospection } from './useSessionLists';
import './console.css';

const SAVE_DELAY_MS = 800;
// Wide enough for a column of a table with a long name, four levels down the object tree.
const SIDE_WIDTH = 360;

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
  const view = useRef<EditorView | null>(null);
  const { databases, switchingTo, setSwitchingTo } = useDatabases(sessionId, database, switchError);
  const { history, loadHistory } = useHistory(targetKey);
  const { introspection, introspecting, introError, introspect } = useIntrospection(sessionId, targetKey, database);
  const layout = useResultsLayout();
  const { resultsMode, setResultsMode, resultsHeight, resize } = layout;
  const q = useQueryRunner({ sessionId, targetKey, database, switchingTo, onHealthCheck, onRan: loadHistory, revealResults: layout.revealResults });
  const { busy, tx, browse } = q;
  const { text, loaded, edit, append, latestText } = useDraft(targetKey, saveDelayMs, insert, q.setError, q.setInfo);
  const { tool, chooseTool } = useToolWindow(loadHistory);
  const [filter, setFilter] = useState('');

  const run = (explain: 'plan' | 'analyze' | null = null) => q.runAt(view.current, latestText.current, explain);
  const star = () => {
    const v = view.current;
    if (!v || !onFavourite) return;
    const sel = v.state.selection.main;
    const sql = (sel.empty ? statementUnderCursor(v) : v.state.sliceDoc(sel.from, sel.to)).trim();
    if (sql !== '') onFavourite(sql);
  };

  const sqlSchema = useMemo(() => (introspection ? (completionSchema(introspection.objects) as unknown as SQLNamespace) : undefined), [introspection]);
  const blank = text.trim() === '';
  const runDisabled = busy || switchingTo !== null || !loaded || blank;
  const badge = TRANSACTION_BADGES[tx];

  return (
    <div className="pg-console" data-testid="postgres-console" onKeyDown={layout.onKeyDown}>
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
        <div className="pg-console__main" ref={layout.mainRef} data-results={resultsMode}>
          {health === 'lost' && (
            <Notice tone="warning">
              {m.lost(database)} {props.onReconnect && <Button onClick={props.onReconnect}>{m.reconnect}</Button>}
            </Notice>
          )}
          {switchError && <Notice tone="error">{switchError}</Notice>}
          {q.error && <Notice tone="error">{q.error}</Notice>}
          {q.info && <Notice tone="info">{q.info}</Notice>}
          <div className="pg-console__toolbar" role="toolbar" aria-label="Console">
            <Button variant="primary" title={m.runTooltip(commandShortcut('Enter'))} disabled={runDisabled} onClick={() => run()}>{m.run}</Button>
            <Button disabled={runDisabled} onClick={() => q.runAll(latestText.current)}>{m.runAll}</Button>
            <DropdownMenu label={m.explain} trigger={<Button disabled={runDisabled}>{m.explain} <ChevronDown size={12} aria-hidden /></Button>}>
              <MenuItem onSelect={() => run('plan')}>{m.explainPlan}</MenuItem>
              <MenuItem onSelect={() => run('analyze')}>{m.explainAnalyze}</MenuItem>
            </DropdownMenu>
            {onFavourite && <Button variant="ghost" title={m.favourite} aria-label={m.favourite} disabled={!loaded || blank} onClick={star}>☆</Button>}
            {busy && <Button variant="danger" onClick={q.cancel}>{m.cancel}</Button>}
            <span className="pg-console__tx" data-testid="transaction-badge">
              <StatusChip tone={badge.tone} title={badge.tooltip}>{badge.label}</StatusChip>
            </span>
            {tx === 'idle' ? (
              <Button disabled={busy} title={m.beginTooltip} onClick={() => q.transaction('begin')}>{m.begin}</Button>
            ) : (
              <>
                <Button disabled={busy} onClick={() => q.transaction('commit')}>{m.commit}</Button>
                <Button disabled={busy} onClick={() => q.transaction('rollback')}>{m.rollback}</Button>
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
              onPointerDown={layout.startDrag}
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
            answer={q.answer}
            busy={busy}
            browse={browse}
            whereText={q.whereText}
            setWhereText={q.setWhereText}
            definition={q.definition}
            database={database}
            onBrowse={q.showBrowse}
            onCloseDefinition={() => q.setDefinition(null)}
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
                  onBrowse={q.browseObject}
                  onSource={q.openDefinition}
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
