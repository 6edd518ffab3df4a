import { useEffect, useMemo, useRef, useState } from 'react';
import { listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { DataTable, type Column } from '../../components/table';
import { Button, EmptyState, LoadingLine, MenuItem, Notice, StatusChip } from '../../kit';
import { readParquetLimitBytes } from '../../commands/parquetLimit';
import { formatInteger, formatSize } from '../../lib/format';
import { s3, type Where } from './commands';
import {
  FIRST_QUERY,
  OPERATOR_WORDS,
  PAGE_SIZES,
  canExpandJson,
  cellCopied,
  cellShown,
  draftFilter,
  expandedFields,
  filterChip,
  filterable,
  hasExpandedFields,
  initialShownColumns,
  isNumericType,
  needsValue,
  nextSortOf,
  operatorsFor,
  rowsHeader,
  withoutFields,
  type Draft,
  type ParquetColumn,
  type ParquetFilter,
  type ParquetPage,
  type ParquetQuery,
} from './parquetModel';
import { ColumnChooser } from './ParquetColumnChooser';
import { pm } from './parquetMessages';

type Status = 'opening' | 'querying' | 'ready' | 'error';
type Row = Record<string, unknown>;

const sameFilters = (a: readonly ParquetFilter[], b: readonly ParquetFilter[]) => JSON.stringify(a) === JSON.stringify(b);

/** One Parquet object as a paged, filtered and sorted table computed by the back end. */
export function ParquetView({ where, objectKey, size, onOpened, onDownload }: {
  where: Where;
  objectKey: string;
  /** The object's size from the listing: above the preview limit the view asks first. */
  size?: number;
  onOpened: (columns: { name: string; dataType: string }[], compression: string) => void;
  onDownload?: () => void;
}) {
  const limit = readParquetLimitBytes();
  const tooLarge = size !== undefined && size > limit;
  const [status, setStatus] = useState<Status>('opening');
  const [error, setError] = useState<string | null>(null);
  const [columns, setColumns] = useState<ParquetColumn[]>([]);
  const [page, setPage] = useState<ParquetPage | null>(null);
  const [query, setQuery] = useState<ParquetQuery>(FIRST_QUERY);
  const [progress, setProgress] = useState<{ downloaded: number; total: number } | null>(null);
  const [draft, setDraft] = useState<Draft>({ column: '', operator: 'eq', value: '' });
  const [staged, setStaged] = useState<ParquetFilter[]>([]);
  const [validation, setValidation] = useState<string | null>(null);
  const [retry, setRetry] = useState(0);
  const [failedQuery, setFailedQuery] = useState<ParquetQuery | null>(null);
  const session = useRef<string | null>(null);
  const queryNo = useRef(0);
  const onOpenedRef = useRef(onOpened);
  onOpenedRef.current = onOpened;

  const runQuery = async (q: ParquetQuery) => {
    const sessionId = session.current;
    if (!sessionId) return;
    const mine = ++queryNo.current;
    setStatus('querying');
    try {
      const answer = (await s3.queryParquetPreview(sessionId, q)) as ParquetPage;
      if (mine !== queryNo.current || session.current !== sessionId) return;
      setPage(answer);
      setQuery(q);
      setStatus('ready');
      setError(null);
    } catch (e) {
      if (mine !== queryNo.current || session.current !== sessionId) return;
      setFailedQuery(q);
      setError(errorText(e, pm.queryFailed));
      setStatus('error');
    }
  };

  useEffect(() => {
    if (tooLarge) return;
    let live = true;
    let opening = true;
    const requestId = crypto.randomUUID();
    let stopListening: (() => void) | null = null;
    setStatus('opening');
    setError(null);
    setPage(null);
    setQuery(FIRST_QUERY);
    setStaged([]);
    setProgress(null);
    setFailedQuery(null);
    session.current = null;
    listen<{ requestId: string; downloadedBytes: number; totalBytes: number }>('parquet-preview-progress', (e) => {
      if (live && e.payload.requestId === requestId) setProgress({ downloaded: e.payload.downloadedBytes, total: e.payload.totalBytes });
    })
      .then((un) => (live ? (stopListening = un) : un()))
      .catch(() => undefined);
    (async () => {
      try {
        const opened = (await s3.openParquetPreview(where, objectKey, requestId, limit)) as { sessionId: string; columns: ParquetColumn[]; compression: string };
        opening = false;
        if (!live) {
          void s3.closeParquetPreview(opened.sessionId).catch(() => undefined);
          return;
        }
        session.current = opened.sessionId;
        setColumns(opened.columns);
        onOpenedRef.current(opened.columns, opened.compression);
        setDraft({ column: opened.columns.find(filterable)?.name ?? '', operator: 'eq', value: '' });
        await runQuery({ ...FIRST_QUERY, shownColumns: initialShownColumns(opened.columns) });
      } catch (e) {
        opening = false;
        if (!live) return;
        setError(errorText(e, pm.openFailed));
        setStatus('error');
      }
    })();
    return () => {
      live = false;
      stopListening?.();
      // A download still running is abandoned with the viewer: its files go with it.
      if (opening) void s3.cancelParquetPreview(requestId).catch(() => undefined);
      const id = session.current;
      session.current = null;
      if (id) void s3.closeParquetPreview(id).catch(() => undefined);
    };
  }, [where.profile, where.bucket, objectKey, retry, tooLarge, limit]);

  const busy = status === 'opening' || status === 'querying';
  const shownColumns = page?.columns ?? columns;
  // Filters may name any column of the file, shown or not, and the JSON fields of the page.
  const filterColumns = useMemo(() => {
    const names = new Set(columns.map((c) => c.name));
    return [...columns, ...shownColumns.filter((c) => !names.has(c.name))];
  }, [columns, shownColumns]);
  const columnByName = useMemo(() => new Map(filterColumns.map((c) => [c.name, c])), [filterColumns]);
  const draftColumn = columnByName.get(draft.column);

  const addDraft = (): ParquetFilter[] | null => {
    const result = draftFilter(draft, filterColumns);
    if (result && 'error' in result) {
      setValidation(result.error);
      return null;
    }
    setValidation(null);
    return result ? [...staged, result.filter] : staged;
  };

  const expand = async (c: ParquetColumn) => {
    if (!session.current) return;
    try {
      const answer = (await s3.discoverParquetJsonKeys(session.current, c.jsonSource ?? c.name, c.jsonPath ?? [])) as { keys: { key: string; dataType: string }[] };
      if (answer.keys.length === 0) {
        setValidation(pm.noJsonKeys(c.name));
        return;
      }
      await runQuery({ ...query, jsonFields: expandedFields(query, c, answer.keys) });
    } catch (e) {
      setValidation(errorText(e, pm.queryFailed));
    }
  };

  const tableColumns: Column<Row>[] = shownColumns.map((c) => ({
    id: c.name,
    label: c.name,
    dataType: c.dataType,
    value: (r) => r[c.name],
    render: (v) => cellShown(v, c.dataType),
    fullValue: (v) => cellCopied(v),
    sortable: !busy && filterable(c),
    sortDirection: query.sort?.column === c.name ? query.sort.direction : null,
  }));

  const columnMenu = (id: string) => {
    const c = columnByName.get(id);
    if (!c) return null;
    const items = [];
    if (c.jsonPath) items.push(<MenuItem key="remove" onSelect={() => void runQuery(withoutFields(query, c, true))}>{pm.removeColumn}</MenuItem>);
    if (hasExpandedFields(query, c)) items.push(<MenuItem key="collapse" onSelect={() => void runQuery(withoutFields(query, c, false))}>{pm.collapse}</MenuItem>);
    else if (canExpandJson(c)) items.push(<MenuItem key="expand" onSelect={() => void expand(c)}>{pm.expand}</MenuItem>);
    return items;
  };

  let head = null;
  if (status === 'opening') {
    const pct = progress && progress.total > 0 ? Math.floor((progress.downloaded / progress.total) * 100) : null;
    head =
      pct !== null && progress ? (
        <div className="parquet__progress">
          <progress max={100} value={pct} aria-label={pm.downloading(pct)} />
          <span>{pm.progress(pct, formatInteger(progress.downloaded), formatInteger(progress.total))}</span>
        </div>
      ) : (
        <LoadingLine label={progress && progress.downloaded > 0 ? pm.downloadingBytes(formatInteger(progress.downloaded)) : pm.preparing} />
      );
  }

  if (tooLarge) {
    return (
      <div className="parquet">
        <EmptyState
          title={pm.tooLarge(formatSize(size))}
          description={pm.tooLargeBody(formatSize(limit))}
          action={onDownload && <Button onClick={onDownload}>{pm.downloadInstead}</Button>}
        />
      </div>
    );
  }

  const applied = query.filters;
  const unapplied = !sameFilters(staged, applied);
  return (
    <div className="parquet">
      <div className="parquet__head">
        <strong>{page ? rowsHeader(page, (n) => formatInteger(n)) : ''}</strong>
        <span>{busy ? pm.updating : page ? pm.matching(formatInteger(page.totalRows)) : ''}</span>
      </div>
      {head}
      <details className="parquet__filters" open>
        <summary>
          {pm.filters} {applied.length > 0 && <StatusChip>{pm.active(applied.length)}</StatusChip>} {unapplied && <StatusChip tone="warning">{pm.unapplied}</StatusChip>}
        </summary>
        <fieldset disabled={busy} className="parquet__draft">
          <label className="field">
            <span>{pm.column}</span>
            <select className="input" aria-label={pm.column} value={draft.column} onChange={(e) => setDraft({ column: e.target.value, operator: 'eq', value: '' })}>
              {filterColumns.filter(filterable).map((c) => <option key={c.name} value={c.name}>{c.name}</option>)}
            </select>
          </label>
          <label className="field">
            <span>{pm.match}</span>
            <select className="input" aria-label={pm.match} value={draft.operator} onChange={(e) => setDraft({ ...draft, operator: e.target.value as Draft['operator'] })}>
              {operatorsFor(draftColumn?.dataType ?? '').map((op) => <option key={op} value={op}>{OPERATOR_WORDS[op]}</option>)}
            </select>
          </label>
          {needsValue(draft.operator) && (
            <label className="field">
              <span>{pm.value}</span>
              {draftColumn && /^BOOL/i.test(draftColumn.dataType) ? (
                <select className="input" aria-label={pm.value} value={draft.value} onChange={(e) => setDraft({ ...draft, value: e.target.value })}>
                  <option value="">{pm.selectValue}</option>
                  <option value="true">true</option>
                  <option value="false">false</option>
                </select>
              ) : (
                <input
                  className="input"
                  aria-label={pm.value}
                  value={draft.value}
                  type={/TIMESTAMP|DATETIME/i.test(draftColumn?.dataType ?? '') ? 'datetime-local' : /^DATE$/i.test(draftColumn?.dataType ?? '') ? 'date' : 'text'}
                  inputMode={isNumericType(draftColumn?.dataType ?? '') ? 'decimal' : undefined}
                  placeholder={draftColumn?.dataType}
                  onChange={(e) => setDraft({ ...draft, value: e.target.value })}
                />
              )}
            </label>
          )}
          <Button
            disabled={!draft.column || (needsValue(draft.operator) && !draft.value.trim())}
            onClick={() => {
              const next = addDraft();
              if (next) {
                setStaged(next);
                setDraft({ ...draft, operator: 'eq', value: '' });
              }
            }}
          >
            {pm.addFilter}
          </Button>
          <Button
            variant="primary"
            onClick={() => {
              const next = addDraft();
              if (!next) return;
              setStaged(next);
              setDraft({ ...draft, operator: 'eq', value: '' });
              void runQuery({ ...query, page: 1, filters: next });
            }}
          >
            {pm.applyFilters}
          </Button>
        </fieldset>
        {staged.length > 0 && (
          <div className="parquet__chips">
            <span>{unapplied ? pm.staged : pm.activeCaption}</span>
            {staged.map((f, i) => (
              <span key={`${filterChip(f)}-${i}`} className="chip">
                {filterChip(f)}
                <button type="button" aria-label={pm.removeChip(filterChip(f))} disabled={busy} onClick={() => setStaged(staged.filter((_, j) => j !== i))}>×</button>
              </span>
            ))}
            <Button disabled={busy} onClick={() => setStaged([])}>{pm.clearFilters}</Button>
          </div>
        )}
      </details>
      {query.shownColumns && (
        <ColumnChooser
          columns={columns}
          shown={query.shownColumns}
          busy={busy}
          onChoose={(names) => void runQuery({ ...query, page: 1, shownColumns: names })}
        />
      )}
      {validation && <Notice tone="warning">{validation}</Notice>}
      {status === 'error' && (
        <Notice>
          {error} <Button onClick={() => (failedQuery && session.current ? void runQuery(failedQuery) : setRetry((r) => r + 1))}>{pm.retry}</Button>
        </Notice>
      )}
      {!page && status !== 'error' && status !== 'opening' && <LoadingLine label={pm.loadingData} />}
      {page && page.rows.length === 0 && <div className="parquet__empty">{pm.noRows}</div>}
      {page && page.rows.length > 0 && (
        <div className="parquet__table">
          <DataTable
            rows={page.rows}
            columns={tableColumns}
            label={pm.table}
            onSort={(id, dir) => {
              const sort = dir === undefined ? nextSortOf(query.sort, id) : dir ? { column: id, direction: dir } : undefined;
              void runQuery({ ...query, page: 1, sort });
            }}
            columnMenu={columnMenu}
            resetKey={JSON.stringify([query.filters, query.sort, query.page, query.pageSize])}
            csvExport={false}
          />
        </div>
      )}
      {page && (
        <footer className="parquet__foot">
          <label className="checkbox-row">
            {pm.rowsPerPage}
            <select className="input" aria-label={pm.rowsPerPage} value={query.pageSize} disabled={busy} onChange={(e) => void runQuery({ ...query, page: 1, pageSize: Number(e.target.value) })}>
              {PAGE_SIZES.map((n) => <option key={n} value={n}>{n}</option>)}
            </select>
          </label>
          <Button disabled={busy || page.page <= 1} onClick={() => void runQuery({ ...query, page: page.page - 1 })}>{pm.previous}</Button>
          <span>{pm.pageOf(page.page, Math.max(1, page.totalPages))}</span>
          <Button disabled={busy || page.page >= page.totalPages} onClick={() => void runQuery({ ...query, page: page.page + 1 })}>{pm.next}</Button>
        </footer>
      )}
    </div>
  );
}
