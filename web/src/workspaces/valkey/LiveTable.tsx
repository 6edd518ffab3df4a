import { SlidersHorizontal, X } from 'lucide-react';
import { useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { JsonView } from '../../components/code/CodeView';
import { useLiveTail } from '../../components/log/useLiveTail';
import { ResizablePanel } from '../../components/ResizablePanel';
import { formatTimestamp } from '../../components/tunnel/kafkaMessages';
import { Button, ColumnList, DetailGrid, EmptyState, IconButton, Notice, formatSize, type ListColumn } from '../../kit';
import { valkey } from './commands';
import { liveMessages as l } from './liveMessages';
import { isTruncatedMessage, LIVE_LIMITS_DEFAULT, liveSize, rateText, readLiveLimits, toBatch, type LiveLimits, type LiveMessage } from './liveModel';
import { ValueView } from './ValueView';

// The live machinery of the Pub/Sub and Streams tabs: the "valkey-live" source in the bounded
// live view, its status line, the newest-first table and the detail pane of one row.

export function useValkeyLive(limits: LiveLimits, visible: boolean) {
  return useLiveTail<LiveMessage>({
    listen: (onBatch) => valkey.onLive((e) => onBatch(toBatch(e))),
    stop: (id) => valkey.stopLive(id),
    pause: (id, paused) => valkey.pauseLive(id, paused),
    sizeOf: liveSize,
    maxMessages: limits.maxMessages,
    maxBytes: limits.maxMiB * 1_048_576,
    visible,
  });
}

export type ValkeyLive = ReturnType<typeof useValkeyLive>;

/** Pause or resume, and stop, while a live view runs. */
export function LiveControls({ live, pauseTitle }: { live: ValkeyLive; pauseTitle: string }) {
  return (
    <>
      {live.state === 'paused' ? (
        <Button onClick={live.resume}>{l.resume}</Button>
      ) : (
        <Button title={pauseTitle} onClick={live.pause}>
          {l.pause}
        </Button>
      )}
      <Button onClick={live.stop}>{l.stop}</Button>
    </>
  );
}

export function LiveStatus({ live, limits, count }: { live: ValkeyLive; limits: LiveLimits; count: number }) {
  const running = live.state === 'live' || live.state === 'paused';
  return (
    <div className="status-bar valkey__status" role="status">
      {running && <span>{live.state === 'paused' ? l.paused : l.live}</span>}
      <span>
        {l.showingNewest(count)}
        {live.dropped === 0 && l.keeps(limits.maxMessages, limits.maxMiB)}
      </span>
      {live.dropped > 0 && <span title={l.droppedTitle}>{l.dropped(live.dropped)}</span>}
      {running && <span>{`${rateText(live.rate)} msg/s`}</span>}
      <span className="spacer" />
      {!running && count > 0 && (
        <Button variant="ghost" onClick={live.clear}>
          {l.clear}
        </Button>
      )}
    </div>
  );
}

export interface LiveColumn {
  title: string;
  cell: (m: LiveMessage) => ReactNode;
}

/** A live row's height: one line, cut short with an ellipsis. */
const LIVE_ROW = 27;

// A message keeps one key for its life in the view, whatever comes before or after it, so a new
// message draws one new row and leaves the others as they are.
const serials = new WeakMap<LiveMessage, string>();
let nextSerial = 0;
export function liveKey(m: LiveMessage): string {
  let key = serials.get(m);
  if (key === undefined) {
    key = String(nextSerial++);
    serials.set(m, key);
  }
  return key;
}

/** The first column as wide as a timestamp, the others sharing the rest. */
const liveTemplate = (count: number) => `200px repeat(${Math.max(0, count - 1)}, minmax(60px, 1fr))`;

/**
 * The newest-first table of a live view: only the rows in view are drawn, and a message's cells are
 * made once, so a new message draws one new row. `columns` is meant to be the same array from one
 * render to the next.
 */
export function LiveTable({ rows, columns, label, empty, newestFirst = true }: { rows: LiveMessage[]; columns: readonly LiveColumn[]; label: string; empty: ReactNode; newestFirst?: boolean }) {
  const [picked, setPicked] = useState<LiveMessage | null>(null);
  const shown = useMemo(() => (newestFirst ? [...rows].reverse() : rows), [rows, newestFirst]);
  const open = picked && rows.includes(picked) ? picked : null;
  const listColumns = useMemo<ListColumn<LiveMessage>[]>(() => {
    const made = new WeakMap<LiveMessage, ReactNode[]>();
    const cells = (m: LiveMessage) => {
      let row = made.get(m);
      if (!row) {
        row = columns.map((c) => c.cell(m));
        made.set(m, row);
      }
      return row;
    };
    return columns.map((c, j) => ({ label: c.title, cell: (m: LiveMessage) => cells(m)[j] }));
  }, [columns]);
  return (
    <div className="valkey__live">
      <div className="valkey__list-body valkey__list-body--rows" style={{ '--columns': liveTemplate(columns.length) } as CSSProperties}>
        {shown.length === 0 ? (
          empty
        ) : (
          <ColumnList items={shown} itemKey={liveKey} columns={listColumns} label={label} rowHeight={LIVE_ROW} fixedHeight className="valkey__table valkey__table--live" selected={open ? liveKey(open) : null} onOpen={setPicked} />
        )}
      </div>
      {open && <LiveDetail message={open} onClose={() => setPicked(null)} />}
    </div>
  );
}

function LiveDetail({ message: m, onClose }: { message: LiveMessage; onClose: () => void }) {
  const entry = m.kind === 'entry';
  const title = entry ? l.entry : l.message;
  const fields = Object.fromEntries(m.fields.map((f) => [f.field.text, f.value.text]));
  return (
    <ResizablePanel storageKey="calderix.valkey.livePaneWidth" label={title} defaultWidth={460} className="valkey__pane">
      <div className="valkey__pane-head">
        <strong>{title}</strong>
        <span className="spacer" />
        <IconButton label={l.closeDetail} icon={<X size={14} />} onClick={onClose} />
      </div>
      <div className="valkey__pane-body">
        <DetailGrid
          columns={1}
          items={[
            { label: entry ? l.stream : l.colChannel, value: m.channel, mono: true },
            { label: l.colPattern, value: m.pattern ?? '—', mono: true },
            { label: l.id, value: m.id ?? '—', mono: true },
            { label: l.received, value: formatTimestamp(m.receivedAt) },
            { label: l.size, value: l.sizeText(formatSize(m.size), m.size) },
          ]}
        />
        {isTruncatedMessage(m) && <Notice tone="info">{l.truncatedNote + (entry ? l.truncatedStream : '')}</Notice>}
        {entry ? <JsonView value={JSON.stringify(fields, null, 2)} label={l.colFields} /> : m.payload && <ValueView preview={m.payload} name={m.channel} />}
      </div>
    </ResizablePanel>
  );
}

export const emptyState = (title: string, body: string) => <EmptyState title={title} description={body} />;

/** The "Live limits" popover: messages and memory kept per live view, stored at once. */
export function LiveLimitsControl({ limits, onChange }: { limits: LiveLimits; onChange: (next: LiveLimits) => void }) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState({ maxMessages: String(limits.maxMessages), maxMiB: String(limits.maxMiB) });
  const apply = (name: keyof LiveLimits) => {
    const next = readLiveLimits({ ...limits, [name]: draft[name] });
    setDraft({ maxMessages: String(next.maxMessages), maxMiB: String(next.maxMiB) });
    if (next.maxMessages !== limits.maxMessages || next.maxMiB !== limits.maxMiB) onChange(next);
  };
  const field = (name: keyof LiveLimits, label: string, hint: string) => (
    <label className="valkey__field">
      <span>{label}</span>
      <input
        className="input"
        type="number"
        aria-label={label}
        value={draft[name]}
        onChange={(e) => setDraft((d) => ({ ...d, [name]: e.target.value }))}
        onBlur={() => apply(name)}
        onKeyDown={(e) => e.key === 'Enter' && apply(name)}
      />
      <small className="valkey__hint">{hint}</small>
    </label>
  );
  return (
    <span className="valkey__limits">
      <IconButton label={l.liveLimits} icon={<SlidersHorizontal size={14} />} pressed={open} onClick={() => setOpen((o) => !o)} />
      {open && (
        <div className="popover valkey__limits-panel" role="dialog" aria-label={l.liveLimits}>
          {field('maxMessages', l.messagesKept, l.messagesKeptHint)}
          {field('maxMiB', l.memoryKept, l.memoryKeptHint)}
          <p className="valkey__hint">{l.limitsNote}</p>
          <Button
            variant="ghost"
            onClick={() => {
              setDraft({ maxMessages: String(LIVE_LIMITS_DEFAULT.maxMessages), maxMiB: String(LIVE_LIMITS_DEFAULT.maxMiB) });
              onChange(LIVE_LIMITS_DEFAULT);
            }}
          >
            {l.restoreDefaults}
          </Button>
        </div>
      )}
    </span>
  );
}
