import type { EditorView } from '@codemirror/view';
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { postgres } from '../commands';
import { m } from './messages';
import { asTransactionState, browseSql, type BrowseState, type DbObject, type QueryAnswer, type TransactionState } from './model';
import type { Definition } from './ResultsArea';

// What the console runs on its session and what came back: statements (at the cursor, a
// selection, the whole draft, explained), cancel, the transaction and its state, a table's pages
// of rows and an object's definition, with the error or note the last of them left. A new
// session or database starts clean.

export function useQueryRunner(opts: {
  sessionId: string;
  targetKey: string;
  database: string;
  /** Set while the workspace switches database: nothing runs then. */
  switchingTo: string | null;
  onHealthCheck?: () => void;
  /** Called after each run, which the server adds to the history. */
  onRan: () => void;
  /** Brings hidden results back for what is about to be shown. */
  revealResults: () => void;
}) {
  const { sessionId, targetKey, database, switchingTo, onHealthCheck, onRan, revealResults } = opts;
  const [busy, setBusy] = useState(false);
  const [answer, setAnswer] = useState<QueryAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [tx, setTx] = useState<TransactionState>('idle');
  const [browse, setBrowse] = useState<BrowseState | null>(null);
  const [whereText, setWhereText] = useState('');
  const [definition, setDefinition] = useState<Definition | null>(null);
  const definitionFor = useRef<DbObject | null>(null);

  useEffect(() => {
    setAnswer(null);
    setBrowse(null);
    setDefinition(null);
    setError(null);
    setTx('idle');
  }, [sessionId, targetKey, database]);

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
      revealResults();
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
        onRan();
      }
    },
    [busy, switchingTo, sessionId, refreshTx, onHealthCheck, onRan],
  );

  /** Runs the selection alone, or the whole text with the cursor (CodeMirror offsets are UTF-16 units). */
  const runAt = useCallback(
    (v: EditorView | null, text: string, explain: 'plan' | 'analyze' | null = null) => {
      const doc = v ? v.state.doc.toString() : text;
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
  const runAll = (text: string) => {
    if (text.trim() !== '') void execute(text, null, null);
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
      revealResults();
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

  /** Shows a relation's first page of rows, with no condition. */
  const browseObject = (o: DbObject) => {
    setWhereText('');
    void showBrowse({ schema: o.schema, table: o.name, offset: 0, where: '', sort: null });
  };

  const openDefinition = async (object: DbObject) => {
    definitionFor.current = object;
    setBrowse(null);
    revealResults();
    setDefinition({ object, text: null, error: null });
    try {
      const got = (await postgres.objectSource(sessionId, object)) as string;
      if (definitionFor.current === object) setDefinition({ object, text: got, error: null });
    } catch (e) {
      if (definitionFor.current === object) setDefinition({ object, text: null, error: errorText(e, 'Could not read the definition') });
    }
  };

  return {
    busy, answer, error, setError, info, setInfo, tx, browse, whereText, setWhereText, definition, setDefinition,
    runAt, runAll, cancel, transaction, showBrowse, browseObject, openDefinition,
  };
}
