import { useCallback, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import type { LatestRequest } from '../../lib/useLatestRequest';
import { dynamodb } from './commands';
import { m } from './messages';
import type { TablePage } from './dynamodbModel';

// The tables of a scope, read a page at a time, with the filter over the names read so far.

interface Scope {
  profile: string;
  region: string;
  onContextChange: WorkspaceProps['onContextChange'];
  /** Shared with the table reads: a new list makes a describe or read still running stale. */
  requests: LatestRequest;
}

export function useTableList({ profile, region, onContextChange, requests }: Scope) {
  const [tables, setTables] = useState<string[] | null>(null);
  const [nextTable, setNextTable] = useState<string | null>(null);
  const [answeredRegion, setAnsweredRegion] = useState(region);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');

  const loadTables = useCallback(
    async (next: string | null, force: boolean) => {
      if (!profile) return;
      const latest = requests.begin();
      setListLoading(true);
      try {
        const answer = (await dynamodb.listTables(profile, region, next, force)) as TablePage;
        if (!latest()) return;
        setTables((old) => (next ? [...(old ?? []), ...answer.tables] : answer.tables));
        setNextTable(answer.nextTable);
        setAnsweredRegion(answer.region);
        setListError(null);
        if (!next) onContextChange({ resource: m.context, region: answer.region });
        void dynamodb.prefetchTables(profile, answer.region, answer.tables).catch(() => undefined);
      } catch (e) {
        if (latest()) setListError(errorText(e, m.requestFailed));
      } finally {
        if (latest()) setListLoading(false);
      }
    },
    [profile, region, onContextChange],
  );

  /** A new scope: the old scope's names go. */
  const clear = () => {
    setTables(null);
    setNextTable(null);
  };

  const shownTables = useMemo(() => (tables ?? []).filter((t) => t.toLowerCase().includes(filter.trim().toLowerCase())), [tables, filter]);

  return { tables, nextTable, answeredRegion, listLoading, listError, filter, setFilter, shownTables, loadTables, clear };
}

export type TableList = ReturnType<typeof useTableList>;
