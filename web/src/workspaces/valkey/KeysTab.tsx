import { ArrowDown, ArrowUp, ArrowUpDown, Plus, Search, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { SortDirection } from '../../components/table';
import { nextSort } from '../../components/table/sorting';
import { errorText } from '../../commands/errorText';
import { Banner, Button, ColumnList, EmptyState, LoadingLine, Notice, Select, StatusChip, type ListColumn } from '../../kit';
import { valkey } from './commands';
import { KeyPane } from './KeyPane';
import { keysMessages as k } from './keysMessages';
import {
  appendKeys,
  defaultKeyPattern,
  KEY_LIST_CAP,
  keyDisplay,
  scanPattern,
  scanRun,
  sortKeysByTtl,
  statusText,
  ttlText,
  TYPE_FILTERS,
  typeLabel,
  type ScanKey,
} from './keysModel';
import { NewKeyDialog } from './NewKeyDialog';
import type { Recents } from './liveModel';
import type { ValkeySession } from './useValkeySession';
import type { CacheUser } from './valkeyModel';

// The Keys tab: SCAN page by page with a pattern and a type, the key list, and one key open in
// the side pane.

interface ScanState {
  keys: ScanKey[];
  cursor: string | null;
  pattern: string;
  typeFilter: string | null;
}

const ALL = '';
/** A key's row: one line, cut short with an ellipsis (the whole key as its title). */
const KEY_ROW = 27;
const keyOfScan = (x: ScanKey) => x.key.base64;

export function KeysTab({ sessionId, cacheId, session, user, visible, recents, onRecent, onForget }: {
  sessionId: string;
  cacheId: string;
  session: ValkeySession;
  user: CacheUser | null;
  visible: boolean;
  recents: Recents;
  onRecent: (pattern: string) => void;
  onForget: (pattern: string) => void;
}) {
  const [patternText, setPatternText] = useState(() => defaultKeyPattern(user?.access.keyPatterns));
  const [typeFilter, setTypeFilter] = useState(ALL);
  const [scan, setScan] = useState<ScanState | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [capped, setCapped] = useState(false);
  const [pageCut, setPageCut] = useState(false);
  const [open, setOpen] = useState<ScanKey | null>(null);
  const [creating, setCreating] = useState(false);
  const [ttlSort, setTtlSort] = useState<SortDirection | null>(null);
  const runs = useRef(0);
  const scanned = useRef(false);

  const run = useCallback(
    async (from: ScanState) => {
      const mine = ++runs.current;
      setBusy(true);
      setError(null);
      try {
        const answer = await scanRun((cursor) => valkey.scan(sessionId, cursor, from.pattern, from.typeFilter), from.cursor ?? '0', () => runs.current === mine);
        if (!answer) return;
        const merged = appendKeys(from.keys, answer.keys);
        if (merged.capped) setCapped(true);
        if (answer.cut) setPageCut(true);
        setScan({ ...from, keys: merged.keys, cursor: answer.cursor });
      } catch (e) {
        if (runs.current === mine) setError(errorText(e, k.scanFailed));
      } finally {
        if (runs.current === mine) setBusy(false);
      }
    },
    [sessionId],
  );

  const startScan = useCallback(
    (typed: string, filter: string) => {
      const pattern = scanPattern(typed);
      if (pattern !== '*') onRecent(pattern);
      const fresh: ScanState = { keys: [], cursor: null, pattern, typeFilter: filter || null };
      setScan(fresh);
      setOpen(null);
      setCapped(false);
      setPageCut(false);
      void run(fresh);
    },
    [onRecent, run],
  );

  useEffect(() => {
    if (visible && !scanned.current) {
      scanned.current = true;
      startScan(patternText, typeFilter);
    }
  }, [visible, startScan, patternText, typeFilter]);

  const canMore = !!scan && scan.cursor !== null && scan.cursor !== '0' && scan.keys.length < KEY_LIST_CAP;
  const loadMore = () => scan && void run(scan);
  const keys = scan?.keys ?? [];
  const listed = scan?.keys;
  const shown = useMemo(() => sortKeysByTtl(listed ?? [], ttlSort), [listed, ttlSort]);
  const SortIcon = ttlSort === 'asc' ? ArrowUp : ttlSort === 'desc' ? ArrowDown : ArrowUpDown;
  const patterns = user?.access.keyPatterns ?? [];
  const sortName = ttlSort === 'asc' ? 'ascending' : ttlSort === 'desc' ? 'descending' : 'none';
  const columns = useMemo<readonly ListColumn<ScanKey>[]>(
    () => [
      {
        label: k.colKey,
        className: 'mono',
        title: (x) => keyDisplay(x.key),
        cell: (x) => (
          <>
            {keyDisplay(x.key)} {x.key.text === null && <StatusChip tone="neutral">{k.binaryTag}</StatusChip>}
          </>
        ),
      },
      { label: k.colType, cell: (x) => (x.noAccess ? <span title={k.noAccessTitle}>{k.noAccess}</span> : typeLabel(x.type)) },
      {
        label: k.colTtl,
        head: (
          <span className="valkey__sort-head" data-sort={sortName}>
            <button type="button" className="valkey__sort" title={k.sortTtlTitle} onClick={() => setTtlSort(nextSort(ttlSort))}>
              {k.colTtl} <SortIcon size={11} aria-hidden />
            </button>
          </span>
        ),
        cell: (x) => ttlText(x.ttlMs),
      },
    ],
    [ttlSort, sortName, SortIcon],
  );

  let body;
  if (!scan) body = <EmptyState title={k.browseTitle} description={k.browseBody} />;
  else if (keys.length === 0 && busy) body = <LoadingLine label={k.scanning} />;
  else if (keys.length === 0)
    body = (
      <EmptyState
        title={k.noKeysTitle}
        description={scan.cursor === '0' ? k.noKeysDone : k.noKeysYet}
        action={canMore && <Button onClick={loadMore}>{k.scanMore}</Button>}
      />
    );
  else
    body = (
      <ColumnList items={shown} itemKey={keyOfScan} columns={columns} label={k.keysTable} rowHeight={KEY_ROW} fixedHeight className="valkey__table valkey__table--keys" selected={open?.key.base64 ?? null} itemProps={(x) => ({ 'data-key': keyDisplay(x.key), 'data-noaccess': x.noAccess ? '' : undefined, 'aria-disabled': x.noAccess || undefined })} onOpen={(x) => !x.noAccess && setOpen(x)} />
    );

  return (
    <div className="valkey__tab valkey__keys">
      <div className="valkey__main-col">
        <div className="valkey__toolbar">
          <input
            className="input mono"
            aria-label={k.pattern}
            placeholder={k.pattern}
            value={patternText}
            onChange={(e) => setPatternText(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && startScan(patternText, typeFilter)}
          />
          <Select
            label={k.keyType}
            value={typeFilter}
            options={[{ value: ALL, label: k.allTypes }, ...TYPE_FILTERS.map((t) => ({ value: t, label: typeLabel(t) }))]}
            onChange={setTypeFilter}
            bordered
          />
          <Button variant="primary" isLoading={busy} onClick={() => startScan(patternText, typeFilter)}>
            <Search size={13} aria-hidden /> {k.scan}
          </Button>
          {patterns.length > 0 && !patterns.includes('*') && (
            <span className="valkey__hint" title={k.userReadsTitle}>
              {k.userReads(patterns.join(' '))}
            </span>
          )}
          <span className="spacer" />
          <span className="valkey__hint">{k.database}</span>
          <Button title={k.newKeyTitle} onClick={() => setCreating(true)}>
            <Plus size={13} aria-hidden /> {k.newKey}
          </Button>
        </div>
        {recents.keyPattern.length > 0 && (
          <div className="valkey__chips" aria-label={k.recentPatterns}>
            {recents.keyPattern.map((p) => (
              <span key={p} className="valkey__chip">
                <button type="button" className="valkey__chip-name mono" onClick={() => { setPatternText(p); startScan(p, typeFilter); }}>
                  {p}
                </button>
                <button type="button" className="valkey__chip-x" aria-label={k.forget(p)} onClick={() => onForget(p)}>
                  <X size={11} />
                </button>
              </span>
            ))}
          </div>
        )}
        {error && <Notice>{error}</Notice>}
        {capped && <Banner onDismiss={() => setCapped(false)}>{k.listCap}</Banner>}
        {pageCut && <Banner onDismiss={() => setPageCut(false)}>{k.pageCut}</Banner>}
        <div className="valkey__list-body valkey__list-body--rows">{body}</div>
        {scan && (
          <div className="status-bar valkey__status">
            <span>{statusText(keys.length, scan.cursor)}</span>
            <span className="spacer" />
            {canMore && keys.length > 0 && (
              <Button isLoading={busy} onClick={loadMore}>
                {k.loadMore}
              </Button>
            )}
            <Button variant="ghost" onClick={() => { runs.current += 1; setBusy(false); setScan(null); setOpen(null); }}>
              {k.clearList}
            </Button>
          </div>
        )}
      </div>
      {open && <KeyPane key={open.key.base64} sessionId={sessionId} scanKey={open} session={session} user={user} visible={visible} onClose={() => setOpen(null)} />}
      {creating && (
        <NewKeyDialog
          session={session}
          user={user}
          cacheId={cacheId}
          onClose={() => setCreating(false)}
          onCreated={(name) => {
            setCreating(false);
            setPatternText(name);
            startScan(name, typeFilter);
          }}
        />
      )}
    </div>
  );
}
