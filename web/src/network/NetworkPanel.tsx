import { DEEP_NOTE, tooDeep } from '../lib/jsonDepth';
import { X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { JsonView } from '../components/code/CodeView';
import { ResizablePanel } from '../components/ResizablePanel';
import { DataTable, type Column } from '../components/table';
import { Button, DetailGrid, DetailSection, EmptyState, IconButton, Notice, SearchField, Select, Toolbar } from '../kit';
import { formatBytes, formatDateTime, formatTimeOfDay } from '../lib/format';
import { writeSetting } from '../lib/storage';
import { usePointerDrag } from '../lib/usePointerDrag';
import { networkMessages as m } from './messages';
import {
  bodyLanguage, clampHeight, countText, MIN_HEIGHT, DEFAULT_DETAILS_WIDTH, DETAILS_WIDTH_KEY, durationText, EMPTY_LIST, entryTone, headerValue, HEIGHT_KEY,
  hostPathText, mergePage, serviceText, statusText, storedHeight, timeText, usageText, visibleEntries,
  type NetworkEntry, type NetworkEntryDetails, type NetworkListState, type NetworkLogPage, type ShowChoice,
} from './networkModel';
import './network.css';

export const POLL_INTERVAL_MS = 1000;

function toneClass(e: NetworkEntry): string {
  return `tone-${entryTone(e)}`;
}

const columns: Column<NetworkEntry>[] = [
  { id: 'status', label: m.columns.status, width: 72, value: statusText, render: (v, e) => <span className={toneClass(e)}>{v as string}</span> },
  { id: 'method', label: m.columns.method, width: 72, value: (e) => e.method },
  { id: 'service', label: m.columns.service, width: 110, value: serviceText },
  { id: 'operation', label: m.columns.operation, width: 170, value: (e) => e.operation ?? '' },
  { id: 'hostPath', label: m.columns.hostPath, width: 240, grow: true, value: hostPathText },
  {
    id: 'attempt', label: m.columns.attempt, width: 48, value: (e) => e.attempt ?? 1,
    render: (v) => <span className={(v as number) > 1 ? 'tone-warning' : undefined}>{String(v)}</span>,
  },
  { id: 'size', label: m.columns.size, width: 80, value: (e) => e.responseSize, render: (v) => formatBytes(v as number) },
  { id: 'time', label: m.columns.time, width: 80, value: timeText },
  { id: 'started', label: m.columns.started, width: 96, value: (e) => e.startedAt, render: (v) => formatTimeOfDay(v as number) },
];

/** The live list of the back end's AWS requests, with the selected one's details beside it. */
export function NetworkPanel({ onClose, pollInterval = POLL_INTERVAL_MS }: { onClose: () => void; pollInterval?: number }) {
  const [list, setList] = useState<NetworkListState>(EMPTY_LIST);
  const [loaded, setLoaded] = useState(false);
  const [captureError, setCaptureError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [show, setShow] = useState<ShowChoice>('all');
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [height, setHeight] = useState(() => clampHeight(storedHeight(), window.innerHeight));
  const listRef = useRef(list);
  listRef.current = list;

  // Polling: at once, then a second after each answer; a failure stops it.
  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      if (stopped) return;
      if (document.visibilityState !== 'hidden') {
        try {
          const page = await invoke<NetworkLogPage>('network_log', { since: listRef.current.rev });
          if (stopped) return;
          const next = mergePage(listRef.current, page);
          listRef.current = next;
          setList(next);
          setLoaded(true);
          if (next.limit === 0) setSelectedId(null);
        } catch (error) {
          if (stopped) return;
          setCaptureError(String(error instanceof Error ? error.message : error));
          return;
        }
      }
      timer = setTimeout(() => void poll(), pollInterval);
    };
    void poll();
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
  }, [pollInterval]);

  const visible = useMemo(() => visibleEntries(list.entries, show, filter), [list.entries, show, filter]);
  const selected = selectedId === null ? undefined : list.entries.find((e) => e.id === selectedId);
  const selectedIndex = selectedId === null ? -1 : visible.findIndex((e) => e.id === selectedId);

  const clear = () => {
    setList((l) => ({ ...l, entries: [] }));
    listRef.current = { ...listRef.current, entries: [] };
    setSelectedId(null);
    invoke('network_log_clear').catch(() => undefined);
  };

  // Resizing from the top edge: dragging up makes the panel taller.
  const dragFrom = useRef(height);
  const dragged = useRef(height);
  const onPointerDown = usePointerDrag({
    onStart: () => {
      dragFrom.current = height;
      dragged.current = height;
    },
    onMove: ({ dy }) => {
      dragged.current = clampHeight(dragFrom.current - dy, window.innerHeight);
      setHeight(dragged.current);
    },
    onEnd: () => writeSetting(HEIGHT_KEY, String(Math.round(dragged.current))),
  });
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    const next = clampHeight(height + (e.key === 'ArrowUp' ? 16 : -16), window.innerHeight);
    setHeight(next);
    writeSetting(HEIGHT_KEY, String(Math.round(next)));
  };

  const usage = usageText(list.used, list.limit);
  let body;
  if (captureError) body = <Notice>{m.captureError(captureError)}</Notice>;
  else if (loaded && list.limit === 0) body = <EmptyState title={m.offTitle} description={m.offBody} />;
  else if (list.entries.length > 0) {
    body = (
      <DataTable
        label={m.tableLabel}
        exportName={m.exportName}
        rows={visible}
        columns={columns}
        rowKey={(e) => e.id}
        selectedRow={selectedIndex >= 0 ? selectedIndex : undefined}
        rowProps={(e) => ({ onClick: () => setSelectedId(e.id), 'data-entry-id': e.id })}
      />
    );
  } else body = <EmptyState title={m.emptyTitle} description={m.emptyBody} />;

  return (
    <section className="network-panel" aria-label={m.heading} style={{ height }}>
      <div
        className="separator separator--horizontal"
        role="separator"
        aria-orientation="horizontal"
        aria-label={m.resize}
        aria-valuenow={Math.round(height)}
        aria-valuemin={MIN_HEIGHT}
        aria-valuemax={Math.max(MIN_HEIGHT, Math.round(window.innerHeight - MIN_HEIGHT))}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onKeyDown={onKeyDown}
      />
      <Toolbar className="network-panel__head">
        <h2>{m.heading}</h2>
        <span className="network-panel__count">{countText(visible.length, list.entries.length)}</span>
        {usage && <span className="network-panel__usage" title={m.usageTitle}>{usage}</span>}
        <SearchField label={m.filter} placeholder={m.filterPlaceholder} value={filter} onChange={setFilter} />
        <Select
          label={m.show}
          inlineLabel
          bordered
          value={show}
          onChange={(v) => setShow(v as ShowChoice)}
          options={[{ value: 'all', label: m.showAll }, { value: 'errors', label: m.showErrors }, { value: 'pending', label: m.showPending }]}
        />
        <Button variant="ghost" disabled={list.entries.length === 0} onClick={clear}>{m.clear}</Button>
        <IconButton label={m.close} icon={<X size={14} />} onClick={onClose} />
      </Toolbar>
      <div className="network-panel__body">
        <div className="network-panel__list">{body}</div>
        {selected && <EntryDetails key={selected.id} summary={selected} onClose={() => setSelectedId(null)} />}
      </div>
    </section>
  );
}

function EntryDetails({ summary, onClose }: { summary: NetworkEntry; onClose: () => void }) {
  const [details, setDetails] = useState<NetworkEntryDetails | null>(null);
  const asked = useRef(0);
  const fetchDetails = useCallback((id: number) => {
    const ticket = ++asked.current;
    invoke<NetworkEntryDetails | null>('network_log_entry', { id })
      .then((answer) => {
        if (ticket === asked.current && answer) setDetails(answer);
      })
      .catch(() => undefined);
  }, []);
  useEffect(() => fetchDetails(summary.id), [summary.id, summary.rev, fetchDetails]);

  const e: NetworkEntry = details && details.rev >= summary.rev ? details : summary;
  const full = details && details.id === summary.id ? details : null;
  const absent = (v: string | number | null | undefined) => (v === null || v === undefined || v === '' ? m.absent : String(v));
  const items = [
    { label: m.fields.url, value: e.url, mono: true },
    { label: m.fields.status, value: <span className={toneClass(e)}>{statusText(e)}</span> },
    { label: m.fields.method, value: e.method },
    { label: m.fields.service, value: absent(e.service) },
    { label: m.fields.region, value: absent(e.region) },
    { label: m.fields.operation, value: absent(e.operation) },
    { label: m.fields.requestId, value: absent(e.requestId), mono: true },
    { label: m.fields.invocationId, value: absent(e.invocationId), mono: true },
    { label: m.fields.attempt, value: absent(e.attempt) },
    { label: m.fields.started, value: formatDateTime(e.startedAt) },
    { label: m.fields.ttfb, value: durationText(e.ttfbMs) },
    { label: m.fields.total, value: e.state === 'pending' ? m.pendingTotal : durationText(e.durationMs) },
    { label: m.fields.requestSize, value: e.requestSize === null ? m.absent : formatBytes(e.requestSize) },
    { label: m.fields.responseSize, value: formatBytes(e.responseSize) },
  ];
  return (
    <ResizablePanel storageKey={DETAILS_WIDTH_KEY} label={m.details} defaultWidth={DEFAULT_DETAILS_WIDTH} className="network-details">
      <section className="network-details__inner" aria-label={m.details}>
        <Toolbar>
          <h3 className="network-details__title">{e.operation ?? `${e.method} ${e.path}`}</h3>
          <IconButton label={m.closeDetails} icon={<X size={14} />} onClick={onClose} />
        </Toolbar>
        {e.error && <Notice live={false}>{e.error}</Notice>}
        <DetailSection title={m.general}>
          <DetailGrid columns={2} items={items} />
        </DetailSection>
        <HeaderList title={m.requestHeaders} headers={full?.requestHeaders ?? []} />
        <HeaderList title={m.responseHeaders} headers={full?.responseHeaders ?? []} />
        <BodyView title={m.requestBody} body={full?.requestBody ?? null} note={e.requestBodyNote} contentType={headerValue(full?.requestHeaders ?? [], 'content-type')} />
        <BodyView title={m.responseBody} body={full?.responseBody ?? null} note={e.responseBodyNote} contentType={headerValue(full?.responseHeaders ?? [], 'content-type')} />
      </section>
    </ResizablePanel>
  );
}

function HeaderList({ title, headers }: { title: string; headers: readonly [string, string][] }) {
  return (
    <DetailSection title={title}>
      {headers.length === 0 ? (
        <span className="muted">{m.none}</span>
      ) : (
        <dl className="network-headers mono">
          {headers.map(([name, value], i) => (
            <div key={`${name}-${i}`}>
              <dt>{name}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      )}
    </DetailSection>
  );
}

function BodyView({ title, body, note, contentType }: { title: string; body: string | null; note: string | null; contentType: string }) {
  return (
    <DetailSection title={title}>
      {note && <div className="network-body__note">{note}</div>}
      {body !== null && tooDeep(body) && <div className="network-body__note">{DEEP_NOTE}</div>}
      {body !== null && <JsonView value={body} label={title} language={tooDeep(body) ? 'text' : bodyLanguage(contentType, body)} maxHeight={420} />}
      {body === null && !note && <span className="muted">{m.empty}</span>}
    </DetailSection>
  );
}
