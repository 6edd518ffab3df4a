import { useCallback, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { readSetting, writeSetting } from '../../lib/storage';
import { tunnelMessages as t } from './messages';
import { isTunnelActive, tunnelClient, useTunnelsSnapshot, type TunnelKind, type TunnelView } from './tunnelClient';

// Which saved tunnel reaches a resource (a cluster or a cache): the one the user picked for it
// (remembered in page memory and in a local setting), else the first active one, else the first.

export interface TunnelConnection {
  tunnels: TunnelView[];
  chosen: TunnelView | null;
  ready: TunnelView | null;
  starting: boolean;
  error: string;
  pick: (id: string) => void;
  start: () => Promise<void>;
}

// Picks made in this page, ahead of the local setting.
const remembered = new Map<string, string>();

export function tunnelsForResource(tunnels: readonly TunnelView[], kind: TunnelKind, resource: string): TunnelView[] {
  return tunnels.filter((x) => x.kind === kind && x.resource === resource);
}

/** The tunnel to use: the remembered one when it still exists, else the first active, else the first. */
export function chooseTunnel(tunnels: readonly TunnelView[], rememberedId: string | null | undefined): TunnelView | null {
  if (rememberedId) {
    const found = tunnels.find((x) => x.id === rememberedId);
    if (found) return found;
  }
  return tunnels.find((x) => isTunnelActive(x.state)) ?? tunnels[0] ?? null;
}

export function rememberedTunnel(storageKey: string): string | null {
  return remembered.get(storageKey) ?? readSetting(storageKey);
}

export function rememberTunnel(storageKey: string, id: string): void {
  remembered.set(storageKey, id);
  writeSetting(storageKey, id);
}

/** For tests: forgets the picks held in page memory. */
export function forgetRememberedTunnels(): void {
  remembered.clear();
}

export function useTunnelConnection(kind: TunnelKind, resource: string, storagePrefix: string): TunnelConnection {
  const { snapshot, install } = useTunnelsSnapshot();
  const storageKey = `${storagePrefix}${resource}`;
  const [pickedId, setPickedId] = useState<{ key: string; id: string } | null>(null);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [starting, setStarting] = useState(false);
  const tunnels = useMemo(() => tunnelsForResource(snapshot?.tunnels ?? [], kind, resource), [snapshot, kind, resource]);
  const wanted = pickedId?.key === storageKey ? pickedId.id : rememberedTunnel(storageKey);
  const chosen = chooseTunnel(tunnels, wanted);
  const ready = chosen && chosen.state === 'connected' ? chosen : null;

  const pick = useCallback(
    (id: string) => {
      rememberTunnel(storageKey, id);
      setPickedId({ key: storageKey, id });
      setErrors((all) => ({ ...all, [resource]: '' }));
    },
    [storageKey, resource],
  );

  const chosenId = chosen?.id ?? null;
  const start = useCallback(async () => {
    if (!chosenId) return;
    setStarting(true);
    try {
      const next = await tunnelClient.start(chosenId);
      if (next && Array.isArray(next.tunnels)) install(next);
    } catch (e) {
      setErrors((all) => ({ ...all, [resource]: errorText(e, t.startFailed) }));
    } finally {
      setStarting(false);
    }
  }, [chosenId, resource, install]);

  return { tunnels, chosen, ready, starting, error: errors[resource] ?? '', pick, start };
}
