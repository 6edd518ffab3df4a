import { X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { errorText } from '../../commands/errorText';
import { ResizablePanel } from '../../components/ResizablePanel';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl, { useAutoRefresh } from '../../controls/RefreshControl';
import { Button, ColumnList, DetailGrid, EmptyState, IconButton, LoadingLine, Notice, SegmentedControl, StatusChip, formatSize, type ListColumn } from '../../kit';
import { formatTimestamp } from '../../components/tunnel/kafkaMessages';
import { valkey } from './commands';
import { WriteButton, WriteFrame } from './ConnectionBar';
import { keysMessages as k } from './keysMessages';
import {
  appendPage,
  checkEditValue,
  checkRows,
  editBlocked,
  editOp,
  editOperation,
  fieldsText,
  groupLine,
  idMillis,
  keyDisplay,
  nextPageRequest,
  previewData,
  previewLine,
  removeBlocked,
  rowsOp,
  rowsSize,
  shownText,
  ttlMsOfSeconds,
  ttlText,
  typeLabel,
  type KeyAnswer,
  type Preview,
  type Row,
  type RowKind,
  type ScanKey,
  type StreamEntry,
} from './keysModel';
import { emptyRows, RowsEditor } from './RowsEditor';
import { permissionHint } from './sessionModel';
import type { ValkeySession } from './useValkeySession';
import { ValueView } from './ValueView';
import type { CacheUser } from './valkeyModel';

// One key in the side pane: its facts and value page by page, and the guarded writes of its type.

type Form = null | 'edit' | 'rows' | 'ttl';

const ROWS: Record<RowKind, { columns: string[]; title: string; command: (end: 'left' | 'right') => string; caution?: string; label: string }> = {
  hash: { columns: [k.colField, k.colValue], title: k.setField, command: () => 'HSET', caution: k.cautionFieldOverwrite, label: k.setField },
  list: { columns: [k.colValue], title: k.push, command: (end) => (end === 'left' ? 'LPUSH' : 'RPUSH'), label: k.push },
  set: { columns: [k.colMember], title: k.addMember, command: () => 'SADD', label: k.addMember },
  zset: { columns: [k.colScore, k.colMember], title: k.addMember, command: () => 'ZADD', caution: k.cautionScore, label: k.addMember },
  stream: { columns: [k.colField, k.colValue], title: k.addEntry, command: () => 'XADD', caution: k.cautionNewId, label: k.addEntry },
};

export function KeyPane({ sessionId, scanKey, session, user, visible, onClose }: {
  sessionId: string;
  scanKey: ScanKey;
  session: ValkeySession;
  user: CacheUser | null;
  visible: boolean;
  onClose: () => void;
}) {
  const key = scanKey.key.base64;
  const name = keyDisplay(scanKey.key);
  const [answer, setAnswer] = useState<KeyAnswer | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<Preview | null>(null);
  const [form, setForm] = useState<Form>(null);
  const [rows, setRows] = useState<Row[]>(emptyRows(2));
  const [end, setEnd] = useState<'left' | 'right'>('right');
  const [editText, setEditText] = useState('');
  const [ttlChoice, setTtlChoice] = useState<'keep' | 'clear' | 'new'>('keep');
  const [seconds, setSeconds] = useState('');
  const [formError, setFormError] = useState<string | null>(null);
  const reads = useRef(0);

  const read = useCallback(
    async (request: Parameters<typeof valkey.key>[1], append: boolean) => {
      const mine = ++reads.current;
      setBusy(true);
      setError(null);
      try {
        const next = await valkey.key(sessionId, request);
        if (reads.current !== mine) return;
        setAnswer((shown) => (append && shown ? appendPage(shown, next) : next));
        if (!append) setSelected(null);
      } catch (e) {
        if (reads.current === mine) setError(errorText(e, k.readFailed));
      } finally {
        if (reads.current === mine) setBusy(false);
      }
    },
    [sessionId],
  );

  useEffect(() => {
    setAnswer(null);
    setForm(null);
    void read({ key }, false);
  }, [key, read]);

  const refresh = () => void read({ key }, false);
  // An automatic refresh rereads only the first page, and only while this tab of the shown workspace is up.
  const [interval, setIntervalValue] = useAutoRefresh('valkey-key', () => read({ key }, false), visible);
  const done = () => {
    setForm(null);
    setFormError(null);
    refresh();
  };

  const b = answer?.body;
  const kind = b?.kind ?? scanKey.type ?? '';
  const more = answer ? nextPageRequest(key, answer) : null;

  const openRows = (rk: RowKind) => {
    setRows(emptyRows(ROWS[rk].columns.length));
    setForm('rows');
    setFormError(null);
  };
  const askRows = (rk: RowKind) => {
    const check = checkRows(rows, rk);
    if (check) return setFormError(check);
    const spec = ROWS[rk];
    session.requestWrite({ title: spec.title, operation: `${spec.command(end)} ${name}`, size: rowsSize(rows), caution: spec.caution, op: rowsOp(rk, key, rows, end), onDone: done });
  };
  const askRemove = (rk: 'hash' | 'set' | 'zset') => {
    const blocked = removeBlocked(rk, selected);
    if (blocked || !selected) return setFormError(blocked);
    const label = previewLine(selected, 80);
    const data = previewData(selected);
    if (rk === 'hash') session.requestWrite({ title: k.deleteFieldTitle, operation: `HDEL ${name} ${label}`, irreversible: true, caution: k.cautionLast, op: { op: 'hdel', key, fields: [data] }, onDone: done });
    else
      session.requestWrite({
        title: k.removeMemberTitle,
        operation: `${rk === 'set' ? 'SREM' : 'ZREM'} ${name} ${label}`,
        irreversible: true,
        caution: k.cautionLast,
        op: { op: rk === 'set' ? 'srem' : 'zrem', key, members: [data] },
        onDone: done,
      });
  };
  const askEdit = () => {
    const binary = b?.value?.encoding === 'base64';
    const check = checkEditValue(editText, binary, ttlChoice, seconds);
    if (check) return setFormError(check);
    session.requestWrite({
      title: k.overwriteValue,
      confirmLabel: k.overwrite,
      operation: editOperation(name, ttlChoice, seconds),
      size: binary ? (editText.length * 3) / 4 : new TextEncoder().encode(editText).length,
      irreversible: true,
      op: editOp(key, editText, binary, ttlChoice, seconds),
      onDone: done,
    });
  };

  const rowKind: RowKind | null = kind === 'hash' || kind === 'list' || kind === 'set' || kind === 'zset' || kind === 'stream' ? kind : null;
  const hintCommand = form === 'rows' && rowKind ? ROWS[rowKind].command(end).toLowerCase() : form === 'edit' ? 'set' : form === 'ttl' ? 'pexpire' : null;
  const hint = hintCommand ? permissionHint(user, hintCommand, scanKey.key.text ?? name) : null;
  const editBlock = kind === 'string' && b?.value ? editBlocked(b.value) : null;

  let value = null;
  if (answer && b) {
    if (b.kind === 'string' || b.kind === 'json') {
      value = b.value ? (
        <>
          {b.value.truncated && (
            <Notice tone="warning">
              {k.previewOnly(formatSize(new TextEncoder().encode(b.value.text).length), formatSize(b.value.size))}{' '}
              {b.kind === 'string' && (
                <Button title={k.loadFullTitle} onClick={() => void read({ key, full: true }, false)}>
                  {k.loadFull}
                </Button>
              )}
            </Notice>
          )}
          <ValueView preview={b.value} name={name} />
        </>
      ) : null;
    } else if (b.kind === 'hash' || b.kind === 'set' || b.kind === 'list' || b.kind === 'zset') {
      const head =
        b.kind === 'hash' ? [k.colField, k.colValue, k.colSize] : b.kind === 'set' ? [k.colMember, k.colSize] : b.kind === 'list' ? [k.colIndex, k.colValue, k.colSize] : [k.colRank, k.colScore, k.colMember];
      const lines: Line[] =
        b.kind === 'hash'
          ? ((b.entries ?? []) as { field: Preview; value: Preview }[]).map((e, i) => ({ key: String(i), cells: [previewLine(e.field, 120), previewLine(e.value, 240), formatSize(e.value.size)], pick: e.field }))
          : b.kind === 'set'
            ? ((b.members ?? []) as Preview[]).map((p, i) => ({ key: String(i), cells: [previewLine(p, 240), formatSize(p.size)], pick: p }))
            : b.kind === 'list'
              ? (b.items ?? []).map((p, i) => ({ key: String(i), cells: [String((b.offset ?? 0) + i), previewLine(p, 240), formatSize(p.size)], pick: null }))
              : ((b.members ?? []) as { score: number; member: Preview }[]).map((m, i) => ({ key: String(i), cells: [String((b.offset ?? 0) + i), String(m.score), previewLine(m.member, 240)], pick: m.member }));
      value = <ElementsTable kind={b.kind} label={k.valueOf(name)} head={head} lines={lines} selected={selected} onSelect={setSelected} />;
    } else if (b.kind === 'stream') {
      const entries = (b.entries ?? []) as StreamEntry[];
      value = (
        <>
          {b.info && (
            <DetailGrid
              columns={2}
              items={[
                { label: k.length, value: b.info.length?.toLocaleString() ?? '—' },
                { label: k.lastGenerated, value: b.info.lastGeneratedId ?? '—', mono: true },
                { label: k.firstEntry, value: b.info.firstId ?? '—', mono: true },
                { label: k.lastEntry, value: b.info.lastId ?? '—', mono: true },
              ]}
            />
          )}
          <h4>{k.groups(b.groups?.length ?? 0)}</h4>
          {b.groupsError ? <Notice tone="warning">{b.groupsError}</Notice> : (b.groups ?? []).length === 0 ? <p className="valkey__hint">{k.noGroups}</p> : (
            <ul className="valkey__groups">{(b.groups ?? []).map((g) => <li key={g.name}><span className="mono">{g.name}</span>: {groupLine(g)}</li>)}</ul>
          )}
          <ColumnList items={entries} itemKey={entryKey} columns={ENTRY_COLUMNS} label={k.valueOf(name)} role="list" rowHeight={ELEMENT_ROW} className="valkey__table valkey__table--elements valkey__entries" />
        </>
      );
    } else if (b.kind === 'missing') value = <EmptyState title={k.missingTitle} description={k.missingBody} />;
    else value = <EmptyState title={k.unknownTitle(typeLabel(answer.type))} description={k.unknownBody} />;
  }

  const facts = answer
    ? [
        { label: k.factType, value: typeLabel(answer.type) },
        { label: k.factTtl, value: ttlText(answer.ttlMs) },
        { label: k.factEncoding, value: answer.encoding ?? '—' },
        { label: k.factMemory, value: answer.memoryBytes === null ? '—' : formatSize(answer.memoryBytes) },
        kind === 'string' || kind === 'json'
          ? { label: k.factLength, value: answer.length === null ? '—' : formatSize(answer.length) }
          : { label: k.factElements, value: answer.length === null ? '—' : answer.length.toLocaleString() },
        { label: k.factShown, value: shownText(answer) },
      ]
    : [];

  const exists = !!b && b.kind !== 'missing';
  return (
    <ResizablePanel storageKey="calderix.valkey.valuePaneWidth" label={k.keyPane} defaultWidth={560} className="valkey__pane">
      <div className="valkey__pane-head">
        <CopyTitle value={name} copies={[{ label: k.keyAsBase64, value: key }]} />
        {answer && <StatusChip tone="info">{typeLabel(answer.type)}</StatusChip>}
        <span className="spacer" />
        <RefreshControl label={k.refreshKey} onRefresh={refresh} busy={busy} disabled={!visible} interval={interval} onIntervalChange={setIntervalValue} scopeHint={k.refreshHint} />
        <IconButton label={k.closeKey} icon={<X size={14} />} onClick={onClose} />
      </div>
      <div className="valkey__pane-body">
        {error && <Notice>{error}</Notice>}
        {!answer && busy && <LoadingLine label={k.reading} />}
        {answer && <DetailGrid columns={2} items={facts} />}
        {answer?.notes.map((n) => <Notice key={n} tone="info">{n}</Notice>)}
        {exists && (
          <div className="valkey__actions" role="toolbar" aria-label={k.keyPane}>
            {kind === 'string' && (
              <Button title={editBlock ?? undefined} disabled={!!editBlock} onClick={() => { setEditText(b?.value?.text ?? ''); setTtlChoice('keep'); setForm('edit'); setFormError(null); }}>
                {k.editValue}
              </Button>
            )}
            {rowKind && <Button onClick={() => openRows(rowKind)}>{ROWS[rowKind].label}</Button>}
            {(kind === 'hash' || kind === 'set' || kind === 'zset') && (
              <WriteButton session={session} variant="danger" disabled={!session.writesAllowed || !!user?.access.readOnly} onClick={() => askRemove(kind)}>
                {kind === 'hash' ? k.deleteField : k.removeMember}
              </WriteButton>
            )}
            <Button onClick={() => { setSeconds(''); setForm('ttl'); setFormError(null); }}>{k.setTtl}</Button>
            {answer?.ttlMs !== null && answer?.ttlMs !== undefined && (
              <WriteButton session={session} disabled={!session.writesAllowed || !!user?.access.readOnly} onClick={() => session.requestWrite({ title: k.removeTtl, operation: `PERSIST ${name}`, op: { op: 'persist', key }, onDone: done })}>
                {k.persist}
              </WriteButton>
            )}
            <WriteButton session={session} variant="danger" disabled={!session.writesAllowed || !!user?.access.readOnly} onClick={() => session.requestWrite({ title: k.deleteKeyTitle, operation: `UNLINK ${name}`, irreversible: true, op: { op: 'delete', key }, onDone: () => { onClose(); } })}>
              {k.deleteKey}
            </WriteButton>
          </div>
        )}
        {selected && (
          <p className="valkey__hint">
            {k.selected(previewLine(selected, 80))}
            {selected.truncated ? k.selectedTruncated(formatSize(selected.size)) : ''}
          </p>
        )}
        {form && (
          <WriteFrame session={session} user={user} what={k.changingKey}>
            {form === 'rows' && rowKind && (
              <>
                {rowKind === 'list' && (
                  <SegmentedControl label={k.pushTo} value={end} onChange={setEnd} options={[{ value: 'left', label: k.head }, { value: 'right', label: k.tail }]} />
                )}
                <RowsEditor columns={ROWS[rowKind].columns} rows={rows} onChange={setRows} label={ROWS[rowKind].label} />
                <WriteButton session={session} variant="primary" onClick={() => askRows(rowKind)}>{`${ROWS[rowKind].title}…`}</WriteButton>
              </>
            )}
            {form === 'edit' && (
              <>
                <textarea className="input mono valkey__editor" aria-label={k.editValue} value={editText} onChange={(e) => setEditText(e.target.value)} />
                <p className="valkey__hint">
                  {b?.value?.encoding === 'base64' ? k.binaryEditor : k.textEditor(new TextEncoder().encode(editText).length)}
                  {k.replacesWhole}
                </p>
                <SegmentedControl label={k.ttlAfter} value={ttlChoice} onChange={setTtlChoice} options={[{ value: 'keep', label: k.keepTtl }, { value: 'clear', label: k.noExpiryChoice }, { value: 'new', label: k.newTtl }]} />
                {ttlChoice === 'new' && <input className="input" aria-label={k.ttlSeconds} value={seconds} onChange={(e) => setSeconds(e.target.value)} />}
                <WriteButton session={session} variant="danger" onClick={askEdit}>{k.save}</WriteButton>
              </>
            )}
            {form === 'ttl' && (
              <>
                <input className="input" aria-label={k.ttlSeconds} placeholder={k.ttlSeconds} value={seconds} onChange={(e) => setSeconds(e.target.value)} />
                <WriteButton
                  session={session}
                  variant="primary"
                  disabled={!(Number(seconds) > 0)}
                  title={Number(seconds) > 0 ? undefined : k.ttlDisabled}
                  onClick={() => {
                    const ms = ttlMsOfSeconds(Number(seconds));
                    session.requestWrite({ title: k.setTtl, operation: `PEXPIRE ${name} ${ms}`, caution: k.cautionExpire, op: { op: 'expire', key, ttlMs: ms }, onDone: done });
                  }}
                >
                  {`${k.setTtl}…`}
                </WriteButton>
              </>
            )}
          </WriteFrame>
        )}
        {formError && <Notice tone="warning">{formError}</Notice>}
        {hint && <p className="valkey__hint">{hint}</p>}
        {value}
        {more && (
          <Button isLoading={busy} onClick={() => void read(more, true)}>
            {k.loadMore}
          </Button>
        )}
      </div>
    </ResizablePanel>
  );
}

type Line = { key: string; cells: string[]; pick: Preview | null };

/** An element's row until it is measured: one line (a long value wraps). */
const ELEMENT_ROW = 27;
const lineKey = (l: Line) => l.key;
const entryKey = (e: StreamEntry) => e.id;

const ENTRY_COLUMNS: readonly ListColumn<StreamEntry>[] = [
  { label: k.colId, cell: (e) => e.id, className: 'mono' },
  { label: k.colTime, cell: (e) => formatTimestamp(e.timeMs ?? idMillis(e.id) ?? 0) },
  { label: k.colFields, cell: (e) => fieldsText(e.fields), className: 'mono' },
];

/** The grid of an elements table by its columns' count and kind. */
const ELEMENT_TEMPLATES: Record<string, string> = {
  hash: 'minmax(0, 1fr) minmax(0, 2fr) 76px',
  set: 'minmax(0, 1fr) 76px',
  list: '64px minmax(0, 1fr) 76px',
  zset: '64px 96px minmax(0, 1fr)',
};

/**
 * The elements of a hash, set, list or sorted set: only the rows in view are drawn, however many
 * pages were loaded; one Tab stop; Enter, Space or a click selects the element of a row.
 */
function ElementsTable({ kind, label, head, lines, selected, onSelect }: { kind: string; label: string; head: readonly string[]; lines: readonly Line[]; selected: Preview | null; onSelect: (p: Preview) => void }) {
  const columns = useMemo<ListColumn<Line>[]>(() => head.map((h, j) => ({ label: h, cell: (line: Line) => line.cells[j], className: 'mono' })), [head]);
  const at = selected ? lines.find((l) => l.pick === selected) : undefined;
  return (
    <div className="valkey__elements" style={{ '--columns': ELEMENT_TEMPLATES[kind] } as CSSProperties}>
      <ColumnList items={lines} itemKey={lineKey} columns={columns} label={label} rowHeight={ELEMENT_ROW} className="valkey__table valkey__table--elements" selected={at ? at.key : null} onOpen={(line) => line.pick && onSelect(line.pick)} />
    </div>
  );
}
