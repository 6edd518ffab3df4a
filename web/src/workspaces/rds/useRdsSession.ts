import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { postgres } from './commands';
import { m } from './messages';
import type { ConnectRequest, SavedConnection } from './rdsModel';

// The PostgreSQL session of the chosen target: the saved connections, connecting (and switching
// database on the same server), the session's health, and closing the old session whenever
// another one takes its place or the workspace goes.

export interface Session {
  sessionId: string;
  targetKey: string;
  mode: string;
  user: string;
  database: string;
  /** Set when the local store could not be opened: nothing is saved this run. */
  storageNotice?: string | null;
}

export type Health = 'ok' | 'lost';

export function useRdsSession(inShell: boolean) {
  const [saved, setSaved] = useState<SavedConnection[]>([]);
  const [connecting, setConnecting] = useState(false);
  const [connectError, setConnectError] = useState<string | null>(null);
  const [session, setSession] = useState<Session | null>(null);
  const [health, setHealth] = useState<Health>('ok');
  const [healthRound, setHealthRound] = useState(0);
  const [switchError, setSwitchError] = useState<string | null>(null);
  const lastRequest = useRef<ConnectRequest | null>(null);
  const sessionRef = useRef<Session | null>(null);

  const installSession = useCallback((next: Session | null) => {
    const previous = sessionRef.current;
    if (previous && previous.sessionId !== next?.sessionId) void postgres.close(previous.sessionId).catch(() => undefined);
    sessionRef.current = next;
    setSession(next);
    setHealth('ok');
  }, []);

  useEffect(() => () => installSession(null), [installSession]);

  const loadSaved = useCallback(() => {
    if (!inShell) return;
    postgres
      .savedConnections()
      .then((a) => setSaved(Array.isArray(a) ? (a as SavedConnection[]) : []))
      .catch(() => undefined);
  }, [inShell]);

  const connect = async (request: ConnectRequest) => {
    setConnecting(true);
    setConnectError(null);
    setSwitchError(null);
    try {
      const s = (await postgres.connect(request)) as Session;
      lastRequest.current = request;
      installSession({ ...s, targetKey: request.targetKey });
      loadSaved();
    } catch (e) {
      setConnectError(errorText(e, m.loadFallback));
    } finally {
      setConnecting(false);
    }
  };

  const switchDatabase = (database: string) => {
    const last = lastRequest.current;
    if (!last || !session || database === session.database) return;
    setSwitchError(null);
    void postgres
      .connect({ ...last, database })
      .then((s) => {
        lastRequest.current = { ...last, database };
        installSession({ ...(s as Session), targetKey: last.targetKey });
        loadSaved();
      })
      .catch((e) => setSwitchError(m.switchFailed(errorText(e, m.loadFallback))));
  };

  const reconnect = () => lastRequest.current && void connect(lastRequest.current);
  const checkHealth = () => setHealthRound((n) => n + 1);

  return {
    saved,
    loadSaved,
    session,
    sessionRef,
    installSession,
    health,
    setHealth,
    healthRound,
    checkHealth,
    connecting,
    connectError,
    setConnectError,
    switchError,
    connect,
    switchDatabase,
    reconnect,
  };
}

export type RdsSession = ReturnType<typeof useRdsSession>;

// Health: a ping at once and every 30 seconds while the page is visible; a failed ping counts
// as busy and changes nothing; "lost" is asked again after 3 seconds before it is believed.
export function useSessionHealth({ session, sessionRef, setHealth, healthRound }: RdsSession, active: boolean) {
  useEffect(() => {
    if (!session || !active) return;
    const id = session.sessionId;
    let live = true;
    let recheck: number | undefined;
    const ask = () => postgres.ping(id).then((a) => String(a)).catch(() => 'busy');
    const ping = () => {
      if (document.visibilityState !== 'visible') return;
      void ask().then((answer) => {
        if (!live || answer === 'busy') return;
        if (answer !== 'lost') {
          setHealth('ok');
          return;
        }
        window.clearTimeout(recheck);
        recheck = window.setTimeout(() => {
          void ask().then((again) => {
            if (live && sessionRef.current?.sessionId === id && again !== 'busy') setHealth(again === 'lost' ? 'lost' : 'ok');
          });
        }, 3_000);
      });
    };
    ping();
    const timer = window.setInterval(ping, 30_000);
    document.addEventListener('visibilitychange', ping);
    return () => {
      live = false;
      window.clearInterval(timer);
      window.clearTimeout(recheck);
      document.removeEventListener('visibilitychange', ping);
    };
  }, [session, active, healthRound]); // eslint-disable-line react-hooks/exhaustive-deps
}
