import { useCallback, useEffect, useState } from 'react';
import { invoke, listen } from '../../bridge';
import { errorText } from '../../commands/errorText';
import type { Tone } from '../../kit';
import { tunnelMessages as t } from './messages';

// What the pages that reach a resource through a saved tunnel need of the tunnels: the snapshot
// the back end sends, followed through "tunnels-changed", the words and tones of a tunnel's
// state, and starting one.

export type TunnelState = 'stopped' | 'connecting' | 'connected' | 'reconnecting' | 'stale' | 'signIn' | 'closed';
export type TunnelKind = 'rds' | 'msk' | 'valkey' | 'custom';

export interface TunnelView {
  id: string;
  name: string;
  profile: string;
  region: string;
  kind: TunnelKind;
  resource: string | null;
  forwards: { host: string; port: number }[];
  state: TunnelState;
  attempt?: number | null;
  reason?: string | null;
}

export interface TunnelsSnapshot {
  tunnels: TunnelView[];
  maxSessions: number;
  sessionsUsed: number;
}

const STATES: Record<TunnelState, { label: string; tone: Tone }> = {
  connecting: { label: t.connecting, tone: 'warning' },
  connected: { label: t.connected, tone: 'success' },
  reconnecting: { label: t.reconnecting, tone: 'warning' },
  stale: { label: t.stale, tone: 'warning' },
  signIn: { label: t.signIn, tone: 'danger' },
  closed: { label: t.stopped, tone: 'danger' },
  stopped: { label: t.stopped, tone: 'muted' },
};

export function tunnelStateLabel(state: string, attempt?: number | null): string {
  if (state === 'reconnecting' && typeof attempt === 'number') return t.reconnectingAttempt(attempt);
  return STATES[state as TunnelState]?.label ?? state;
}

export function tunnelStateTone(state: string): Tone {
  return STATES[state as TunnelState]?.tone ?? 'neutral';
}

/** A tunnel is active (running or on its way) in every state but stopped, closed and signIn. */
export function isTunnelActive(state: string): boolean {
  return state !== 'stopped' && state !== 'closed' && state !== 'signIn';
}

export const tunnelClient = {
  list: () => invoke<TunnelsSnapshot>('list_tunnels'),
  start: (id: string) => invoke<TunnelsSnapshot>('start_tunnel', { id }),
};

/**
 * The tunnels snapshot, read once on mount and then replaced by every "tunnels-changed" payload.
 * A subscription confirmed after unmount is given up at once.
 */
export function useTunnelsSnapshot(): { snapshot: TunnelsSnapshot | null; error: string; refresh: () => void; install: (s: TunnelsSnapshot) => void } {
  const [snapshot, setSnapshot] = useState<TunnelsSnapshot | null>(null);
  const [error, setError] = useState('');
  const refresh = useCallback(() => {
    tunnelClient
      .list()
      .then((s) => {
        setSnapshot(s);
        setError('');
      })
      .catch((e) => setError(errorText(e, t.readFailed)));
  }, []);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    listen<TunnelsSnapshot>('tunnels-changed', (event) => {
      if (live) setSnapshot(event.payload);
    })
      .then((unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      })
      .catch(() => undefined);
    refresh();
    return () => {
      live = false;
      stop?.();
    };
  }, [refresh]);
  return { snapshot, error, refresh, install: setSnapshot };
}
