import { useCallback, useEffect, useRef, useState } from 'react';
import { listen, type Unlisten } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { exportText } from '../../commands/textTransfer';
import { keepNewest } from '../../components/log/liveBuffer';
import { appendMessages, partitionerNote, toJsonLines, type KafkaMessage } from '../../components/tunnel/kafkaMessages';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { kafka } from './commands';
import { keyRouteText, nextPositions, readRequest, type KafkaLimits, type KafkaReadRequest, type KeyPartition, type ReadForm } from './kafkaModel';
import { m } from './messages';

// What the messages tab has read: bounded reads page by page, or a live tail into a buffer of
// the newest, with the notices either gives and the message opened from them.

interface ReadAnswer {
  messages: KafkaMessage[];
  scanned: number;
  budgetExhausted: boolean;
  reachedEnd: boolean;
  positions: { partition: number; nextOffset: number }[];
}

export interface ReadState {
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

export type TailState = 'off' | 'starting' | 'live' | 'paused';

/** The error, warning and information lines above the table; a topic listing reports here too. */
export function useReadNotices() {
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [warning, setWarning] = useState<string | null>(null);
  return { error, setError, info, setInfo, warning, setWarning };
}

export type ReadNotices = ReturnType<typeof useReadNotices>;

export function useMessageReads({ tunnelId, active, form, topicPartitions, limits, notices }: {
  tunnelId: string;
  active: boolean;
  form: ReadForm;
  /** The partition count of the topic the form names, when it is listed. */
  topicPartitions: number | null;
  limits: KafkaLimits;
  notices: ReadNotices;
}) {
  const { setError, setInfo, setWarning } = notices;
  const [messages, setMessages] = useState<KafkaMessage[]>([]);
  const [readState, setReadState] = useState<ReadState | null>(null);
  const [reading, setReading] = useState(false);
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
      const built = readRequest(form, topicPartitions, limits.previewKiB);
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
    const built = readRequest(form, topicPartitions, limits.previewKiB);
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

  // The loaded messages are what the table shows: a read's pages, or the tail's buffer.
  const rows = tailing || tailRows.length > 0 ? tailRows : messages;
  const exportLoaded = async () => {
    try {
      const path = await exportText(`${shownTopic || 'messages'}.jsonl`, toJsonLines(rows), 'jsonl');
      if (typeof path === 'string' && path) setInfo(m.saved(rows.length, path));
    } catch (e) {
      setError(errorText(e, m.saveFailed));
    }
  };

  return { messages, readState, reading, route, selected, setSelected, shownTopic, tail, tailing, tailRows, dropped, skipped, rate, rows, read, startTail, stopTail, pause, exportLoaded };
}

export type MessageReads = ReturnType<typeof useMessageReads>;
