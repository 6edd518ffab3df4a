import { describe, expect, it } from 'vitest';
import { groupNodes, isBlocked, layoutMap, NetworkMapCache, nodeSubline, nodeWidth, sourceText, taskCountText, type EcsNetworkMap, type NetworkPeer, type NetworkPeerPort } from './networkMapModel';

const port = (p: Partial<NetworkPeerPort>): NetworkPeerPort => ({ port: 443, protocol: 'TCP', portName: 'HTTPS', direction: 'outbound', bytesSent: 0, bytesReceived: 0, flows: 1, rejectedFlows: 0, ...p });
const peer = (address: string, label: string, ports: NetworkPeerPort[], kind = 'private'): NetworkPeer => ({ address, kind, label, interfaceId: null, ports, domains: [] });

describe('grouping', () => {
  it('puts a peer on both sides when it calls and is called', () => {
    const nodes = groupNodes([
      peer('10.0.0.20', 'ALB shop-alb', [port({ port: 8080, portName: 'HTTP-alt', direction: 'inbound', bytesSent: 500, bytesReceived: 100 }), port({ direction: 'outbound', bytesSent: 10 })], 'load-balancer'),
      peer('10.0.0.21', 'ALB shop-alb', [port({ port: 8080, portName: 'HTTP-alt', direction: 'inbound', bytesReceived: 5, flows: 2 })], 'load-balancer'),
    ]);
    expect(nodes.map((n) => n.id)).toEqual(['in:ALB shop-alb', 'out:ALB shop-alb']);
    expect(nodes[0]).toMatchObject({ sent: 500, received: 105, flows: 3, ports: ['8080 HTTP-alt'] });
    expect(nodes[0].peers).toHaveLength(2);
    expect(nodes[1].peers[0].ports).toHaveLength(1);
  });

  it('marks a node blocked only when every flow was rejected', () => {
    const [blocked, mixed] = groupNodes([
      peer('8.8.8.8', 'Internet', [port({ port: 53, protocol: 'UDP', portName: 'DNS', bytesSent: 1, flows: 4, rejectedFlows: 4 })], 'internet'),
      peer('10.0.2.50', 'RDS database', [port({ port: 5432, portName: 'PostgreSQL', bytesSent: 9, flows: 3, rejectedFlows: 1 }), port({ port: 1, portName: null, protocol: 'ICMP', flows: 1 }), port({ port: 2, portName: null }), port({ port: 3, portName: null })], 'rds'),
    ]).sort((a, b) => a.label.localeCompare(b.label));
    expect(isBlocked(blocked)).toBe(true);
    expect(nodeSubline(blocked)).toBe('Blocked · 4 attempts');
    expect(isBlocked(mixed)).toBe(false);
    expect(nodeSubline(mixed)).toBe('1 rejected · 5432 PostgreSQL · 1/ICMP · 2/TCP +1');
  });

  it('draws the 14 busiest of 20 destinations, right of the service', () => {
    const peers = Array.from({ length: 20 }, (_, i) => peer(`10.0.9.${i}`, `Peer ${String(i).padStart(2, '0')}`, [port({ bytesSent: 1000 - i })]));
    const nodes = groupNodes(peers);
    expect(nodes).toHaveLength(20);
    const layout = layoutMap('web', nodes);
    expect(layout.destinations).toHaveLength(14);
    expect(layout.destinations[13].node.label).toBe('Peer 13');
    expect(layout.callers).toHaveLength(0);
    expect(layout.service.x).toBe(0);
    expect(layout.destinations[0].x).toBe(nodeWidth('web') + 96);
    expect(layout.height).toBe(14 * 46 - 12);
    expect(layout.destinations[0].y).toBe(0);
  });

  it('right-aligns callers and centres the shorter column', () => {
    const nodes = groupNodes([
      peer('a', 'A very long caller label for the layout', [port({ direction: 'inbound', bytesSent: 9 })]),
      peer('b', 'B', [port({ direction: 'inbound', bytesSent: 8 })]),
      peer('c', 'C', [port({ bytesSent: 7 })]),
    ]);
    const layout = layoutMap('web', nodes);
    const widest = nodeWidth('A very long caller label for the layout');
    expect(layout.callers[0].x).toBe(0);
    expect(layout.callers[1].x + layout.callers[1].w).toBe(widest);
    expect(layout.service.x).toBe(widest + 96);
    expect(layout.height).toBe(2 * 46 - 12);
    expect(layout.destinations[0].y).toBe((80 - 34) / 2);
  });
});

describe('texts and cache', () => {
  it('words the header and the service node', () => {
    const map = { flowLog: { id: 'fl-1', logGroup: '/vpc/shop-flows' }, dnsLog: { id: 'resolver', logGroup: '/r' } } as EcsNetworkMap;
    expect(sourceText(map)).toBe('From VPC flow logs /vpc/shop-flows and Route 53 Resolver query logs');
    expect(sourceText({ ...map, flowLog: null, dnsLog: null })).toBe('From VPC flow logs');
    expect(taskCountText(1)).toBe('ECS service · 1 task');
    expect(taskCountText(2)).toBe('ECS service · 2 tasks');
    expect(nodeWidth('x')).toBe(168);
    expect(nodeWidth('x'.repeat(60))).toBe(300);
  });

  it('keeps a map for 5 minutes', () => {
    const cache = new NetworkMapCache();
    const key = NetworkMapCache.key(['p', 'r', 'c', 's', 60]);
    cache.set(key, { service: 's' } as EcsNetworkMap, 1000);
    expect(cache.get(key, 1000 + 299_999)?.service).toBe('s');
    expect(cache.get(key, 1000 + 300_000)).toBeUndefined();
  });
});
