import {
  Archive, ArrowLeft, ArrowRightLeft, Clock, Copy, CopyPlus, Cpu, Download, File, FilePlus, Filter, Folder, Link, Pencil, RefreshCw, RotateCcw, Star, StarOff, Trash2, Upload, X,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useReducer, useState } from 'react';
import { invoke } from '../bridge';
import { downloadBlob } from '../commands/textTransfer';
import { DataTable, type Column } from '../components/table';
import { Button, EmptyState, IconButton, SearchField, Select, SkeletonRows, StatusChip, Toolbar } from '../kit';
import { formatDateTime } from '../lib/format';
import { actionLabel, exportFileName, PAGE_SIZE, pagingControls, pagingReducer, pathText, queryFilters, sizeText, statusText, type ActivityEntry, type ActivityFilters } from './activityModel';
import { ACTION_LABELS, activityMessages as m, STATUS_LABELS } from './messages';
import { useLatestRequest } from '../lib/useLatestRequest';

function ActionIcon({ action }: { action: string }) {
  const size = 13;
  if (action.startsWith('valkey_')) return <Cpu size={size} className="tone-danger" />;
  switch (action) {
    case 'upload': return <Upload size={size} />;
    case 'download': return <Download size={size} />;
    case 'create_file': return <FilePlus size={size} />;
    case 'edit_file': case 'sync_name_changed': return <Pencil size={size} />;
    case 'delete': return <Trash2 size={size} />;
    case 'permanent_delete': return <Trash2 size={size} className="tone-danger" />;
    case 'empty_trash': return <Trash2 size={size} className="tone-warning" />;
    case 'move': return <ArrowRightLeft size={size} />;
    case 'copy': return <Copy size={size} />;
    case 'duplicate': return <CopyPlus size={size} />;
    case 'restore': return <RotateCcw size={size} />;
    case 'get_link': return <Link size={size} />;
    case 'create_folder': return <Folder size={size} />;
    case 'compress': return <Archive size={size} />;
    case 'sync': case 'sync_mirror_disabled': return <RefreshCw size={size} />;
    case 'sync_mirror_enabled': return <RefreshCw size={size} className="tone-danger" />;
    case 'sync_interval_changed': return <Clock size={size} />;
    case 'add_favorite': return <Star size={size} className="tone-warning" />;
    case 'remove_favorite': return <StarOff size={size} className="tone-warning" />;
    default: return <File size={size} />;
  }
}

const columns: Column<ActivityEntry>[] = [
  { id: 'time', label: m.columns.time, width: 176, value: (e) => e.timestamp, sortValue: (e) => new Date(e.timestamp), render: (v) => formatDateTime(v as string) },
  {
    id: 'action', label: m.columns.action, width: 170, value: (e) => actionLabel(e.action_type),
    render: (v, e) => <span style={{ display: 'inline-flex', gap: 6, alignItems: 'center' }}><ActionIcon action={e.action_type} />{v as string}</span>,
  },
  { id: 'resource', label: m.columns.resource, width: 180, value: (e) => e.bucket_name ?? '' },
  { id: 'path', label: m.columns.path, width: 240, grow: true, value: pathText },
  { id: 'size', label: m.columns.size, width: 80, value: sizeText },
  {
    id: 'status', label: m.columns.status, width: 160, value: statusText,
    render: (_v, e) =>
      e.status === 'success' ? m.success
        : e.status === 'unknown' ? <StatusChip tone="warning" title={e.error_message ?? ''}>{m.unknownChip}{e.error_message ? ` ${e.error_message}` : ''}</StatusChip>
          : <StatusChip tone="danger" title={e.error_message ?? ''}>{m.failedChip}{e.error_message ? ` ${e.error_message}` : ''}</StatusChip>,
  },
];

/** The local record of what the user did through the program, paged 100 at a time. */
export function ActivityLogView({ onBack, bucketScope }: {
  onBack: () => void;
  /** The selected S3 account, when it has a bucket: offered as a scope. */
  bucketScope?: { connectionId: string; bucket: string } | null;
}) {
  const [paging, dispatch] = useReducer(pagingReducer, { page: 0, filters: {}, scope: '' });
  const [showFilters, setShowFilters] = useState(true);
  const [rows, setRows] = useState<ActivityEntry[] | null>(null);
  const [loading, setLoading] = useState(true);
  const requests = useLatestRequest();

  const filters: ActivityFilters = useMemo(
    () => queryFilters({ ...paging.filters, connection_id: paging.scope && bucketScope ? bucketScope.connectionId : undefined }),
    [paging.filters, paging.scope, bucketScope],
  );

  useEffect(() => {
    const latest = requests.begin();
    setLoading(true);
    invoke<ActivityEntry[]>('query_activity_log', { filters, limit: PAGE_SIZE, offset: paging.page * PAGE_SIZE })
      .then((answer) => {
        if (latest()) setRows(Array.isArray(answer) ? answer : []);
      })
      .catch((error) => {
        console.error(m.loadFailed, error);
      })
      .finally(() => {
        if (latest()) setLoading(false);
      });
  }, [filters, paging.page, requests]);

  const setFilter = useCallback((patch: ActivityFilters) => dispatch({ type: 'filters', filters: { ...paging.filters, ...patch } }), [paging.filters]);

  const exportLog = async (format: 'csv' | 'json') => {
    try {
      const text = await invoke<string>('export_activity_log', { format, filters });
      downloadBlob(exportFileName(format, new Date()), text, format === 'csv' ? 'text/csv' : 'application/json');
    } catch (error) {
      console.error(m.exportFailed, error);
    }
  };

  const controls = pagingControls(paging.page, rows?.length ?? 0);
  const f = paging.filters;

  let body;
  if (loading && rows === null) body = <SkeletonRows label={m.loading} rows={8} />;
  else if (!rows || rows.length === 0) body = loading ? <SkeletonRows label={m.loading} rows={8} /> : <EmptyState title={m.emptyTitle} description={m.emptyBody} />;
  else body = <DataTable label={m.tableLabel} exportName={m.exportName} rows={rows} columns={columns} rowKey={(e) => e.id} resetKey={`${JSON.stringify(filters)}|${paging.page}`} />;

  return (
    <div className="view-page" aria-label={m.heading}>
      <Toolbar>
        <IconButton label={m.back} icon={<ArrowLeft size={15} />} onClick={onBack} />
        <h2>{m.heading}</h2>
        {bucketScope && (
          <Select
            label={m.scope}
            bordered
            value={paging.scope}
            onChange={(scope) => dispatch({ type: 'scope', scope })}
            options={[{ value: '', label: m.allConnections }, { value: 'bucket', label: bucketScope.bucket }]}
          />
        )}
        <Button variant="ghost" pressed={showFilters} onClick={() => setShowFilters((s) => !s)}>
          <Filter size={13} aria-hidden />
          {m.filters}
        </Button>
        <Button onClick={() => void exportLog('csv')}>{m.exportCsv}</Button>
        <Button onClick={() => void exportLog('json')}>{m.exportJson}</Button>
      </Toolbar>
      <div className="info-line" title={m.info}>{m.info}</div>
      <Toolbar>
        <SearchField label={m.search} placeholder={m.searchPlaceholder} value={f.search ?? ''} onChange={(search) => setFilter({ search })} />
        {f.search && <IconButton label={m.clearSearch} icon={<X size={13} />} onClick={() => setFilter({ search: '' })} />}
        {showFilters && (
          <>
            <Select label={m.actionType} inlineLabel bordered value={f.action_type ?? ''} onChange={(action_type) => setFilter({ action_type })} options={ACTION_LABELS.map(([value, label]) => ({ value, label }))} />
            <Select label={m.status} inlineLabel bordered value={f.status ?? ''} onChange={(status) => setFilter({ status })} options={STATUS_LABELS.map(([value, label]) => ({ value, label }))} />
            <input className="input" style={{ width: 160 }} aria-label={m.bucketFilter} placeholder={m.bucketFilter} value={f.bucket ?? ''} onChange={(e) => setFilter({ bucket: e.target.value })} />
            <Button variant="ghost" onClick={() => dispatch({ type: 'filters', filters: {} })}>{m.clearFilters}</Button>
          </>
        )}
      </Toolbar>
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>{body}</div>
      {controls.shown && (
        <div className="paging">
          <Button disabled={controls.previousDisabled} onClick={() => dispatch({ type: 'page', page: paging.page - 1 })}>{m.previous}</Button>
          <span>{m.page(paging.page + 1)}</span>
          <Button disabled={controls.nextDisabled} onClick={() => dispatch({ type: 'page', page: paging.page + 1 })}>{m.next}</Button>
        </div>
      )}
    </div>
  );
}
