import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import type { LiveTailEvent } from '../../components/log/liveTail';
import { newSessionId } from '../../components/log/useLogTail';
import { addRecords, emptyLog, type InvocationLog } from './invocationLog';
import { m } from './messages';

// The live tail of one Lambda function: one subscription for the workspace's life, one session
// at a time, and a start the invoke can wait on until CloudWatch confirms the tail is active.

export interface TailedFunction {
  arn: string;
  logGroup: string;
}

interface PendingStart {
  sessionId: string;
  promise: Promise<void>;
  resolve: () => void;
  reject: (error: Error) => void;
}

export type FunctionTailState = 'idle' | 'connecting' | 'tailing' | 'stopping' | string;

export function useFunctionTail(profile: string, fn: TailedFunction | null, active: boolean) {
  const [ready, setReady] = useState(false);
  const [state, setStateValue] = useState<FunctionTailState>('idle');
  const [log, setLog] = useState<InvocationLog>(emptyLog);
  const [sampled, setSampled] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stateRef = useRef<FunctionTailState>('idle');
  const session = useRef<string | null>(null);
  const pending = useRef<PendingStart | null>(null);

  const setState = (next: FunctionTailState) => {
    stateRef.current = next;
    setStateValue(next);
  };
  const failPending = (text: string) => {
    const p = pending.current;
    pending.current = null;
    p?.reject(new Error(text));
  };

  const onEvent = useCallback((event: LiveTailEvent) => {
    if (event.sessionId !== session.current) return;
    if (event.kind === 'logs') setLog((l) => addRecords(l, event.events));
    else if (event.kind === 'sampled') setSampled(true);
    else if (event.kind === 'error') {
      setError(event.message);
      failPending(event.message);
    } else if (event.kind === 'status') {
      if (event.status === 'stopped') {
        failPending(m.tailStoppedEarly);
        session.current = null;
        setState('idle');
        return;
      }
      setState(event.status);
      if (event.status === 'tailing') {
        const p = pending.current;
        pending.current = null;
        p?.resolve();
      }
    }
  }, []);

  useEffect(() => {
    let off: (() => void) | null = null;
    let gone = false;
    listen<LiveTailEvent>('lambda-live-tail', (e) => onEvent(e.payload)).then(
      (unlisten) => {
        if (gone) unlisten();
        else {
          off = unlisten;
          setReady(true);
        }
      },
      () => setError(m.tailListenFailed),
    );
    return () => {
      gone = true;
      off?.();
    };
  }, [onEvent]);

  const stop = useCallback(async (closing = false) => {
    failPending(closing ? m.tailViewClosed : m.tailStoppedByUser);
    const id = session.current;
    session.current = null;
    if (!id) {
      if (stateRef.current !== 'idle') setState('idle');
      return;
    }
    setState('stopping');
    try {
      await invoke('stop_lambda_live_tail', { sessionId: id });
    } catch {
      if (!closing) setError(m.tailStopFailed);
    }
    setState('idle');
  }, []);

  /** Starts the tail (when not already running) and resolves once it is active. */
  const start = async (): Promise<void> => {
    if (!fn) throw new Error(m.tailNoFunction);
    if (!ready) throw new Error(m.tailNotReady);
    if (stateRef.current === 'tailing') return;
    if (pending.current) return pending.current.promise;
    const sessionId = newSessionId();
    let resolve!: () => void;
    let reject!: (e: Error) => void;
    const promise = new Promise<void>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    promise.catch(() => {});
    pending.current = { sessionId, promise, resolve, reject };
    session.current = sessionId;
    setLog(emptyLog());
    setError(null);
    setSampled(false);
    setState('connecting');
    try {
      await invoke('start_lambda_live_tail', { profile, functionArn: fn.arn, logGroup: fn.logGroup, sessionId });
    } catch (e) {
      const text = errorText(e, m.tailStartFailed);
      if (pending.current?.sessionId === sessionId) pending.current = null;
      if (session.current === sessionId) session.current = null;
      setState('idle');
      setError(text);
      throw new Error(text);
    }
    return promise;
  };

  // A change of function or profile, leaving the workspace and unmounting stop the tail.
  const fnKey = fn ? `${fn.arn}|${fn.logGroup}` : '';
  useEffect(() => {
    setLog(emptyLog());
    setError(null);
    setSampled(false);
    return () => void stop(true);
  }, [profile, fnKey, stop]);
  useEffect(() => {
    if (!active && session.current) void stop(true);
  }, [active, stop]);

  const loadRecords = (records: Parameters<typeof addRecords>[1]) => setLog(addRecords(emptyLog(), records));
  const reset = () => {
    setLog(emptyLog());
    setSampled(false);
    setError(null);
  };

  return { ready, state, log, sampled, error, setError, start, stop: () => stop(false), loadRecords, reset };
}
