import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { useStateFor } from '../../../lib/useStateFor';
import { postgres } from '../commands';
import type { HistoryEntry, Introspection } from './model';

// What the console lists about its session: the server's databases (and the one being switched
// to), the target's query history, and the database's objects, saved or read afresh.

export function useDatabases(sessionId: string, database: string, switchError: string | null) {
  const [databases, setDatabases] = useState<string[]>([database]);
  // The database asked for while the workspace switches to it: it ends with the new session or an error.
  const [switchingTo, setSwitchingTo] = useState<string | null>(null);
  useEffect(() => setSwitchingTo(null), [database, switchError]);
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
  return { databases, switchingTo, setSwitchingTo };
}

export function useHistory(targetKey: string) {
  const [history, setHistory] = useState<HistoryEntry[]>([]);
  const loadHistory = useCallback(() => {
    postgres.history(targetKey).then((h) => setHistory(Array.isArray(h) ? (h as HistoryEntry[]) : []), () => {});
  }, [targetKey]);
  useEffect(loadHistory, [loadHistory]);
  return { history, loadHistory };
}

/** A new session or database shows the saved objects, or reads them. */
export function useIntrospection(sessionId: string, targetKey: string, database: string) {
  // The objects are shown only for the database they were read from: after a switch the tree and
  // the completion wait for the new database's, and a late answer about the last one is dropped.
  const [introspection, setIntrospection] = useStateFor<Introspection>(JSON.stringify([targetKey, database]));
  const [introspecting, setIntrospecting] = useState(false);
  const [introError, setIntroError] = useState<string | null>(null);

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
  }, [sessionId, setIntrospection]);

  useEffect(() => {
    setIntroError(null);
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

  return { introspection, introspecting, introError, introspect };
}
