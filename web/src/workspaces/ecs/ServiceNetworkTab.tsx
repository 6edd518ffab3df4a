import { Boxes, Cloud, Database, Globe, HardDrive, Link2, MemoryStick, Network, Plug, RefreshCw, Router, Scale, Server, Ship, X, Zap, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { ResizablePanel } from '../../components/ResizablePanel';
import { errorText } from '../../commands/errorText';
import { ArrowMarkers, GraphCanvas, LegendBox, NodeBox } from '../../controls/Graph';
import { Button, ColumnList, LoadingLine, MetricStrip, Notice, SegmentedControl, type ListColumn, type MetricItem } from '../../kit';
import { formatBytes, formatCount } from '../../lib/format';
import {
  DEFAULT_NETWORK_RANGE,
  edgeWidth,
  groupNodes,
  isBlocked,
  layoutMap,
  NETWORK_RANGES,
  NetworkMapCache,
  nodeSubline,
  NODE_HEIGHT,
  nodeTraffic,
  sourceText,
  taskCountText,
  type EcsNetworkMap,
  type MapNode,
  type NetworkDomain,
  type NetworkPeer,
  type NetworkPeerPort,
} from './networkMapModel';
import { nm } from './networkMessages';
import './networkTab.css';

// Maps survive for the page's life, five minutes each.
const cache = new NetworkMapCache();

// The connection detail pane's width, kept across sessions.
const PANEL_KEY = 'calderix.ecsNetwork.panelWidth';
const PANEL_WIDTH = 420;

const TONES = {
  active: { fill: 'var(--accent-blue)' },
  rejected: { fill: 'var(--text-danger)' },
  idle: { fill: 'var(--text-tertiary)' },
};

// Each kind of peer has its own icon; an unknown kind gets the plain network one.
const KIND_ICONS: Record<string, LucideIcon> = {
  elasticache: MemoryStick, rds: Database, 'load-balancer': Scale, 'nat-gateway': Router, 'vpc-endpoint': Plug, lambda: Zap,
  'ecs-task': Boxes, peer: Link2, ec2: Server, 'eks-node': Ship, efs: HardDrive, internet: Globe, 'aws-service': Cloud,
};

function KindIcon({ kind }: { kind: string }) {
  const Icon = KIND_ICONS[kind] ?? Network;
  return <Icon size={16} aria-hidden className="ecs-net__kind" data-kind={kind} />;
}

function curve(x1: number, y1: number, x2: number, y2: number) {
  const mid = (x1 + x2) / 2;
  return `M${x1} ${y1} C${mid} ${y1} ${mid} ${y2} ${x2} ${y2}`;
}

/** A row of a connections or domains list until it is measured: one line. */
const NET_ROW = 23;

/** One port of one address of a node: a row of its connections. */
type Connection = { peer: NetworkPeer; port: NetworkPeerPort };
const connectionsOf = (node: MapNode): Connection[] => node.peers.flatMap((peer) => peer.ports.map((port) => ({ peer, port })));
const connectionKey = ({ peer, port }: Connection) => `${peer.address}-${port.port}-${port.protocol}-${port.direction}`;
const CONNECTION_COLUMNS: readonly ListColumn<Connection>[] = [
  { label: nm.address, cell: (c) => c.peer.address },
  { label: nm.port, cell: ({ port }) => (port.portName ? `${port.port} (${port.portName})` : `${port.port}/${port.protocol}`) },
  { label: nm.sent, cell: (c) => formatBytes(c.port.bytesSent) },
  { label: nm.received, cell: (c) => formatBytes(c.port.bytesReceived) },
  { label: nm.flowRecords, cell: (c) => formatCount(c.port.flows) },
  { label: nm.rejected, cell: (c) => (c.port.rejectedFlows ? formatCount(c.port.rejectedFlows) : '') },
  { label: nm.domainsColumn, cell: (c) => c.peer.domains.join(', ') },
];

const domainKey = (d: NetworkDomain) => d.name;
const DOMAIN_COLUMNS: readonly ListColumn<NetworkDomain>[] = [
  { label: nm.domain, cell: (d) => d.name },
  { label: nm.lookups, cell: (d) => formatCount(d.lookups) },
  { label: nm.failedColumn, cell: (d) => (d.failures ? formatCount(d.failures) : '') },
  { label: nm.answers, cell: (d) => d.addresses.join(', ') },
];

function Detail({ node, onClose }: { node: MapNode; onClose: () => void }) {
  const blocked = isBlocked(node);
  const ports = node.ports.slice(0, 8).join(', ') + (node.ports.length > 8 ? ` +${node.ports.length - 8}` : '');
  const interfaces = node.peers.map((p) => p.interfaceId).filter((i): i is string => !!i).slice(0, 3);
  return (
    <aside className="ecs-net__detail" aria-label={node.label}>
      <div className="ecs-net__detail-head">
        <KindIcon kind={node.kind} />
        <strong className="ecs-net__detail-title">{node.label}</strong>
        <Button variant="ghost" aria-label={nm.closeDetails} onClick={onClose}>
          <X size={14} />
        </Button>
      </div>
      <div className="ecs__muted">{node.side === 'out' ? nm.calledBy : nm.calls}</div>
      {blocked && <Notice tone="warning">{nm.blockedExplained}</Notice>}
      <dl className="ecs-net__facts">
        <dt>{nm.sent}</dt><dd>{formatBytes(node.sent)}</dd>
        <dt>{nm.received}</dt><dd>{formatBytes(node.received)}</dd>
        <dt>{nm.flowRecords}</dt><dd>{formatCount(node.flows)}</dd>
        <dt>{nm.rejected}</dt><dd>{formatCount(node.rejected)}</dd>
        <dt>{nm.addresses}</dt><dd>{node.peers.length}</dd>
        <dt>{nm.ports}</dt><dd title={node.ports.join(', ')}>{ports}</dd>
        {node.peers[0]?.interfaceId && (<><dt>{nm.networkInterface}</dt><dd>{interfaces.join(', ')}</dd></>)}
      </dl>
      <ColumnList items={connectionsOf(node)} itemKey={connectionKey} columns={CONNECTION_COLUMNS} label={nm.connectionsOf(node.label)} role="list" rowHeight={NET_ROW} fixedHeight className="ecs-net__table ecs-net__rows ecs-net__connections" />
    </aside>
  );
}

/** The Network tab of an ECS service: whom its tasks talk to, from flow logs and DNS query logs. */
export function ServiceNetworkTab({ profile, region, cluster, service }: { profile: string; region: string; cluster: string; service: string }) {
  const [range, setRange] = useState<number>(DEFAULT_NETWORK_RANGE);
  const [map, setMap] = useState<EcsNetworkMap | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const request = useRef(0);

  const load = useCallback(
    async (force: boolean) => {
      const key = NetworkMapCache.key([profile, region, cluster, service, range]);
      const cached = force ? undefined : cache.get(key, Date.now());
      const n = ++request.current;
      if (cached) {
        setMap(cached);
        setError(null);
        setLoading(false);
        return;
      }
      setLoading(true);
      setError(null);
      try {
        const answer = (await invoke('get_ecs_network_map', { profile, region, cluster, service, rangeMinutes: range })) as EcsNetworkMap;
        if (n !== request.current) return;
        cache.set(key, answer, Date.now());
        setMap(answer);
      } catch (e) {
        if (n !== request.current) return;
        setError(errorText(e, nm.failed));
      } finally {
        if (n === request.current) setLoading(false);
      }
    },
    [profile, region, cluster, service, range],
  );

  useEffect(() => {
    setSelected(null);
    void load(false);
  }, [load]);

  const nodes = useMemo(() => groupNodes(map?.peers ?? []), [map]);
  const layout = useMemo(() => layoutMap(map?.service ?? service, nodes), [map, nodes, service]);
  const busiest = nodes.reduce((m, n) => Math.max(m, nodeTraffic(n)), 0);
  const destinations = nodes.filter((n) => n.side === 'out');
  const callers = nodes.filter((n) => n.side === 'in');
  const anyRejected = nodes.some((n) => n.rejected > 0);
  const selectedNode = nodes.find((n) => n.id === selected) ?? null;

  const summary: MetricItem[] = map && map.peers.length
    ? [
        { label: nm.destinations, value: <>{destinations.length}<span className="ecs-net__hint">{callers.length === 1 ? nm.oneCaller : nm.callers(callers.length)}</span></>, title: nm.destinationsTip },
        { label: nm.sent, value: formatBytes(nodes.reduce((s, n) => s + n.sent, 0)) },
        { label: nm.received, value: formatBytes(nodes.reduce((s, n) => s + n.received, 0)) },
        { label: nm.busiest, value: destinations[0] ? <>{formatBytes(nodeTraffic(destinations[0]))}<span className="ecs-net__hint">{destinations[0].label}</span></> : '—', title: destinations[0] ? `${formatBytes(nodeTraffic(destinations[0]))} · ${destinations[0].label}` : undefined },
        { label: nm.rejected, value: formatCount(nodes.reduce((s, n) => s + n.rejected, 0)), tone: anyRejected ? 'danger' : undefined, title: nm.rejectedTip },
      ]
    : [];

  const edge = (n: MapNode, x1: number, y1: number, x2: number, y2: number) => {
    const blocked = isBlocked(n);
    const tone = n.id === selected ? 'active' : blocked ? 'rejected' : 'idle';
    return (
      <path
        key={`e-${n.id}`}
        d={curve(x1, y1, x2, y2)}
        fill="none"
        stroke={tone === 'rejected' ? 'var(--text-danger)' : tone === 'active' ? 'var(--accent-blue)' : 'var(--border-primary)'}
        strokeWidth={edgeWidth(n, busiest)}
        strokeDasharray={blocked ? '5 4' : undefined}
        markerEnd={`url(#ecs-net-${tone})`}
        data-edge={n.id}
      />
    );
  };

  const describe = (n: MapNode) =>
    `${n.label}, ${n.side === 'in' ? nm.callsThis : nm.calledByThis}: ${formatBytes(n.sent)} sent, ${formatBytes(n.received)} received${n.rejected ? `, ${n.rejected} rejected` : ''}`;

  const drawNode = (n: MapNode, x: number, y: number, w: number) => {
    const blocked = isBlocked(n);
    return (
      <NodeBox
        key={n.id}
        x={x}
        y={y}
        w={w}
        h={NODE_HEIGHT}
        title={n.label}
        sub={nodeSubline(n)}
        subTone={n.rejected ? 'var(--text-danger)' : undefined}
        meta={blocked ? undefined : formatBytes(nodeTraffic(n))}
        description={describe(n)}
        selected={n.id === selected}
        stroke={n.rejected ? 'var(--text-danger)' : undefined}
        dim={blocked && n.id !== selected}
        onSelect={() => setSelected((s) => (s === n.id ? null : n.id))}
      />
    );
  };

  return (
    <div className="ecs-net">
      <div className="ecs__row ecs-net__bar">
        <span className="ecs__muted">{map ? sourceText(map) : nm.fromFlowLogs}</span>
        <span className="grow" />
        <SegmentedControl
          label={nm.timeRange}
          value={String(range)}
          options={NETWORK_RANGES.map((r) => ({ value: String(r.minutes), label: r.label }))}
          onChange={(v) => setRange(Number(v))}
        />
        <Button variant="ghost" aria-label={nm.refresh} title={nm.refresh} onClick={() => void load(true)} disabled={loading}>
          <RefreshCw size={14} />
        </Button>
      </div>
      {error && <Notice>{error}</Notice>}
      {loading && <LoadingLine label={map ? nm.refreshing : nm.querying} />}
      {map?.flowLogIssue && <Notice tone="warning">{map.flowLogIssue}</Notice>}
      {map && summary.length > 0 && <MetricStrip items={summary} />}
      {map && !map.peers.length && !map.flowLogIssue && (
        <div className="ecs-net__empty">
          <strong>{nm.noTraffic}</strong>
          <div className="ecs__muted">{nm.noTrafficDetail}</div>
        </div>
      )}
      {map && map.peers.length > 0 && (
        <div className="ecs-net__body">
          <div className="ecs-net__canvas" style={{ height: Math.min(560, Math.max(220, layout.height + 80)) }}>
            <GraphCanvas
              width={layout.width}
              height={layout.height}
              label={nm.mapLabel(map.service)}
              overlay={<LegendBox items={[{ label: nm.lineWidth, color: 'var(--text-tertiary)' }, ...(anyRejected ? [{ label: nm.rejected, color: 'var(--text-danger)' }] : [])]} />}
            >
              <ArrowMarkers id="ecs-net" tones={TONES} />
              {layout.callers.map((p) => edge(p.node, p.x + p.w, p.y + NODE_HEIGHT / 2, layout.service.x, layout.service.y + NODE_HEIGHT / 2))}
              {layout.destinations.map((p) => edge(p.node, layout.service.x + layout.service.w, layout.service.y + NODE_HEIGHT / 2, p.x, p.y + NODE_HEIGHT / 2))}
              <NodeBox x={layout.service.x} y={layout.service.y} w={layout.service.w} h={NODE_HEIGHT} title={map.service} sub={taskCountText(map.taskAddresses.length)} stroke="var(--accent-blue)" />
              {layout.callers.map((p) => drawNode(p.node, p.x, p.y, p.w))}
              {layout.destinations.map((p) => drawNode(p.node, p.x, p.y, p.w))}
            </GraphCanvas>
          </div>
          {selectedNode && (
            <ResizablePanel storageKey={PANEL_KEY} defaultWidth={PANEL_WIDTH} label={nm.detailPane} className="ecs-net__panel">
              <Detail node={selectedNode} onClose={() => setSelected(null)} />
            </ResizablePanel>
          )}
        </div>
      )}
      {map && map.domains.length > 0 && (
        <section className="ecs-net__domains" aria-label={nm.domainsTitle(map.domains.length)}>
          <h4>{nm.domainsTitle(map.domains.length)}</h4>
          <ColumnList items={map.domains} itemKey={domainKey} columns={DOMAIN_COLUMNS} label={nm.domainsTitle(map.domains.length)} role="list" rowHeight={NET_ROW} className="ecs-net__table ecs-net__rows ecs-net__domain-list" />
        </section>
      )}
      {map && (
        <div className="ecs-net__notes ecs__muted">
          {map.truncated && <p>{nm.truncated}</p>}
          {map.dnsIssue && <p className="ecs-net__dns-note">{map.dnsIssue}</p>}
          <p>{nm.latencyNote}</p>
        </div>
      )}
    </div>
  );
}

export default ServiceNetworkTab;
