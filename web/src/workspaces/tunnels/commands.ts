import { invoke, listen } from '../../bridge';
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { m } from './messages';
import type { DetectRequest, DetectResult, LocalSetup, SavedTunnel, TestResult, TunnelsSnapshot } from './tunnelsModel';
import { savedForm } from './tunnelsModel';

// The tunnel client: the tunnel commands, and the snapshot hook that follows "tunnels-changed".
// The Tunnels, RDS, Valkey and MSK workspaces share it.

export const tunnels = {
  listTunnels: () => invoke<TunnelsSnapshot>('list_tunnels'),
  save: (tunnel: SavedTunnel) => invoke<TunnelsSnapshot>('save_tunnel', { tunnel: savedForm(tunnel) }),
  remove: (id: string) => invoke<TunnelsSnapshot>('delete_tunnel', { id }),
  start: (id: string) => invoke<TunnelsSnapshot>('start_tunnel', { id }),
  stop: (id: string) => invoke<TunnelsSnapshot>('stop_tunnel', { id }),
  reconnect: (id: string) => invoke<TunnelsSnapshot>('reconnect_tunnel', { id }),
  test: (tunnel: SavedTunnel) => invoke<TestResult>('test_tunnel', { tunnel: savedForm(tunnel) }),
  localSetup: (id: string) => invoke<LocalSetup>('tunnel_local_setup', { id }),
  setMaxSessions: (max: number) => invoke<TunnelsSnapshot>('set_tunnel_max_sessions', { max }),
  detect: (request: DetectRequest) => invoke<DetectResult>('detect_tunnel_candidates', { request }),
};

export const TUNNELS_CHANGED = 'tunnels-changed';

export interface TunnelsHook {
  snapshot: TunnelsSnapshot | null;
  error: string;
  refresh: () => Promise<void>;
  setSnapshot: (snapshot: TunnelsSnapshot) => void;
}

/**
 * The snapshot (null until the first answer) and the last list error. Reads it once on mount and
 * then takes every "tunnels-changed" payload; the subscription is dropped on unmount, also when it
 * is confirmed only afterwards.
 */
export function useTunnels(): TunnelsHook {
  const [snapshot, setSnapshot] = useState<TunnelsSnapshot | null>(null);
  const [error, setError] = useState('');

  const refresh = useCallback(async () => {
    try {
      const answer = await tunnels.listTunnels();
      setSnapshot(answer);
      setError('');
    } catch (e) {
      setError(errorText(e, m.listFailed));
    }
  }, []);

  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    void refresh();
    listen<TunnelsSnapshot>(TUNNELS_CHANGED, (event) => {
      if (!gone) setSnapshot(event.payload);
    })
      .then((off) => {
        if (gone) off();
        else unlisten = off;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [refresh]);

  return { snapshot, error, refresh, setSnapshot };
}
