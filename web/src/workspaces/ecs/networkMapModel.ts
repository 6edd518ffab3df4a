// The Network tab's model: the map answer grouped into one node per peer label and direction,
// the layout of the drawing (callers left, the service in the middle, destinations right) and
// the texts of nodes and summary. Pure: no I/O.

export interface NetworkPeerPort {
  port: number;
  protocol: string;
  portName: string | null;
  direction: string;
  bytesSent: number;
  bytesReceived: number;
  packetsSent?: number;
  packetsReceived?: number;
  flows: number;
  rejectedFlows: number;
}
export interface NetworkPeer {
  address: string;
  kind: string;
  label: string;
  interfaceId: string | null;
  ecsService?: string | null;
  ports: NetworkPeerPort[];
  domains: string[];
}
export interface NetworkDomain { name: string; lookups: number; failures: number; addresses: string[] }
export interface EcsNetworkMap {
  service: string;
  taskAddresses: string[];
  vpcId: string | null;
  rangeMinutes: number;
  flowLog: { id: string; logGroup: string } | null;
  flowLogIssue: string | null;
  dnsLog: { id: string; logGroup: string } | null;
  dnsIssue: string | null;
  peers: NetworkPeer[];
  domains: NetworkDomain[];
  bytesScanned: number | null;
  truncated: boolean;
}

export type Side = 'in' | 'out';

export interface MapNode {
  id: string;
  label: string;
  kind: string;
  side: Side;
  peers: NetworkPeer[];
  sent: number;
  received: number;
  flows: number;
  rejected: number;
  ports: string[];
}

export const NETWORK_RANGES = [
  { minutes: 15, label: '15m' },
  { minutes: 60, label: '1h' },
  { minutes: 180, label: '3h' },
  { minutes: 1440, label: '24h' },
] as const;
export const DEFAULT_NETWORK_RANGE = 60;
export const MAX_NODES_PER_SIDE = 14;
export const NODE_HEIGHT = 34;
export const NODE_GAP = 12;
export const COLUMN_GAP = 96;

export const portText = (p: NetworkPeerPort) => (p.portName ? `${p.port} ${p.portName}` : `${p.port}/${p.protocol}`);
export const nodeTraffic = (n: MapNode) => n.sent + n.received;

/** A node whose flows were all rejected. */
export const isBlocked = (n: MapNode) => n.rejected > 0 && n.rejected === n.flows;

/** One node per peer label and direction; busiest first. */
export function groupNodes(peers: readonly NetworkPeer[]): MapNode[] {
  const nodes = new Map<string, MapNode>();
  for (const peer of peers) {
    for (const side of ['out', 'in'] as const) {
      const ports = peer.ports.filter((p) => (side === 'out' ? p.direction === 'outbound' : p.direction !== 'outbound'));
      if (ports.length === 0) continue;
      const id = `${side}:${peer.label}`;
      let node = nodes.get(id);
      if (!node) {
        node = { id, label: peer.label, kind: peer.kind, side, peers: [], sent: 0, received: 0, flows: 0, rejected: 0, ports: [] };
        nodes.set(id, node);
      }
      node.peers.push({ ...peer, ports });
      for (const p of ports) {
        node.sent += p.bytesSent;
        node.received += p.bytesReceived;
        node.flows += p.flows;
        node.rejected += p.rejectedFlows;
        const text = portText(p);
        if (!node.ports.includes(text)) node.ports.push(text);
      }
    }
  }
  return [...nodes.values()].sort((a, b) => nodeTraffic(b) - nodeTraffic(a));
}

export const nodeWidth = (label: string) => Math.min(300, Math.max(168, Math.round(label.length * 6.6) + 80));

export interface PlacedNode { node: MapNode; x: number; y: number; w: number }
export interface MapLayout {
  callers: PlacedNode[];
  destinations: PlacedNode[];
  service: { x: number; y: number; w: number };
  width: number;
  height: number;
}

export function layoutMap(service: string, nodes: readonly MapNode[]): MapLayout {
  const callers = nodes.filter((n) => n.side === 'in').slice(0, MAX_NODES_PER_SIDE);
  const destinations = nodes.filter((n) => n.side === 'out').slice(0, MAX_NODES_PER_SIDE);
  const height = Math.max(1, callers.length, destinations.length) * (NODE_HEIGHT + NODE_GAP) - NODE_GAP;
  const column = (list: MapNode[]) => {
    const h = list.length * (NODE_HEIGHT + NODE_GAP) - NODE_GAP;
    const top = (height - h) / 2;
    return list.map((node, i) => ({ node, y: top + i * (NODE_HEIGHT + NODE_GAP), w: nodeWidth(node.label) }));
  };
  const left = column(callers);
  const leftWidth = left.reduce((m, n) => Math.max(m, n.w), 0);
  const serviceX = left.length ? leftWidth + COLUMN_GAP : 0;
  const serviceW = nodeWidth(service);
  const rightX = serviceX + serviceW + COLUMN_GAP;
  const right = column(destinations);
  const rightWidth = right.reduce((m, n) => Math.max(m, n.w), 0);
  return {
    callers: left.map((n) => ({ ...n, x: leftWidth - n.w })),
    destinations: right.map((n) => ({ ...n, x: rightX })),
    service: { x: serviceX, y: (height - NODE_HEIGHT) / 2, w: serviceW },
    width: right.length ? rightX + rightWidth : serviceX + serviceW,
    height,
  };
}

export const edgeWidth = (n: MapNode, busiest: number) => 1.25 + 3.5 * Math.sqrt(busiest > 0 ? nodeTraffic(n) / busiest : 0);

/** The second line of a node. */
export function nodeSubline(n: MapNode): string {
  if (isBlocked(n)) return `Blocked · ${n.rejected} attempts`;
  const shown = n.ports.slice(0, 3).join(' · ');
  const more = n.ports.length > 3 ? ` +${n.ports.length - 3}` : '';
  return `${n.rejected > 0 ? `${n.rejected} rejected · ` : ''}${shown}${more}`;
}

export function taskCountText(n: number): string {
  return `ECS service · ${n} ${n === 1 ? 'task' : 'tasks'}`;
}

export function sourceText(map: EcsNetworkMap): string {
  const flow = map.flowLog ? `From VPC flow logs ${map.flowLog.logGroup}` : 'From VPC flow logs';
  return map.dnsLog ? `${flow} and Route 53 Resolver query logs` : flow;
}

/** A page-memory cache of maps for 5 minutes, keyed by profile, region, cluster, service and range. */
export class NetworkMapCache {
  private entries = new Map<string, { at: number; map: EcsNetworkMap }>();
  constructor(private readonly ttlMs = 5 * 60_000) {}
  static key(parts: readonly (string | number)[]) {
    return JSON.stringify(parts);
  }
  get(key: string, now: number): EcsNetworkMap | undefined {
    const e = this.entries.get(key);
    return e && now - e.at < this.ttlMs ? e.map : undefined;
  }
  set(key: string, map: EcsNetworkMap, now: number) {
    this.entries.set(key, { at: now, map });
  }
}
