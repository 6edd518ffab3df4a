import { useCallback, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { sfn } from './commands';
import { FIRST_PAGE, LOAD_TARGET, loadExecutionPages, mergeExecutions, type ExecutionPage, type ExecutionRow } from './executionsModel';
import { m } from './messages';

// The loaded executions of one machine: the first 2,000 (or the end), "Load older" in steps of
// 2,000 more, and the newest page merged in by the auto-refresh. A newer load voids an older one.
// A page token that AWS refuses as expired starts the list again from its first page, with a
// notice that says so.
export function useExecutions(profile: string, region: string, machineArn: string | null) {
  const [rows, setRows] = useState<ExecutionRow[] | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const generation = useRef(0);
  const state = useRef<{ rows: ExecutionRow[]; token: string | null }>({ rows: [], token: null });

  const read = useCallback(
    (limit: number, next: string | null) =>
      sfn.listExecutions(profile, region, machineArn ?? '', 'ALL', limit, next) as Promise<ExecutionPage>,
    [profile, region, machineArn],
  );

  const run = useCallback(
    async (start: { rows: ExecutionRow[]; token: string | null } | null, target: number) => {
      const mine = ++generation.current;
      setLoadingOlder(!!start);
      setError(null);
      setNotice(null);
      try {
        await loadExecutionPages(read, start, target, (loaded, next) => {
          if (mine !== generation.current) return false;
          state.current = { rows: loaded, token: next };
          setRows(loaded);
          setToken(next);
          setLoadingOlder(!!next && loaded.length < target);
          return true;
        });
      } catch (e) {
        if (mine !== generation.current) return;
        const text = errorText(e, state.current.rows.length ? m.olderFailed : m.executionsFailed);
        if (text === m.pageTokenExpired) {
          // AWS no longer takes the token it handed out (after 24 hours): read the list again,
          // its first page only (Load older goes on from there), and say why it was read again.
          state.current = { rows: [], token: null };
          void run(null, FIRST_PAGE).then(() => {
            if (generation.current === mine + 1) setNotice(text);
          });
          return;
        }
        setError(text);
      } finally {
        if (mine === generation.current) setLoadingOlder(false);
      }
    },
    [read],
  );

  const reload = useCallback(() => {
    state.current = { rows: [], token: null };
    setRows(null);
    setToken(null);
    return run(null, LOAD_TARGET);
  }, [run]);

  const loadOlder = useCallback(() => run(state.current, state.current.rows.length + LOAD_TARGET), [run]);

  const clear = useCallback(() => {
    generation.current += 1;
    state.current = { rows: [], token: null };
    setRows(null);
    setToken(null);
    setError(null);
    setNotice(null);
    setLoadingOlder(false);
  }, []);

  // The auto-refresh: only the newest page, merged by ARN; rows older than it stay.
  const refreshNewest = useCallback(async () => {
    const mine = generation.current;
    const page = await read(FIRST_PAGE, null);
    if (mine !== generation.current) return;
    const merged = mergeExecutions(state.current.rows, page.executions);
    state.current = { rows: merged, token: state.current.token };
    setRows(merged);
  }, [read]);

  return { rows, token, loadingOlder, error, notice, reload, loadOlder, refreshNewest, clear };
}

export type Executions = ReturnType<typeof useExecutions>;
