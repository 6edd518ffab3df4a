import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { newBuffer, pushWithEviction } from './liveBuffer';
import { applyBatch, rateOf, type LiveBatch, type LiveState, type LiveTotals, type RateSample } from './liveTail';

// The generic live view: a live source started on the back end, its batches in a bounded
// buffer, pause (the display only), a message rate, and a stop when the view goes away.

export interface LiveTailOptions<T> {
  /** Subscribes to the source's batches; resolves with the unsubscribe function. */
  listen: (onBatch: (batch: LiveBatch<T>) => void) => Promise<() => void>;
  stop: (liveId: string) => Promise<unknown>;
  pause?: (liveId: string, paused: boolean) => Promise<unknown>;
  sizeOf: (item: T) => number;
  maxMessages: number;
  maxBytes: number;
  visible: boolean;
}

const START_FAILED = 'Could not start the live view.';

export function useLiveTail<T>(options: LiveTailOptions<T>) {
  const opts = useRef(options);
  opts.current = options;
  const buffer = useRef(newBuffer<T>());
  const totals = useRef<LiveTotals>({ dropped: 0, error: null, notice: null });
  const generation = useRef(0);
  const session = useRef<{ id: string; unlisten: () => void } | null>(null);
  const samples = useRef<RateSample[]>([]);
  const stateRef = useRef<LiveState>('off');
  const [state, setState] = useState<LiveState>('off');
  const [rows, setRows] = useState<T[]>([]);
  const [dropped, setDropped] = useState(0);
  const [error, setErrorText] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [rate, setRate] = useState(0);

  const setLive = (next: LiveState) => {
    stateRef.current = next;
    setState(next);
  };
  const publishTexts = () => {
    setDropped(totals.current.dropped);
    setErrorText(totals.current.error);
    setNotice(totals.current.notice);
  };
  const publish = () => {
    setRows([...buffer.current.items]);
    publishTexts();
  };

  const stop = useCallback(() => {
    generation.current += 1;
    const current = session.current;
    session.current = null;
    if (current) {
      current.unlisten();
      opts.current.stop(current.id).catch(() => {});
    }
    publish();
    setLive('off');
    samples.current = [];
    setRate(0);
  }, []);

  const handle = (batch: LiveBatch<T>) => {
    totals.current = applyBatch(buffer.current, totals.current, batch, opts.current);
    if (batch.messages.length) samples.current.push({ at: Date.now(), count: batch.messages.length });
    if (stateRef.current === 'paused') publishTexts();
    else publish();
    if (batch.ended) stop();
  };

  const start = useCallback(async (startFn: () => Promise<string>): Promise<boolean> => {
    stop();
    const mine = ++generation.current;
    buffer.current = newBuffer<T>();
    totals.current = { dropped: 0, error: null, notice: null };
    publish();
    setLive('starting');
    const queued: LiveBatch<T>[] = [];
    let id: string | null = null;
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await opts.current.listen((batch) => {
        if (generation.current !== mine) return;
        if (id === null) queued.push(batch);
        else if (batch.liveId === id) handle(batch);
      });
      if (generation.current !== mine) {
        unlisten();
        return false;
      }
      const got = await startFn();
      if (generation.current !== mine) {
        unlisten();
        opts.current.stop(got).catch(() => {});
        return false;
      }
      id = got;
      session.current = { id: got, unlisten };
      setLive('live');
      for (const batch of queued) if (batch.liveId === got && generation.current === mine) handle(batch);
      return true;
    } catch (e) {
      unlisten?.();
      if (generation.current === mine) {
        totals.current = { ...totals.current, error: errorText(e, START_FAILED) };
        publish();
        setLive('off');
      }
      return false;
    }
  }, [stop]);

  const pause = useCallback(() => {
    if (stateRef.current !== 'live') return;
    setLive('paused');
    const current = session.current;
    if (current) opts.current.pause?.(current.id, true).catch(() => {});
  }, []);
  const resume = useCallback(() => {
    if (stateRef.current !== 'paused') return;
    setLive('live');
    publish();
    const current = session.current;
    if (current) opts.current.pause?.(current.id, false).catch(() => {});
  }, []);
  const clear = useCallback(() => {
    buffer.current = newBuffer<T>();
    totals.current = { ...totals.current, dropped: 0 };
    publish();
  }, []);
  const setError = useCallback((text: string | null) => {
    totals.current = { ...totals.current, error: text };
    setErrorText(text);
  }, []);

  // Lowered bounds apply to a running view at once, not only when its next batch arrives; what no
  // longer fits is counted as dropped, like an eviction by a batch.
  const { maxMessages, maxBytes } = options;
  useEffect(() => {
    if (stateRef.current !== 'live' && stateRef.current !== 'paused') return;
    const evicted = pushWithEviction(buffer.current, [], opts.current.sizeOf, maxMessages, maxBytes);
    if (evicted === 0) return;
    totals.current = { ...totals.current, dropped: totals.current.dropped + evicted };
    if (stateRef.current === 'paused') publishTexts();
    else publish();
    // publish and publishTexts only call state setters
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [maxMessages, maxBytes]);

  useEffect(() => {
    if (!options.visible && stateRef.current !== 'off') stop();
  }, [options.visible, stop]);
  useEffect(() => () => stop(), [stop]);
  useEffect(() => {
    if (state !== 'live' && state !== 'paused') return;
    const timer = setInterval(() => setRate(rateOf(samples.current, Date.now())), 1000);
    return () => clearInterval(timer);
  }, [state]);

  return { state, rows, dropped, error, notice, rate, start, stop, pause, resume, clear, setError };
}
