import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import type { LatestRequest } from '../../lib/useLatestRequest';
import { dynamodb } from './commands';
import { buildReadRequest, defaultForm, type Item, type ItemsPage, type ReadForm, type TableDetail } from './dynamodbModel';
import { m } from './messages';

// The chosen table and what is read from it: its schema, the scan, query or get being written,
// the page of items it answered (and the request kept to ask for the next one), and the chosen item.

interface Scope {
  profile: string;
  answeredRegion: string;
  onContextChange: WorkspaceProps['onContextChange'];
  requests: LatestRequest;
}

export function useTableRead({ profile, answeredRegion, onContextChange, requests }: Scope) {
  const [table, setTable] = useState<string | null>(null);
  const [detail, setDetail] = useState<TableDetail | null>(null);
  const [describing, setDescribing] = useState(false);
  const [form, setForm] = useState<ReadForm>(defaultForm);
  const [showFilter, setShowFilter] = useState(false);
  const [page, setPage] = useState<ItemsPage | null>(null);
  const [pageNumber, setPageNumber] = useState(0);
  const [kept, setKept] = useState<Record<string, unknown> | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [selectedItem, setSelectedItem] = useState<Item | null>(null);
  const [itemView, setItemView] = useState<'attributes' | 'json'>('attributes');

  const describe = async (name: string, force = false): Promise<TableDetail | null> => {
    const latest = requests.begin();
    setDescribing(true);
    try {
      const d = (await dynamodb.describeTable(profile, answeredRegion, name, force)) as TableDetail;
      if (!latest()) return null;
      setDetail(d);
      return d;
    } catch (e) {
      if (latest()) setError(errorText(e, m.requestFailed));
      return null;
    } finally {
      if (latest()) setDescribing(false);
    }
  };

  /** Another table: nothing read from the last one stays on screen. */
  const chooseTable = (name: string) => {
    setTable(name);
    setDetail(null);
    setPage(null);
    setKept(null);
    setSelectedItem(null);
    setError(null);
  };

  const selectTable = (name: string) => {
    chooseTable(name);
    setForm((f) => ({ ...defaultForm, operation: f.operation, limit: f.limit, scanForward: f.scanForward }));
    onContextChange({ resource: name, region: answeredRegion });
    void describe(name);
  };

  const read = async (request: Record<string, unknown>, number: number) => {
    const latest = requests.begin();
    setReading(true);
    setError(null);
    try {
      const answer = (await dynamodb.readItems(profile, answeredRegion, request)) as ItemsPage;
      if (!latest()) return;
      setPage(answer);
      setPageNumber(number);
      setSelectedItem(null);
    } catch (e) {
      if (latest()) setError(errorText(e, m.requestFailed));
    } finally {
      if (latest()) setReading(false);
    }
  };

  const run = (d: TableDetail | null = detail, f: ReadForm = form) => {
    if (!d) return;
    const built = buildReadRequest(d, f);
    if ('error' in built) return setError(built.error);
    setKept(built.request);
    void read(built.request, 1);
  };

  /** The next page of the last read, from where it stopped. */
  const readNext = () => {
    if (kept && page?.nextKey) void read({ ...kept, exclusiveStartKey: page.nextKey }, pageNumber + 1);
  };

  /** A new scope: no table is chosen in it yet. */
  const clear = () => {
    setTable(null);
    setDetail(null);
    setPage(null);
    setKept(null);
    setSelectedItem(null);
    setError(null);
  };

  const set = (patch: Partial<ReadForm>) => setForm((f) => ({ ...f, ...patch }));

  return {
    table,
    setTable,
    detail,
    describing,
    form,
    setForm,
    set,
    showFilter,
    setShowFilter,
    page,
    setPage,
    pageNumber,
    reading,
    error,
    setError,
    search,
    setSearch,
    selectedItem,
    setSelectedItem,
    itemView,
    setItemView,
    describe,
    selectTable,
    chooseTable,
    run,
    readNext,
    clear,
  };
}

export type TableRead = ReturnType<typeof useTableRead>;
