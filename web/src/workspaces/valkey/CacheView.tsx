import { RefreshCw } from 'lucide-react';
import type { ReactNode } from 'react';
import { TunnelGate, type GateCopy } from '../../components/tunnel/TunnelGate';
import { tunnelStateLabel } from '../../components/tunnel/tunnelClient';
import type { TunnelConnection } from '../../components/tunnel/tunnelConnection';
import CopyTitle from '../../controls/CopyTitle';
import { EmptyState, IconButton, LoadingLine, MetricStrip, Notice, StatusChip } from '../../kit';
import { Overview } from './CacheOverview';
import { ConnectionBar } from './ConnectionBar';
import { m } from './messages';
import { sessionMessages as sm } from './sessionMessages';
import { canBrowse, unsupportedText } from './sessionModel';
import type { Tab } from './useCacheTabs';
import type { ValkeyCaches } from './useValkeyCaches';
import type { ValkeySession } from './useValkeySession';
import { authLabel, clusterModeLabel, endpointText, engineText, nodesText, statusTone, type CacheUser, type ValkeyCache } from './valkeyModel';

const TABS: [Tab, string][] = [
  ['overview', sm.tabOverview],
  ['keys', sm.tabKeys],
  ['pubsub', sm.tabPubsub],
  ['streams', sm.tabStreams],
];

const gateCopy: GateCopy = {
  name: sm.gateName,
  via: sm.via,
  waiting: (t) => sm.waiting(t.name, tunnelStateLabel(t.state, t.attempt)),
  stopped: (t) => sm.stopped(t.name),
  startTitle: sm.startTitle,
  emptyTitle: sm.gateEmptyTitle,
  emptyDescription: sm.gateEmptyBody,
  readOnly: sm.gateNote,
};

/** The chosen cache: its head and figures, the tabs, the overview and the gated session tabs. */
export function CacheView({ selected, caches, tab, onTab, visited, connection, onOpenTunnels, user, session, onChooseUser, children }: {
  selected: ValkeyCache;
  caches: ValkeyCaches;
  tab: Tab;
  onTab: (tab: Tab) => void;
  visited: ReadonlySet<Tab>;
  connection: TunnelConnection;
  onOpenTunnels?: () => void;
  user: CacheUser | null;
  session: ValkeySession;
  onChooseUser: (id: string) => void;
  /** The session behind the gate, for the ready tunnel. */
  children: (tunnelId: string) => ReactNode;
}) {
  const { detail, users, readUsers, busy, errors, refreshCache } = caches;
  const nodes = nodesText(selected);
  const status = detail?.status ?? selected.status;
  return (
    <div className="valkey__cache">
      <div className="valkey__head">
        <CopyTitle
          value={selected.id}
          copies={[
            { label: m.arn, value: selected.arn },
            { label: m.primaryEndpoint, value: endpointText(selected.primary) },
            { label: m.readerEndpoint, value: endpointText(selected.reader) },
          ]}
        />
        {status && <StatusChip tone={statusTone(status)}>{status}</StatusChip>}
        <span className="spacer" />
        <IconButton label={m.refreshCache} icon={<RefreshCw size={14} />} busy={busy === 'describe'} onClick={refreshCache} />
      </div>
      <MetricStrip
        items={[
          { label: m.engine, value: engineText(selected) },
          nodes,
          { label: m.clusterMode, value: clusterModeLabel(selected.clusterMode) },
          { label: m.tlsLabel, value: selected.tls ? m.required : m.off, tone: selected.tls ? undefined : 'warning' },
          { label: m.auth, value: authLabel(selected.auth) },
        ]}
      />
      <div className="valkey__tabs" role="tablist" aria-label={sm.tabs}>
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" className="valkey__tab-button" aria-selected={tab === id} onClick={() => onTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'overview' && (
        <div className="valkey__body" role="tabpanel">
          {errors.describe && <div className="valkey__section"><Notice>{errors.describe}</Notice></div>}
          {!detail && !errors.describe && <LoadingLine label={m.readingCache} />}
          {detail && <Overview d={detail} cache={selected} users={users} />}
        </div>
      )}
      {tab !== 'overview' && !canBrowse(selected) && (
        <div className="valkey__body" role="tabpanel">
          <EmptyState title={sm.unsupportedTitle} description={unsupportedText(selected)} />
        </div>
      )}
      {canBrowse(selected) && visited.size > 0 && (
        <div className="valkey__tabpanel" role="tabpanel" hidden={tab === 'overview'}>
          <TunnelGate
            connection={connection}
            copy={gateCopy}
            onOpenTunnels={onOpenTunnels}
            bar={<ConnectionBar users={readUsers} user={user} session={session} onChoose={onChooseUser} />}
          >
            {children}
          </TunnelGate>
        </div>
      )}
    </div>
  );
}
