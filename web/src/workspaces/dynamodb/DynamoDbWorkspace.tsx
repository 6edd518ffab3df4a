import { RefreshCw, Star } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { FavouriteDialog, FavouritesList } from '../../components/Favourites';
import { cleanLabel } from '../../components/favourites';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import { type WorkspaceProps } from '../../frame/workspaceContext';
import { JsonView } from '../../components/code/CodeView';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, StatusChip, VirtualList } from '../../kit';
import { readSetting, writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { dynamodb } from './commands';
import {
  CONDITION_SYMBOLS,
  FAVOURITES_KEY,
  buildReadRequest,
  chosenIndex,
  conditionsFor,
  defaultForm,
  favouriteSummary,
  itemColumns,
  readFavourites,
  readKeys,
  sameFavourite,
  tableSizeText,
  valueText,
  type Favourite,
  type Item,
  type ItemsPage,
  type Operation,
  type ReadForm,
  type SortCondition,
  type TableDetail,
  type TablePage,
} from './dynamodbModel';
import { m } from './messages';
import './dynamodb.css';

const tableKey = (t: string) => t;

const placeholderOf = (kind: string) => (kind === 'N' ? 'number' : kind === 'B' ? 'base64' : 'value');

export default function DynamoDbWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, profiles, onSwitchScope }: WorkspaceProps) {
  const [tables, setTables] = useState<string[] | null>(null);
  const [nextTable, setNextTable] = useState<string | null>(null);
  const [answeredRegion, setAnsweredRegion] = useState(region);
  const [listLoading, setListLoading] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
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
  const [favourites, setFavourites] = useState<Favourite[]>(() => readFavourites(readSetting(FAVOURITES_KEY)));
  const [dialog, setDialog] = useState(false);
  const [pendingFavourite, setPendingFavourite] = useState<Favourite | null>(null);
  const requests = useLatestRequest();
  const scopeKey = `${profile}|${region}`;
  const handledOpen = useRef<number | null>(null);

  const storeFavourites = (list: Favourite[]) => {
    setFavourites(list);
    writeSetting(FAVOURITES_KEY, JSON.stringify(list));
  };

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

  useEffect(() => {
    setTables(null);
    setNextTable(null);
    setTable(null);
    setDetail(null);
    setPage(null);
    setError(null);
    if (profile) void loadTables(null, false);
    else onContextChange(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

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

  const selectTable = (name: string) => {
    setTable(name);
    setDetail(null);
    setPage(null);
    setKept(null);
    setSelectedItem(null);
    setError(null);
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

  const runFavourite = async (fav: Favourite) => {
    if (profiles && !profiles.includes(fav.profile)) return setError(m.missingProfile(fav.profile));
    if (fav.profile !== profile || fav.region !== answeredRegion || !tables) {
      setPendingFavourite(fav);
      onSwitchScope?.(fav.profile, fav.region);
      return;
    }
    setTable(fav.table);
    onContextChange({ resource: fav.table, region: answeredRegion });
    setForm(fav.form);
    setShowFilter(!!(fav.form.filterExpression || fav.form.projectionExpression || fav.form.namesJson || fav.form.valuesJson));
    const d = await describe(fav.table);
    if (d) run(d, fav.form);
  };

  // A favourite waiting for its scope runs once that scope's list is in.
  useEffect(() => {
    if (!pendingFavourite || !tables) return;
    if (pendingFavourite.profile !== profile || pendingFavourite.region !== answeredRegion) return;
    const fav = pendingFavourite;
    setPendingFavourite(null);
    void runFavourite(fav);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tables, answeredRegion, profile, pendingFavourite]);

  // An open request: a table name, or "favourite:{id}".
  useEffect(() => {
    if (!open || handledOpen.current === open.nonce) return;
    if (open.id.startsWith('favourite:')) {
      const fav = favourites.find((f) => `favourite:${f.id}` === open.id);
      if (!fav) return;
      handledOpen.current = open.nonce;
      void runFavourite(fav);
    } else if (tables?.includes(open.id)) {
      handledOpen.current = open.nonce;
      selectTable(open.id);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, tables]);

  const current = table ? favourites.find((f) => sameFavourite(f, profile, answeredRegion, table, form)) : undefined;
  const toggleFavourite = () => {
    if (!table || !detail) return;
    if (current) return storeFavourites(favourites.filter((f) => f !== current));
    const built = buildReadRequest(detail, form);
    if ('error' in built) return setError(built.error);
    setDialog(true);
  };

  const shownTables = useMemo(() => (tables ?? []).filter((t) => t.toLowerCase().includes(filter.trim().toLowerCase())), [tables, filter]);
  const set = (patch: Partial<ReadForm>) => setForm((f) => ({ ...f, ...patch }));

  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !tables) listBody = <div style={{ padding: 10 }}><Notice>{listError}</Notice></div>;
  else if (!tables) listBody = listLoading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (tables.length === 0) listBody = <EmptyState title={m.noTables} />;
  else if (shownTables.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shownTables}
        itemKey={tableKey}
        label={m.paneTitle}
        rowHeight={28}
        itemClassName="ddb__item"
        selected={table}
        onOpen={selectTable}
        itemProps={(t) => ({ 'data-table': t })}
        renderItem={(t) => t}
        footer={
          nextTable && (
            <Button variant="ghost" onClick={() => void loadTables(nextTable, false)}>
              {m.loadMore}
            </Button>
          )
        }
      />
    );

  let main;
  if (!table) {
    main = <EmptyState title={m.exploreTitle} description={m.exploreBody} />;
  } else if (!detail) {
    main = describing ? <LoadingLine label={m.readingSchema} /> : error ? <Notice>{error}</Notice> : null;
  } else {
    const index = chosenIndex(detail, form);
    const keys = readKeys(detail, form);
    const query = form.operation === 'query';
    const get = form.operation === 'get';
    const columns = page ? itemColumns(page.items, [keys.partition, keys.sort]) : [];
    const needle = search.trim().toLowerCase();
    const items = page ? page.items.filter((i) => !needle || Object.entries(i).some(([k, v]) => k.toLowerCase().includes(needle) || valueText(v).toLowerCase().includes(needle))) : [];
    main = (
      <div className="ddb__table">
        <div className="ddb__head">
          <CopyTitle value={detail.name} copies={[{ label: 'ARN', value: detail.arn }]} />
          {detail.status !== 'ACTIVE' && <StatusChip tone="warning">{detail.status}</StatusChip>}
          <span className="ddb__muted" title={m.itemsTooltip}>{m.itemsLine(detail.itemCount, tableSizeText(detail.sizeBytes))}</span>
          <span className="spacer" />
          <IconButton label={m.reloadSchema} icon={<RefreshCw size={14} />} busy={describing} onClick={() => void describe(detail.name, true)} />
          <IconButton label={current ? m.removeFavourite : m.addFavourite} icon={<Star size={14} fill={current ? 'currentColor' : 'none'} />} onClick={toggleFavourite} />
        </div>
        <dl className="ddb__summary">
          <div><dt>{m.partitionKey}</dt><dd>{`${detail.partitionKey.name} (${detail.partitionKey.kind})`}</dd></div>
          <div><dt>{m.sortKey}</dt><dd>{detail.sortKey ? `${detail.sortKey.name} (${detail.sortKey.kind})` : m.none}</dd></div>
          <div><dt>{detail.indexes.length === 1 ? m.index : m.indexes}</dt><dd>{detail.indexes.map((i) => i.name).join(', ') || m.none}</dd></div>
        </dl>
        <form className="ddb__form" onSubmit={(e) => { e.preventDefault(); run(); }}>
          <div className="segmented" role="group" aria-label={m.operation}>
            {(['scan', 'query', 'get'] as Operation[]).map((op) => (
              <button key={op} type="button" className="btn" aria-pressed={form.operation === op} title={m.operations[op][1]} onClick={() => { setPage(null); set(op === 'get' ? { operation: op, indexName: '', consistentRead: false } : { operation: op }); }}>
                {m.operations[op][0]}
              </button>
            ))}
          </div>
          {!get && (
            <label className="ddb__row">
              <span>{m.tableOrIndex}</span>
              <select className="input" aria-label={m.tableOrIndex} value={form.indexName} onChange={(e) => set({ indexName: e.target.value, partitionValue: '', sortValue: '', sortEnd: '', sortCondition: '', consistentRead: false })}>
                <option value="">{`${detail.name} (table)`}</option>
                {detail.indexes.map((i) => <option key={i.name} value={i.name}>{`${i.name} (${i.kind === 'global' ? 'GSI' : 'LSI'})`}</option>)}
              </select>
            </label>
          )}
          {(query || get) && (
            <label className="ddb__row">
              <span>{`PK ${keys.partition.name} ${keys.partition.kind} =`}</span>
              <input className="input" aria-label={`Partition key ${keys.partition.name}`} placeholder={placeholderOf(keys.partition.kind)} value={form.partitionValue} onChange={(e) => set({ partitionValue: e.target.value })} />
            </label>
          )}
          {get && detail.sortKey && (
            <label className="ddb__row">
              <span>{`SK ${detail.sortKey.name} ${detail.sortKey.kind} =`}</span>
              <input className="input" aria-label={`Sort key ${detail.sortKey.name}`} placeholder={placeholderOf(detail.sortKey.kind)} value={form.sortValue} onChange={(e) => set({ sortValue: e.target.value })} />
            </label>
          )}
          {query && keys.sort && (
            <div className="ddb__row">
              <span>{`SK ${keys.sort.name} ${keys.sort.kind}`}</span>
              <select className="input" aria-label="Sort key condition" value={form.sortCondition} onChange={(e) => set({ sortCondition: e.target.value as SortCondition })}>
                {conditionsFor(keys.sort).map((c) => <option key={c} value={c}>{c ? CONDITION_SYMBOLS[c] : m.any}</option>)}
              </select>
              {form.sortCondition ? (
                <input className="input" aria-label={`Sort key ${keys.sort.name}`} placeholder={placeholderOf(keys.sort.kind)} value={form.sortValue} onChange={(e) => set({ sortValue: e.target.value })} />
              ) : (
                <span className="ddb__muted">{m.allSortValues}</span>
              )}
              {form.sortCondition === 'between' && (
                <>
                  <span>{m.and}</span>
                  <input className="input" aria-label="Second sort key value" value={form.sortEnd} onChange={(e) => set({ sortEnd: e.target.value })} />
                </>
              )}
            </div>
          )}
          <Button pressed={showFilter} onClick={() => setShowFilter((s) => !s)}>{m.filterToggle}{(form.filterExpression || form.projectionExpression) ? ' •' : ''}</Button>
          {showFilter && (
            <div className="ddb__filters">
              {!get && <label className="ddb__row"><span>{m.filterExpression}</span><input className="input" aria-label={m.filterExpression} value={form.filterExpression} onChange={(e) => set({ filterExpression: e.target.value })} /></label>}
              <label className="ddb__row"><span>{m.projectionExpression}</span><input className="input" aria-label={m.projectionExpression} value={form.projectionExpression} onChange={(e) => set({ projectionExpression: e.target.value })} /></label>
              <label className="ddb__row"><span>{m.expressionNames}</span><input className="input mono" aria-label={m.expressionNames} value={form.namesJson} onChange={(e) => set({ namesJson: e.target.value })} /></label>
              {!get && <label className="ddb__row"><span>{m.expressionValues}</span><input className="input mono" aria-label={m.expressionValues} value={form.valuesJson} onChange={(e) => set({ valuesJson: e.target.value })} /></label>}
              <span className="ddb__muted">{m.filterNote}</span>
            </div>
          )}
          <div className="ddb__row">
            {!get && (
              <label className="ddb__row">
                <span>{m.pageSize(form.limit)}</span>
                <input className="input" type="number" aria-label="Page size" value={Number.isNaN(form.limit) ? '' : form.limit} onChange={(e) => set({ limit: e.target.value === '' ? NaN : Number(e.target.value) })} />
              </label>
            )}
            {query && <label className="checkbox-row"><input type="checkbox" checked={!form.scanForward} onChange={(e) => set({ scanForward: !e.target.checked })} />{m.newestFirst}</label>}
            {index?.kind !== 'global' && <label className="checkbox-row"><input type="checkbox" checked={form.consistentRead} onChange={(e) => set({ consistentRead: e.target.checked })} />{m.strong}</label>}
          </div>
          <span className="ddb__muted">{form.operation === 'scan' ? m.scanWarning : query ? (index ? m.usesIndex(index.name, index.kind === 'global') : m.usesTable) : m.getNote}</span>
          <div>
            <Button variant="primary" type="submit" disabled={reading}>{reading ? m.reading : m.run[form.operation]}</Button>
          </div>
        </form>
        {error && <Notice>{error}</Notice>}
        {!page ? (
          reading ? <LoadingLine label={m.readingItems} /> : <EmptyState title={m.noItemsLoaded} description={m.noItemsBody(m.run[form.operation], form.indexName || detail.name)} />
        ) : (
          <section className="ddb__results" aria-label="Items">
            <div className="ddb__row">
              <span className="ddb__status">{m.status(pageNumber, page.count, page.scannedCount, page.consumedCapacity)}</span>
              <span className="spacer" />
              <SearchField label={m.search} value={search} onChange={setSearch} />
              <Button disabled={!page.nextKey || reading} onClick={() => { if (kept && page.nextKey) void read({ ...kept, exclusiveStartKey: page.nextKey }, pageNumber + 1); }}>{m.nextPage}</Button>
            </div>
            <span className="ddb__muted">{m.searchHint}</span>
            {items.length === 0 ? (
              <ListHint>{(page.items.length > 0 ? m.noSearchMatch : m.noItems) + (page.nextKey ? m.morePages : '')}</ListHint>
            ) : (
              <div className="ddb__grid">
                <table>
                  <thead><tr>{columns.map((c) => <th key={c}>{c}</th>)}</tr></thead>
                  <tbody>
                    {items.map((item, i) => (
                      <tr key={i} aria-selected={item === selectedItem} onClick={() => setSelectedItem(item)}>
                        {columns.map((c) => <td key={c} title={item[c] ? JSON.stringify(item[c], null, 2) : m.missing}>{valueText(item[c])}</td>)}
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </section>
        )}
        <FavouriteDialog
          open={dialog}
          labelPlaceholder={m.favouritePlaceholder}
          onClose={() => setDialog(false)}
          onSubmit={(label) => {
            if (!favourites.some((f) => sameFavourite(f, profile, answeredRegion, detail.name, form))) {
              storeFavourites([...favourites, { id: crypto.randomUUID(), profile, region: answeredRegion, table: detail.name, form, ...(cleanLabel(label) ? { label: cleanLabel(label) } : {}) }]);
            }
            return true;
          }}
        >
          <div className="mono">{favouriteSummary(detail.name, form)}</div>
          <div className="ddb__muted">{m.favouriteRuns(profile, answeredRegion)}</div>
        </FavouriteDialog>
      </div>
    );
  }

  return (
    <div className="workspace ddb" data-workspace="dynamodb">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="dynamodb-tables"
        left={
          <div className="ddb__list">
            <ResourcePane
              title={m.paneTitle}
              actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadTables(null, true)} disabled={!profile} />}
              search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={tables?.length} more={!!nextTable} />}
            >
              {listBody}
            </ResourcePane>
            <FavouritesList
              rows={favourites.map((f) => ({
                id: f.id,
                identifier: favouriteSummary(f.table, f.form),
                label: f.label,
                kind: m.operations[f.form.operation][0],
                details: [`profile ${f.profile}`, f.region],
                current: !!table && sameFavourite(f, profile, answeredRegion, table, form),
                elsewhere: f.profile !== profile || f.region !== answeredRegion,
              }))}
              emptyText={m.favouriteEmpty}
              onSelect={(id) => { const f = favourites.find((x) => x.id === id); if (f) void runFavourite(f); }}
              onRemove={(id) => storeFavourites(favourites.filter((f) => f.id !== id))}
            />
          </div>
        }
        right={
          selectedItem ? (
            <div className="ddb__item-pane" role="region" aria-label={m.selectedItem}>
              <strong>{m.selectedItem}</strong>
              <SegmentedControl label={m.itemView} value={itemView} onChange={setItemView} options={[{ value: 'attributes', label: m.attributes }, { value: 'json', label: m.typedJson }]} />
              {itemView === 'json' ? (
                <JsonView value={JSON.stringify(selectedItem, null, 2)} label={m.typedJson} maxHeight={1200} />
              ) : (
                <dl>
                  {Object.entries(selectedItem).map(([k, v]) => (
                    <div key={k}><dt>{`${k} · ${Object.keys(v ?? {})[0] ?? ''}`}</dt><dd className="mono">{valueText(v)}</dd></div>
                  ))}
                </dl>
              )}
            </div>
          ) : undefined
        }
      >
        <div className="ddb__main">{main}</div>
      </SplitPane>
    </div>
  );
}
