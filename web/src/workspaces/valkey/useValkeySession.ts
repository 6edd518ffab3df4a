import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { valkey } from './commands';
import { sessionMessages as s } from './sessionMessages';
import {
  WRITES_OFF,
  writeFailureText,
  writeNotice,
  writeSwitchFrom,
  writesOn,
  type Connection,
  type WriteRequest,
  type WriteSwitch,
} from './sessionModel';
import type { CacheUser } from './valkeyModel';

// The workspace's one cache connection: connect and close, the health ping while a tab that
// uses it is shown, the write switch with its countdown, and the pending write waiting for
// its inline confirmation.

export const PING_EVERY_MS = 30_000;
export const SWITCH_TICK_MS = 15_000;

export interface ValkeySession {
  connection: Connection | null;
  connecting: boolean;
  connectError: string | null;
  writes: WriteSwitch;
  now: number;
  writesAllowed: boolean;
  switching: boolean;
  switchError: string | null;
  pending: WriteRequest | null;
  writing: boolean;
  notice: string | null;
  writeError: string | null;
  connect: (tunnelId: string, cacheArn: string, userId: string) => Promise<void>;
  close: () => void;
  setWrites: (on: boolean) => Promise<void>;
  requestWrite: (r: WriteRequest) => void;
  cancelWrite: () => void;
  confirmWrite: (user: CacheUser | null) => Promise<void>;
  dismissNotice: () => void;
}

export function useValkeySession(watching: boolean): ValkeySession {
  const [connection, setConnection] = useState<Connection | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [connectError, setConnectError] = useState<string | null>(null);
  const [writes, setWriteSwitch] = useState<WriteSwitch>(WRITES_OFF);
  const [now, setNow] = useState(() => Date.now());
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const [pending, setPending] = useState<WriteRequest | null>(null);
  const [writing, setWriting] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [writeError, setWriteError] = useState<string | null>(null);
  const current = useRef<Connection | null>(null);
  const attempt = useRef(0);
  current.current = connection;

  const reset = () => {
    setWriteSwitch(WRITES_OFF);
    setPending(null);
    setNotice(null);
    setWriteError(null);
    setSwitchError(null);
  };

  const close = useCallback(() => {
    attempt.current += 1;
    const open = current.current;
    current.current = null;
    setConnection(null);
    setConnecting(false);
    setConnectError(null);
    reset();
    if (open) valkey.close(open.sessionId).catch(() => {});
  }, []);

  const connect = useCallback(
    async (tunnelId: string, cacheArn: string, userId: string) => {
      close();
      const mine = ++attempt.current;
      setConnecting(true);
      try {
        const answer = await valkey.connect(tunnelId, cacheArn, userId);
        if (attempt.current !== mine) {
          valkey.close(answer.sessionId).catch(() => {});
          return;
        }
        const next: Connection = { sessionId: answer.sessionId, tunnelId, cacheArn, userId, answer, health: 'ok' };
        current.current = next;
        setConnection(next);
      } catch (e) {
        if (attempt.current === mine) setConnectError(errorText(e, s.connectFailed));
      } finally {
        if (attempt.current === mine) setConnecting(false);
      }
    },
    [close],
  );

  useEffect(() => () => close(), [close]);

  const ping = useCallback(async () => {
    const open = current.current;
    if (!open) return;
    try {
      const answer = await valkey.ping(open.sessionId);
      if (current.current?.sessionId !== open.sessionId) return;
      const health = answer.status === 'lost' ? 'lost' : 'ok';
      setConnection((c) => (c && c.sessionId === open.sessionId && c.health !== health ? { ...c, health } : c));
      setWriteSwitch(writeSwitchFrom(answer, Date.now()));
    } catch {
      if (current.current?.sessionId !== open.sessionId) return;
      setConnection((c) => (c && c.sessionId === open.sessionId ? { ...c, health: 'lost' } : c));
      setWriteSwitch(WRITES_OFF);
    }
  }, []);

  const sessionId = connection?.sessionId ?? null;
  useEffect(() => {
    if (!sessionId || !watching) return;
    const timer = setInterval(() => void ping(), PING_EVERY_MS);
    return () => clearInterval(timer);
  }, [sessionId, watching, ping]);

  useEffect(() => {
    if (!writes.on) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), SWITCH_TICK_MS);
    return () => clearInterval(timer);
  }, [writes]);

  const setWrites = useCallback(async (on: boolean) => {
    const open = current.current;
    if (!open) return;
    setSwitching(true);
    setSwitchError(null);
    try {
      const answer = await valkey.setWrites(open.sessionId, on);
      if (current.current?.sessionId === open.sessionId) setWriteSwitch(writeSwitchFrom(answer, Date.now()));
    } catch (e) {
      if (current.current?.sessionId === open.sessionId) setSwitchError(errorText(e, s.setWritesFailed));
    } finally {
      setSwitching(false);
    }
  }, []);

  const requestWrite = useCallback((r: WriteRequest) => {
    setWriteError(null);
    setNotice(null);
    setPending(r);
  }, []);
  const cancelWrite = useCallback(() => setPending(null), []);

  const confirmWrite = useCallback(
    async (user: CacheUser | null) => {
      const open = current.current;
      const r = pending;
      if (!open || !r) return;
      setWriting(true);
      try {
        const answer = await valkey.write(open.sessionId, r.op);
        if (current.current?.sessionId !== open.sessionId) return;
        setWriteSwitch(writeSwitchFrom(answer, Date.now()));
        setNotice(writeNotice(answer, !!r.publish));
        setPending(null);
        r.onDone?.();
      } catch (e) {
        if (current.current?.sessionId !== open.sessionId) return;
        setWriteError(writeFailureText(errorText(e, s.writeFailed), user));
        setPending(null);
        void ping();
      } finally {
        setWriting(false);
      }
    },
    [pending, ping],
  );

  return {
    connection,
    connecting,
    connectError,
    writes,
    now,
    writesAllowed: writesOn(writes, now),
    switching,
    switchError,
    pending,
    writing,
    notice,
    writeError,
    connect,
    close,
    setWrites,
    requestWrite,
    cancelWrite,
    confirmWrite,
    dismissNotice: () => {
      setNotice(null);
      setWriteError(null);
    },
  };
}
