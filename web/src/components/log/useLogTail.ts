import { useEffect, useRef, useState } from 'react';
import { invoke, listen } from '../../bridge';
import { eventSize } from './liveBuffer';
import { tailBatch, TAIL_MAX_BYTES, TAIL_MAX_LINES, targetKey, type LiveTailEvent, type TailLine } from './liveTail';
import { useLiveTail } from './useLiveTail';

// The live view bound to CloudWatch Logs Live Tail: sessions started with a fresh id made
// here, their "lambda-live-tail" events as batches, stopped when the target changes.

export interface LogTailTarget {
  profile: string;
  region: string;
  groupArns: string[];
  streamNames?: string[];
  streamPrefixes?: string[];
  filterPattern?: string;
}

export function newSessionId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function useLogTail(target: LogTailTarget | null, visible: boolean) {
  const [tailingFor, setTailingFor] = useState<string | null>(null);
  const lastStarted = useRef<string | null>(null);
  const live = useLiveTail<TailLine>({
    listen: (onBatch) =>
      listen<LiveTailEvent>('lambda-live-tail', (e) => {
        const event = e.payload;
        if (event.kind === 'status' && event.status === 'tailing') setTailingFor(event.sessionId);
        onBatch(tailBatch(event));
      }),
    stop: (id) => invoke('stop_lambda_live_tail', { sessionId: id }),
    sizeOf: eventSize,
    maxMessages: TAIL_MAX_LINES,
    maxBytes: TAIL_MAX_BYTES,
    visible,
  });

  const key = targetKey(target);
  const { stop } = live;
  useEffect(() => stop(), [key, stop]);

  const start = async (): Promise<boolean> => {
    if (!target || target.groupArns.length === 0) return false;
    const sessionId = newSessionId();
    lastStarted.current = sessionId;
    const pattern = (target.filterPattern ?? '').trim();
    return live.start(async () => {
      await invoke('start_log_live_tail', {
        profile: target.profile,
        region: target.region,
        logGroupArns: target.groupArns,
        logStreamNames: target.streamNames ?? [],
        logStreamNamePrefixes: target.streamPrefixes?.length ? target.streamPrefixes : null,
        filterPattern: pattern || null,
        sessionId,
      });
      return sessionId;
    });
  };
  const connecting = live.state === 'starting' || (live.state !== 'off' && tailingFor !== lastStarted.current);
  return { ...live, connecting, start };
}
