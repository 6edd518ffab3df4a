import { Download, SlidersHorizontal } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { listen, type Unlisten } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { exportText } from '../../commands/textTransfer';
import { keepNewest } from '../../components/log/liveBuffer';
import {
  appendMessages,
  messageId,
  partitionerNote,
  toJsonLines,
  type KafkaMessage,
} from '../../components/tunnel/kafkaMessages';
import { DataTable } from '../../components/table';
import { Button, EmptyState, IconButton, LoadingLine, Notice, Select, StatusChip } from '../../kit';
import { writeSetting } from '../../lib/storage';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { kafka } from './commands';
import {
  DEFAULT_LIMITS,
  LIMITS_KEY,
  boundedNumber,
  emptyForm,
  keyRouteText,
  messageColumns,
  nextPositions,
  rateText,
  readLimits,
  readRequest,
  type KafkaLimits,
  type KafkaReadRequest,
  type KeyPartition,
  type ReadForm,
} from './kafkaModel';
import { MessageDetails } from './MessageDetails';
import { m } from './messages';

interface TopicRow {
  name: string;
  internal: boolean;
  partitions: number;
}

interface ReadAnswer {
  messages: KafkaMessage[];
  scanned: number;
  budgetExhausted: boolean;
  reachedEnd: boolean;
  positions: { partition: number; nextOffset: number }[];
}

interface ReadState {
  base: KafkaReadRequest;
  positions: { partition: number; offset: number }[];
  direction: 'older' | 'newer';
  scanned: number;
  budgetExhausted: boolean;
  reachedEnd: boolean;
  capped: boolean;
}

interface TailEvent {
  tailId: string;
  messages: KafkaMessage[];
  dropped: number;
  skipped: number;
  error: string | null;
  ended: boolean;
}

type TailState = 'off' | 'starting' | 'live' | 'paused';

function LimitsPanel({ limits, onSave }: { limits: KafkaLimits; onSave: (l: KafkaLimits) => void }) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState({ limit: String(limits.limit), previewKiB: String(limits.previewKiB), tailBuffer: String(limits.tailBuffer) });
  useEffect(() => setDraft({ limit: String(limits.limit), previewKiB: String(limits.previewKiB), tailBuffer: String(limits.tailBuffer) }), [limits]);
  const apply = (field: 'limit' | 'previewKiB' | 'tailBuffer') => onSave({ ...limits, [field]: boundedNumber(draft[field], field) });
  const field = (name: 'limit' | 'previewKiB' | 'tailBuffer', label: string, hint: string) => (
    <label className="msk__limit">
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
      <small>{hint}</small>
    </label>
  );
  return (
    <span className="msk__limits">
      <IconButton label={m.readingLimits} icon={<SlidersHorizontal size={14} />} pressed={open} onClick={() => setOpen((o) => !o)} />
      {open && (
        <div className="popover msk__limits-panel" role="dialog" aria-label={m.readingLimits}>
          {field('limit', m.defaultLimit, m.defaultLimitHint)}
          {field('previewKiB', m.previewSize, m.previewSizeHint)}
          {field('tailBuffer', m.tailBuffer, m.tailBufferHint)}
          <div className="msk__limit">
            <span>{m.isolationLevel}</span>
            <div className="segmented" role="group" aria-label={m.isolationLevel}>
              <button type="button" title={m.readUncommittedTitle} aria-pressed={limits.isolation === 'readUncommitted'} onClick={() => onSave({ ...limits, isolation: 'readUncommitted' })}>{m.readUncommitted}</button>
              <button type="button" title={m.committedTitle} aria-pressed={limits.isolation === 'readCommitted'} onClick={() => onSave({ ...limits, isolation: 'readCommitted' })}>{m.readCommitted}</button>
            </div>
          </div>
          <Button variant="ghost" onClick={() => onSave(DEFAULT_LIMITS)}>{m.restoreDefaults}</Button>
        </div>
      )}
    </span>
  );
}

// Bounded reads of a topic's messages with filters, paging and a live tail.
export function MessagesView({ tunnelId, active, browse }: { tunnelId: string; active: boolean; browse: { topic: string; nonce: number } | null }) {
  const [limits, setLimits] = useState<KafkaLimits>(readLimits);
  const [form, setForm] = useState<ReadForm>(() => emptyForm(readLimits()));
  const [topics, setTopics] = useState<TopicRow[] | null>(null);
  const [topicsLoading, setTopicsLoading] = useState(false);
  const [topicsFailed, setTopicsFailed] = useState(false);
  const [internal, setInternal] = useState(false);
  const topicsFor = useRef<string | null>(null);
  const [messages, setMessages] = useState<KafkaMessage[]>([]);
  const [readState, setReadState] = useState<ReadState | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [warning, setWarning] = useState<string | null>(null);
  const [route, setRoute] = useState<string | null>(null);
  const [selected, setSelected] = useState<KafkaMessage | null>(null);
  // The topic the shown messages came from: the form may name another one by now.
  const [shownTopic, setShownTopic] = useState('');
  const [tail, setTail] = useState<TailState>('off');
  const [tailRows, setTailRows] = useState<KafkaMessage[]>([]);
  const [dropped, setDropped] = useState(0);
  const [skipped, setSkipped] = useState(0);
  const [rate, setRate] = useState(0);
  const reads = useLatestRequest();
  const tailGen = useRef(0);
  const tailRef = useRef<{ id: string | null; unlisten: Unlisten | null; buffer: KafkaMessage[]; samples: { t: number; n: number }[]; paused: boolean; keep: number }>({ id: null, unlisten: null, buffer: [], samples: [], paused: false, keep: limits.tailBuffer });
  const tailing = tail !== 'off';
  const topicRow = topics?.find((t) => t.name === form.topic) ?? null;
  const set = (patch: Partial<ReadForm>) => setForm((f) => ({ ...f, ...patch }));

  // Topics: once per tunnel and "Internal" setting while the tab is shown; a failure retries on the
  // next visit. Leaving the tab does not drop an answer on its way: only a newer listing does.
  const topicsRequest = useRef(0);
  useEffect(() => {
    const key = `${tunnelId}|${internal}`;
    if (!active || (topicsFor.current === key && !topicsFailed)) return;
    topicsFor.current = key;
    const request = ++topicsRequest.current;
    const latest = () => request === topicsRequest.current;
    setTopicsLoading(true);
    setTopicsFailed(false);
    kafka
      .listTopics(tunnelId, internal)
      .then((t) => latest() && setTopics(t as TopicRow[]))
      .catch((e) => {
        if (!latest()) return;
        setTopicsFailed(true);
        setTopics(null);
        setError(errorText(e, m.topicsFailed));
      })
      .finally(() => latest() && setTopicsLoading(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, tunnelId, internal]);

  const handled = useRef<number | null>(null);
  useEffect(() => {
    if (!browse || handled.current === browse.nonce) return;
    handled.current = browse.nonce;
    set({ topic: browse.topic, partitions: '' });
    if (browse.topic.startsWith('__')) setInternal(true);
  }, [browse]);

  const stopTail = useCallback(() => {
    tailGen.current++;
    const t = tailRef.current;
    t.unlisten?.();
    t.unlisten = null;
    if (t.id) kafka.tailStop(t.id).catch(() => undefined);
    t.id = null;
    t.samples = [];
    t.paused = false;
    setTailRows([...t.buffer].reverse());
    setRate(0);
    setTail('off');
  }, []);

  // Leaving the tab or the workspace ends the tail, also one that is still starting.
  useEffect(() => {
    if (!active && tail !== 'off') stopTail();
  }, [active, tail, stopTail]);
  useEffect(() => () => stopTail(), [stopTail]);

  useEffect(() => {
    if (tail !== 'live' && tail !== 'paused') return;
    const timer = setInterval(() => {
      const now = Date.now();
      const t = tailRef.current;
      t.samples = t.samples.filter((s) => now - s.t <= 5000);
      setRate(t.samples.reduce((n, s) => n + s.n, 0) / 5);
    }, 1000);
    return () => clearInterval(timer);
  }, [tail]);

  const routeKey = async (request: KafkaReadRequest): Promise<KafkaReadRequest> => {
    setRoute(null);
    if (request.key === null || request.partitions !== null) return request;
    try {
      const k = (await kafka.keyPartition(tunnelId, request.topic, request.key)) as KeyPartition;
      if (k.partition !== null && k.partition !== undefined) {
        setRoute(keyRouteText(request.key, k));
        return { ...request, partitions: [k.partition] };
      }
      setInfo(partitionerNote({ partitions: k.partitions, reason: k.reason }));
    } catch (e) {
      setInfo(m.keyLookupFallback(errorText(e, m.keyLookupFailed)));
    }
    return request;
  };

  const read = async (more: boolean) => {
    if (tailing) stopTail();
    const latest = reads.begin();
    setError(null);
    setWarning(null);
    let request: KafkaReadRequest;
    let state = readState;
    if (more && state) {
      request = { ...state.base, positions: state.positions };
    } else {
      const built = readRequest(form, topicRow?.partitions ?? null, limits.previewKiB);
      if (!built.request) {
        setError(built.error);
        return;
      }
      setInfo(null);
      setMessages([]);
      setSelected(null);
      setShownTopic(built.request.topic);
      setReadState(null);
      tailRef.current.buffer = [];
      setTailRows([]);
      setDropped(0);
      setSkipped(0);
      state = null;
      setReading(true);
      request = await routeKey(built.request);
      if (!latest()) return;
    }
    setReading(true);
    try {
      const answer = (await kafka.readMessages(tunnelId, request)) as ReadAnswer;
      if (!latest()) return;
      const base = state?.base ?? { ...request, positions: undefined };
      const kept = more ? messages : [];
      const next = appendMessages(kept, answer.messages);
      setMessages(next.messages);
      setReadState({
        base,
        positions: nextPositions(answer.positions),
        direction: base.start.kind === 'latest' ? 'older' : 'newer',
        scanned: (state?.scanned ?? 0) + answer.scanned,
        budgetExhausted: answer.budgetExhausted,
        reachedEnd: answer.reachedEnd,
        capped: next.capped,
      });
    } catch (e) {
      if (latest()) setError(errorText(e, m.readFailed));
    } finally {
      if (latest()) setReading(false);
    }
  };

  const handleTail = (ev: TailEvent) => {
    const t = tailRef.current;
    if (ev.error) setWarning(ev.error);
    let lost = ev.dropped ?? 0;
    if (ev.messages?.length) {
      lost += keepNewest(t.buffer, ev.messages, t.keep);
      t.samples.push({ t: Date.now(), n: ev.messages.length });
      if (!t.paused) setTailRows([...t.buffer].reverse());
    }
    if (lost) setDropped((n) => n + lost);
    if (ev.skipped) setSkipped((n) => n + ev.skipped);
    if (ev.ended) stopTail();
  };

  const startTail = async () => {
    const built = readRequest(form, topicRow?.partitions ?? null, limits.previewKiB);
    if (!built.request) {
      setError(built.error);
      return;
    }
    stopTail();
    reads.drop();
    const gen = ++tailGen.current;
    const t = tailRef.current;
    t.buffer = [];
    t.samples = [];
    t.keep = limits.tailBuffer;
    setMessages([]);
    setReadState(null);
    setSelected(null);
    setShownTopic(built.request.topic);
    setTailRows([]);
    setDropped(0);
    setSkipped(0);
    setError(null);
    setWarning(null);
    setInfo(null);
    setReading(false);
    setTail('starting');
    const request = await routeKey(built.request);
    if (gen !== tailGen.current) return;
    const queued: TailEvent[] = [];
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await listen<TailEvent>('kafka-tail', (event) => {
        if (gen !== tailGen.current) return;
        const id = tailRef.current.id;
        if (id === null) queued.push(event.payload);
        else if (event.payload.tailId === id) handleTail(event.payload);
      });
      const { topic, partitions, previewBytes, filter, isolation, key } = request;
      const id = await kafka.tailStart(tunnelId, { topic, partitions, previewBytes, filter, isolation, key });
      if (gen !== tailGen.current) {
        unlisten();
        kafka.tailStop(id).catch(() => undefined);
        return;
      }
      t.id = id;
      t.unlisten = unlisten;
      setTail('live');
      for (const ev of queued) if (ev.tailId === id) handleTail(ev);
    } catch (e) {
      unlisten?.();
      if (gen === tailGen.current) {
        setTail('off');
        setError(errorText(e, m.tailFailed));
      }
    }
  };

  const pause = (paused: boolean) => {
    const t = tailRef.current;
    t.paused = paused;
    setTail(paused ? 'paused' : 'live');
    if (!paused) setTailRows([...t.buffer].reverse());
    if (t.id) kafka.tailPause(t.id, paused).catch(() => undefined);
  };

  const saveLimits = (l: KafkaLimits) => {
    setLimits(l);
    writeSetting(LIMITS_KEY, JSON.stringify(l));
    set({ limit: String(l.limit), isolation: l.isolation });
  };

  // The loaded messages are what the table shows: a read's pages, or the tail's buffer.
  const exportLoaded = async () => {
    try {
      const path = await exportText(`${shownTopic || 'messages'}.jsonl`, toJsonLines(rows), 'jsonl');
      if (typeof path === 'string' && path) setInfo(m.saved(rows.length, path));
    } catch (e) {
      setError(errorText(e, m.saveFailed));
    }
  };

  const rows = tailing || tailRows.length > 0 ? tailRows : messages;
  const columns = useMemo(() => messageColumns(), []);
  const selectedIndex = selected ? rows.findIndex((r) => messageId(r) === messageId(selected)) : -1;
  const topicOptions = useMemo(() => (topics ?? []).map((t) => ({ value: t.name, label: t.name, detail: m.partitionCount(t.partitions) })), [topics]);
  const topicPlaceholder = topicsLoading ? m.loadingTopicsPlaceholder : topics ? m.chooseTopicPlaceholder : m.topicsUnavailablePlaceholder;
  const onEnter = (e: React.KeyboardEvent) => e.key === 'Enter' && void read(false);
  const showMore = !!readState && !readState.reachedEnd && !readState.capped && !tailing;

  let empty;
  if (tailing) empty = <EmptyState title={m.waitingTitle} description={m.waitingBody} />;
  else if (reading) empty = <LoadingLine label={m.readingMessages} />;
  else if (readState) empty = <EmptyState title={m.noneFoundTitle} description={readState.budgetExhausted ? m.budgetBody : m.nothingMatched} />;
  else empty = <EmptyState title={m.beforeTitle} description={m.beforeBody} />;

  return (
    <div className="msk__split">
      <div className="msk__messages">
        <fieldset className="msk__form" disabled={tailing}>
          <div className="msk__field msk__field--topic">
            <span>{m.topic}</span>
            <Select label={m.topic} value={form.topic} options={topicOptions} placeholder={topicPlaceholder} onChange={(topic) => set({ topic })} disabled={tailing || !topics} bordered />
          </div>
          <label className="msk__check">
            <input type="checkbox" checked={internal} onChange={(e) => setInternal(e.target.checked)} />
            {m.internal}
          </label>
          <label className="msk__field">
            <span>{m.partitions}</span>
            <input className="input" aria-label={m.partitions} value={form.partitions} placeholder={m.partitionsAll(topicRow ? topicRow.partitions - 1 : null)} onChange={(e) => set({ partitions: e.target.value })} />
          </label>
          <label className="msk__field">
            <span>{m.key}</span>
            <input className="input" aria-label={m.key} value={form.key} placeholder={m.exactKey} onChange={(e) => set({ key: e.target.value })} onKeyDown={onEnter} />
          </label>
          <div className="msk__field">
            <span>{m.start}</span>
            <Select
              label={m.start}
              value={form.start}
              options={[
                { value: 'latest', label: m.startLatest },
                { value: 'earliest', label: m.startEarliest },
                { value: 'offset', label: m.startOffset },
                { value: 'timestamp', label: m.startTimestamp },
              ]}
              onChange={(start) => set({ start: start as ReadForm['start'] })}
              disabled={tailing}
              bordered
            />
          </div>
          {form.start === 'offset' && (
            <label className="msk__field">
              <span>{m.startOffset}</span>
              <input className="input" aria-label={m.startOffset} value={form.offset} onChange={(e) => set({ offset: e.target.value })} />
            </label>
          )}
          {form.start === 'timestamp' && (
            <label className="msk__field">
              <span>{m.fromLocalTime}</span>
              <input className="input" type="datetime-local" step={1} aria-label={m.fromLocalTime} value={form.timestamp} onChange={(e) => set({ timestamp: e.target.value })} />
            </label>
          )}
          <label className="msk__field msk__field--small">
            <span>{m.limit}</span>
            <input className="input" aria-label={m.limit} value={form.limit} onChange={(e) => set({ limit: e.target.value })} />
          </label>
          <div className="msk__field">
            <span>{m.isolation}</span>
            <div className="segmented" role="group" aria-label={m.isolation}>
              <button type="button" title={m.uncommittedTitle} aria-pressed={form.isolation === 'readUncommitted'} onClick={() => set({ isolation: 'readUncommitted' })}>{m.uncommitted}</button>
              <button type="button" title={m.committedTitle} aria-pressed={form.isolation === 'readCommitted'} onClick={() => set({ isolation: 'readCommitted' })}>{m.committed}</button>
            </div>
          </div>
          <label className="msk__field">
            <span>{m.filter}</span>
            <input className="input" aria-label={m.filter} value={form.filter} placeholder={m.containsText} onChange={(e) => set({ filter: e.target.value })} onKeyDown={onEnter} />
          </label>
          <label className="msk__field msk__field--scope">
            <span>{m.filterIn}</span>
            <select className="input" aria-label={m.filterIn} value={form.scope} onChange={(e) => set({ scope: e.target.value as ReadForm['scope'] })}>
              <option value="any">{m.anywhere}</option>
              <option value="key">{m.inKey}</option>
              <option value="value">{m.inValue}</option>
              <option value="headers">{m.inHeaders}</option>
            </select>
          </label>
          <label className="msk__check">
            <input type="checkbox" checked={form.caseSensitive} onChange={(e) => set({ caseSensitive: e.target.checked })} />
            {m.matchCase}
          </label>
        </fieldset>
        <div className="msk__actions">
          <LimitsPanel limits={limits} onSave={saveLimits} />
          {tail === 'off' ? (
            <Button title={m.tailStartTitle} onClick={() => void startTail()}>{m.tailStart}</Button>
          ) : (
            <>
              <Button disabled={tail === 'starting'} onClick={() => pause(tail === 'live')}>{tail === 'paused' ? m.resume : m.pause}</Button>
              <Button onClick={stopTail}>{m.stop}</Button>
            </>
          )}
          <Button variant="primary" isLoading={reading && !readState} onClick={() => void read(false)}>{m.read}</Button>
        </div>
        {error && <Notice>{error}</Notice>}
        {warning && <Notice tone="warning">{warning}</Notice>}
        {info && <Notice tone="info">{info}</Notice>}
        <div className="msk__table-wrap">
          {rows.length === 0 ? (
            empty
          ) : (
            <DataTable
              label={m.messagesTable}
              rows={rows}
              columns={columns}
              valueViewer={false}
              csvExport={false}
              rowKey={messageId}
              selectedRow={selectedIndex}
              rowProps={(msg) => ({ 'data-message': messageId(msg), onClick: () => setSelected(msg) })}
              toolbarEnd={<IconButton label={m.exportJsonLines} icon={<Download size={14} />} onClick={() => void exportLoaded()} />}
            />
          )}
        </div>
        {showMore && (
          <div className="msk__more">
            <Button isLoading={reading} disabled={reading} onClick={() => void read(true)}>{readState!.direction === 'older' ? m.loadOlder : m.loadNewer}</Button>
          </div>
        )}
        <div className="status-bar" role="status">
          {tail === 'live' && <StatusChip tone="success">{m.live}</StatusChip>}
          {tail === 'paused' && <StatusChip>{m.paused}</StatusChip>}
          <span>{tailing ? m.inBuffer(tailRows.length, limits.tailBuffer) : readState ? m.showing(messages.length, readState.scanned) : m.nothingRead}</span>
          {tailing && <span>{m.rate(rateText(rate))}</span>}
          {dropped > 0 && <span title={m.droppedTitle}>{m.dropped(dropped)}</span>}
          {skipped > 0 && <span title={m.skippedTitle}>{m.skipped(skipped)}</span>}
          {route && <span className="msk__route" title={m.routeTitle}>{route}</span>}
          {readState?.budgetExhausted && <span>{m.budgetReached}</span>}
          {readState?.reachedEnd && <span>{readState.direction === 'older' ? m.reachedStart : m.reachedEnd}</span>}
          {readState?.capped && <span>{m.memoryCap(messages.length)}</span>}
        </div>
      </div>
      {selected && <MessageDetails key={messageId(selected)} tunnelId={tunnelId} topic={shownTopic} message={selected} onClose={() => setSelected(null)} />}
    </div>
  );
}
