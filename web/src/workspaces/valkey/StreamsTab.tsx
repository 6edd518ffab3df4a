import { X } from 'lucide-react';
import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import { formatTimestamp } from '../../components/tunnel/kafkaMessages';
import { Button, Notice, formatSize } from '../../kit';
import { valkey } from './commands';
import { WriteButton, WriteFrame } from './ConnectionBar';
import { keysMessages as k } from './keysMessages';
import { checkRows, defaultKeyPattern, fieldsText, idMillis, keyDisplay, rowsOp, rowsSize, textToBase64 } from './keysModel';
import { liveMessages as l } from './liveMessages';
import { latestCount, ruleStreams, streamRows, type LiveLimits, type LiveMessage, type Recents, type RecentKind } from './liveModel';
import { emptyState, LiveControls, LiveLimitsControl, LiveStatus, LiveTable, useValkeyLive, type LiveColumn } from './LiveTable';
import { emptyRows, RowsEditor } from './RowsEditor';
import { hasGlob, permissionHint } from './sessionModel';
import type { ValkeySession } from './useValkeySession';
import type { CacheUser } from './valkeyModel';

// The Streams tab: chosen streams read at once or tailed live with XREAD, stream keys found with
// SCAN, and an entry added (a guarded write).

const MAX_STREAMS = 20;
const FIND_PAGES = 10;
const FIND_KEYS = 200;

/** The columns of the live table: the same array on every render, so rows are drawn once. */
const ENTRY_COLUMNS: readonly LiveColumn[] = [
  { title: l.colTime, cell: (m) => formatTimestamp((m.id && idMillis(m.id)) || m.receivedAt) },
  { title: l.colStream, cell: (m) => <span className="mono">{m.channel}</span> },
  { title: l.colId, cell: (m) => <span className="mono">{m.id}</span> },
  { title: l.colFields, cell: (m) => <span className="mono">{fieldsText(m.fields)}</span> },
  { title: l.colSize, cell: (m) => formatSize(m.size) },
];

export function StreamsTab({ sessionId, session, user, users, visible, limits, onLimits, recents, onRecent }: {
  sessionId: string;
  session: ValkeySession;
  user: CacheUser | null;
  users: CacheUser[];
  visible: boolean;
  limits: LiveLimits;
  onLimits: (next: LiveLimits) => void;
  recents: Recents;
  onRecent: (kind: RecentKind, name: string) => void;
}) {
  const [typed, setTyped] = useState('');
  const [streams, setStreams] = useState<string[]>([]);
  const [warning, setWarning] = useState<string | null>(null);
  const [latest, setLatest] = useState('100');
  const [loaded, setLoaded] = useState<LiveMessage[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [found, setFound] = useState<{ names: string[]; more: boolean } | null>(null);
  const [adding, setAdding] = useState(false);
  const live = useValkeyLive(limits, visible);
  const running = live.state !== 'off';
  const rules = ruleStreams(users);

  const addStream = (name: string) => {
    if (!name || hasGlob(name)) return;
    if (streams.includes(name)) return;
    if (streams.length >= MAX_STREAMS) return setWarning(l.atMost20);
    setWarning(null);
    setStreams((s) => [...s, name]);
  };

  const find = async () => {
    setBusy('find');
    setError(null);
    try {
      const pattern = typed.trim() || defaultKeyPattern(user?.access.keyPatterns);
      const names: string[] = [];
      let cursor = '0';
      for (let i = 0; i < FIND_PAGES; i++) {
        const page = await valkey.scan(sessionId, cursor, pattern, 'stream');
        names.push(...page.keys.filter((x) => !x.noAccess).map((x) => keyDisplay(x.key)));
        cursor = page.cursor;
        if (cursor === '0' || names.length >= FIND_KEYS) break;
      }
      setFound({ names, more: cursor !== '0' });
    } catch (e) {
      setError(errorText(e, l.findFailed));
    } finally {
      setBusy(null);
    }
  };

  const loadLatest = async () => {
    live.stop();
    setBusy('load');
    setError(null);
    try {
      const limit = latestCount(latest);
      const read = await Promise.all(streams.map(async (stream) => ({ stream, answer: await valkey.key(sessionId, { key: textToBase64(stream), limit }) })));
      const { rows, notStreams } = streamRows(read, Date.now());
      setLoaded(rows);
      for (const s of streams) onRecent('stream', s);
      setWarning(notStreams.length ? l.notStreams(notStreams.join(', ')) : null);
    } catch (e) {
      setError(errorText(e, l.readStreamsFailed));
    } finally {
      setBusy(null);
    }
  };

  const tail = async () => {
    setLoaded(null);
    const ok = await live.start(() => valkey.tailStreams(sessionId, streams.map(textToBase64)));
    if (ok) for (const s of streams) onRecent('stream', s);
  };

  const rows = running || !loaded ? live.rows : loaded;
  const chips = (names: string[], title?: string) =>
    names.map((n) => (
      <button key={n} type="button" className="valkey__chip mono" title={title} disabled={running} onClick={() => addStream(n)}>
        {n}
      </button>
    ));

  return (
    <div className="valkey__tab valkey__live-tab">
      <div className="valkey__main-col">
        <div className="valkey__toolbar">
          <input
            className="input mono"
            aria-label={l.streamKey}
            placeholder={l.streamKeyPlaceholder}
            value={typed}
            disabled={running}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && addStream(typed.trim())}
          />
          <Button disabled={running || !typed.trim() || hasGlob(typed)} onClick={() => addStream(typed.trim())}>
            {l.addStream}
          </Button>
          <Button title={l.findStreamsTitle} isLoading={busy === 'find'} onClick={() => void find()}>
            {l.findStreams}
          </Button>
          <label className="valkey__field valkey__field--inline">
            <span>{l.latest}</span>
            <input className="input valkey__narrow" aria-label={l.latest} value={latest} onChange={(e) => setLatest(e.target.value)} />
          </label>
          <Button disabled={streams.length === 0 || running} isLoading={busy === 'load'} onClick={() => void loadLatest()}>
            {l.loadLatest}
          </Button>
          {!running ? (
            <Button variant="primary" title={l.liveTailTitle} disabled={streams.length === 0} onClick={() => void tail()}>
              {l.liveTail}
            </Button>
          ) : (
            <LiveControls live={live} pauseTitle={l.tailPauseTitle} />
          )}
          <span className="spacer" />
          <LiveLimitsControl limits={limits} onChange={onLimits} />
          <Button title={l.addEntryTitle} aria-pressed={adding} onClick={() => setAdding((a) => !a)}>
            {l.addEntry}
          </Button>
        </div>
        {streams.length > 0 && (
          <div className="valkey__chips">
            {streams.map((s) => (
              <span key={s} className="valkey__chip">
                <span className="mono">{s}</span>
                {!running && (
                  <button type="button" className="valkey__chip-x" aria-label={l.remove(s)} onClick={() => setStreams((all) => all.filter((x) => x !== s))}>
                    <X size={11} />
                  </button>
                )}
              </span>
            ))}
          </div>
        )}
        {(recents.stream.length > 0 || rules.length > 0) && (
          <div className="valkey__chips">
            {recents.stream.length > 0 && <span className="valkey__hint">{l.recentStreams}</span>}
            {chips(recents.stream)}
            {rules.length > 0 && <span className="valkey__hint">{l.fromRules}</span>}
            {chips(rules, l.fromRulesTitle)}
          </div>
        )}
        {found && (
          <div className="valkey__chips">
            {found.names.length === 0 ? (
              <span className="valkey__hint">{l.noStreamsMatched}</span>
            ) : (
              <>
                <span className="valkey__hint">{l.streamsFound + (found.more ? l.moreExist : '')}</span>
                {chips(found.names)}
              </>
            )}
          </div>
        )}
        {warning && <Notice tone="warning">{warning}</Notice>}
        {error && <Notice>{error}</Notice>}
        {adding && <AddEntry session={session} user={user} suggestions={[...new Set([...streams, ...recents.stream, ...rules])]} onAdded={(s) => onRecent('stream', s)} />}
        {live.error && <Notice>{live.error}</Notice>}
        {live.notice && <Notice tone="info">{live.notice}</Notice>}
        <LiveTable
          rows={rows}
          label={l.entriesTable}
          columns={ENTRY_COLUMNS}
          empty={running ? emptyState(l.waitingEntriesTitle, l.waitingEntriesBody) : emptyState(l.tailTitle, l.tailBody)}
        />
        <LiveStatus live={live} limits={limits} count={rows.length} />
      </div>
    </div>
  );
}

function AddEntry({ session, user, suggestions, onAdded }: { session: ValkeySession; user: CacheUser | null; suggestions: string[]; onAdded: (stream: string) => void }) {
  const [key, setKey] = useState('');
  const [rows, setRows] = useState(emptyRows(2));
  const check = key === '' ? l.enterStreamKey : checkRows(rows, 'stream');
  const hint = key ? permissionHint(user, 'xadd', key) : null;
  const add = () => {
    if (check) return;
    session.requestWrite({
      title: l.addEntry,
      operation: `XADD ${key} *`,
      size: rowsSize(rows),
      op: rowsOp('stream', textToBase64(key), rows),
      onDone: () => {
        setRows(emptyRows(2));
        onAdded(key);
      },
    });
  };
  return (
    <div className="valkey__panel" role="region" aria-label={l.addEntry}>
      <WriteFrame session={session} user={user} what={l.addingEntry}>
        <input className="input mono" list="valkey-entry-streams" aria-label={l.streamKeyField} placeholder="news:benzinga" value={key} onChange={(e) => setKey(e.target.value)} />
        <datalist id="valkey-entry-streams">
          {suggestions.map((s) => (
            <option key={s} value={s} />
          ))}
        </datalist>
        <RowsEditor columns={[k.colField, k.colValue]} rows={rows} onChange={setRows} label={l.addEntry} />
        <p className="valkey__hint">{l.addEntryNote}</p>
        {hint && <p className="valkey__hint">{hint}</p>}
        {check && key !== '' && <Notice tone="warning">{check}</Notice>}
        <WriteButton session={session} variant="primary" title={l.addEntryButtonTitle} disabled={!!check} onClick={add}>
          {l.addEntryButton}
        </WriteButton>
      </WriteFrame>
    </div>
  );
}
