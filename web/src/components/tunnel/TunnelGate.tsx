import { Cable } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button, EmptyState, Notice, Select, StatusChip } from '../../kit';
import { tunnelMessages as t } from './messages';
import { isTunnelActive, tunnelStateLabel, tunnelStateTone, type TunnelView } from './tunnelClient';
import type { TunnelConnection } from './tunnelConnection';
import './tunnel.css';

// The gate in front of a view that talks to a resource through a tunnel: pick the tunnel, see its
// state, start it, and only once it is connected show the view.

export interface GateCopy {
  name: string;
  via: string;
  waiting: (tunnel: TunnelView) => string;
  stopped: (tunnel: TunnelView) => string;
  startTitle: string;
  emptyTitle: string;
  emptyDescription: string;
  readOnly: string;
}

export function TunnelBar({ connection, copy, children }: { connection: TunnelConnection; copy: GateCopy; children?: ReactNode }) {
  const { chosen, tunnels, starting } = connection;
  if (!chosen) return null;
  return (
    <div className="tunnel-bar" role="group" aria-label={t.connection(copy.name)}>
      <Cable size={14} aria-hidden className="tunnel-bar__icon" />
      <span className="tunnel-bar__via">{copy.via}</span>
      <Select
        label={t.tunnelSelect(copy.name)}
        value={chosen.id}
        options={tunnels.map((x) => ({ value: x.id, label: x.name, detail: tunnelStateLabel(x.state, x.attempt) }))}
        onChange={connection.pick}
        bordered
      />
      <StatusChip tone={tunnelStateTone(chosen.state)} title={chosen.reason ?? undefined} live>
        {tunnelStateLabel(chosen.state, chosen.attempt)}
      </StatusChip>
      {!isTunnelActive(chosen.state) && (
        <Button title={copy.startTitle} isLoading={starting} onClick={() => void connection.start()}>
          {t.startTunnel}
        </Button>
      )}
      {children}
      <span className="spacer" />
      <span className="tunnel-bar__note">{copy.readOnly}</span>
    </div>
  );
}

export function TunnelGate({ connection, copy, onOpenTunnels, bar, children }: {
  connection: TunnelConnection;
  copy: GateCopy;
  onOpenTunnels?: () => void;
  bar?: ReactNode;
  children: (tunnelId: string) => ReactNode;
}) {
  const { chosen, ready, starting, error } = connection;
  if (!chosen) {
    return (
      <div className="tunnel-gate">
        <EmptyState
          icon={<Cable size={18} />}
          title={copy.emptyTitle}
          description={copy.emptyDescription}
          action={onOpenTunnels && <Button onClick={onOpenTunnels}>{t.openTunnels}</Button>}
        />
      </div>
    );
  }
  let body: ReactNode;
  if (ready) body = children(ready.id);
  else if (isTunnelActive(chosen.state)) body = <EmptyState title={t.waitingTitle} description={copy.waiting(chosen)} />;
  else
    body = (
      <EmptyState
        title={t.notRunningTitle}
        description={chosen.reason || copy.stopped(chosen)}
        action={
          <Button variant="primary" title={copy.startTitle} isLoading={starting} onClick={() => void connection.start()}>
            {t.startTunnel}
          </Button>
        }
      />
    );
  return (
    <div className="tunnel-gate">
      <TunnelBar connection={connection} copy={copy}>
        {bar}
      </TunnelBar>
      {error && <Notice>{error}</Notice>}
      <div className="tunnel-gate__body">{body}</div>
    </div>
  );
}
