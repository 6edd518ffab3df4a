// The page-side model of a VPC flow analysis: who each address is, one record per conversation
// with its request and reply bytes, the flow map's triples, top services, internet exposure,
// traffic per network interface and blocked traffic. Pure: no I/O.

export interface TimelineRow { bucket?: string; action?: string; bytes?: unknown; packets?: unknown; flows?: unknown }
export interface ConversationRow {
  srcaddr?: string; dstaddr?: string; dstport?: unknown; protocol?: unknown; action?: string;
  bytes?: unknown; packets?: unknown; flows?: unknown; interfaceid?: string;
}
export interface RejectedRow { srcaddr?: string; dstaddr?: string; dstport?: unknown; protocol?: unknown; flows?: unknown; packets?: unknown }

export interface NetworkInterface {
  id: string;
  privateIps: string[];
  publicIps: string[];
  resourceKind: string;
  resourceLabel: string;
  interfaceType?: string;
  requesterManaged?: boolean;
  subnetId?: string | null;
  availabilityZone?: string | null;
  securityGroups?: string[];
  status?: string;
  description?: string;
}
export interface PeeredVpc { connectionId: string; label: string; cidrs: string[] }

export interface AddressClass { group: string; label: string; kind?: string; internet: boolean; interface?: NetworkInterface }

export interface Conversation {
  src: string; dst: string; port: number; protocol: number; action: string;
  bytes: number; packets: number; flows: number; responseBytes: number; interfaces: string[];
}

const PROTOCOLS: Record<number, string> = { 1: 'ICMP', 6: 'TCP', 17: 'UDP', 47: 'GRE', 50: 'ESP', 58: 'ICMPv6' };

export const WELL_KNOWN_PORTS: Record<number, string> = {
  20: 'FTP data', 21: 'FTP', 22: 'SSH', 23: 'Telnet', 25: 'SMTP', 53: 'DNS', 80: 'HTTP', 110: 'POP3', 123: 'NTP',
  135: 'MS RPC', 139: 'NetBIOS', 143: 'IMAP', 161: 'SNMP', 389: 'LDAP', 443: 'HTTPS', 445: 'SMB', 465: 'SMTPS',
  587: 'SMTP submit', 636: 'LDAPS', 993: 'IMAPS', 1433: 'SQL Server', 1521: 'Oracle', 2049: 'NFS', 2375: 'Docker',
  2376: 'Docker TLS', 3000: 'Dev HTTP', 3306: 'MySQL', 3389: 'RDP', 5432: 'PostgreSQL', 5439: 'Redshift', 5672: 'AMQP',
  5900: 'VNC', 6379: 'Redis', 6443: 'Kubernetes API', 8080: 'HTTP-alt', 8443: 'HTTPS-alt', 9092: 'Kafka',
  9200: 'OpenSearch', 9443: 'HTTPS-alt', 11211: 'Memcached', 27017: 'MongoDB',
};

export const SCANNED_PORTS = new Set([21, 22, 23, 135, 139, 445, 1433, 2375, 3306, 3389, 5432, 5900, 6379, 9200, 11211, 27017]);

/** A number of a row; text that is not numeric reads 0. */
export function num(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

export function protocolName(protocol: number): string {
  return PROTOCOLS[protocol] ?? `Proto ${protocol}`;
}

const isIcmp = (protocol: number) => protocol === 1 || protocol === 58;

export function serviceName(port: number, protocol: number): string {
  if (isIcmp(protocol)) return protocolName(protocol);
  return WELL_KNOWN_PORTS[port] ?? `${protocolName(protocol)} ${port}`;
}

export function portLabel(port: number, protocol: number): string {
  if (isIcmp(protocol)) return protocolName(protocol);
  const name = WELL_KNOWN_PORTS[port];
  return name ? `${name} · ${port}` : `${protocolName(protocol)} ${port}`;
}

export function ephemeral(port: number): boolean {
  return port >= 1024 && WELL_KNOWN_PORTS[port] === undefined;
}

/** An IPv4 dotted quad as a 32-bit number, or null. */
export function ipv4(text: string): number | null {
  const parts = text.split('.');
  if (parts.length !== 4) return null;
  let out = 0;
  for (const p of parts) {
    if (!/^\d{1,3}$/.test(p)) return null;
    const n = Number(p);
    if (n > 255) return null;
    out = out * 256 + n;
  }
  return out;
}

export function inCidr(address: string, cidr: string): boolean {
  const slash = cidr.indexOf('/');
  if (slash < 0) return false;
  const a = ipv4(address);
  const base = ipv4(cidr.slice(0, slash));
  const bits = cidr.slice(slash + 1);
  if (a === null || base === null || !/^\d{1,2}$/.test(bits) || Number(bits) > 32) return false;
  const size = 2 ** (32 - Number(bits));
  return Math.floor(a / size) === Math.floor(base / size);
}

const PRIVATE_V4 = ['10.0.0.0/8', '172.16.0.0/12', '192.168.0.0/16', '100.64.0.0/10', '127.0.0.0/8', '169.254.0.0/16'];

export function isPrivate(address: string): boolean {
  if (ipv4(address) !== null) return PRIVATE_V4.some((c) => inCidr(address, c));
  const a = address.toLowerCase();
  return a === '::1' || /^f[cd][0-9a-f]{2}:/.test(a) || /^fe[89ab][0-9a-f]:/.test(a);
}

/** The VPC's DNS resolver addresses: each IPv4 CIDR's base plus two, and 169.254.169.253. */
export function resolverAddresses(cidrs: readonly string[]): Set<string> {
  const out = new Set(['169.254.169.253']);
  for (const c of cidrs) {
    const slash = c.indexOf('/');
    const base = slash < 0 ? null : ipv4(c.slice(0, slash));
    if (base === null) continue;
    const v = base + 2;
    out.add([v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255].join('.'));
  }
  return out;
}

export type Classifier = (address: string) => AddressClass;

export function classifier(interfaces: readonly NetworkInterface[], cidrs: readonly string[], peers: readonly PeeredVpc[]): Classifier {
  const byAddress = new Map<string, NetworkInterface>();
  for (const i of interfaces) {
    for (const a of [...(i.privateIps ?? []), ...(i.publicIps ?? [])]) if (!byAddress.has(a)) byAddress.set(a, i);
  }
  const resolvers = resolverAddresses(cidrs);
  const memo = new Map<string, AddressClass>();
  const classify = (address: string): AddressClass => {
    const known = byAddress.get(address);
    if (known) {
      const label = known.resourceKind === 'ecs-task' ? 'ECS tasks' : known.resourceLabel;
      return { group: `${known.resourceKind}:${label}`, label, kind: known.resourceKind, internet: false, interface: known };
    }
    if (resolvers.has(address)) return { group: 'dns', label: 'Amazon DNS resolver', internet: false };
    if (!isPrivate(address)) return { group: 'internet', label: 'Internet', internet: true };
    if (cidrs.some((c) => inCidr(address, c))) return { group: 'vpc-unknown', label: 'Other in this VPC', internet: false };
    const peer = peers.find((p) => p.cidrs.some((c) => inCidr(address, c)));
    if (peer) return { group: `peer:${peer.connectionId}`, label: peer.label, kind: 'peer', internet: false };
    return { group: 'private-external', label: 'Private network (on-prem / VPN)', internet: false };
  };
  return (address) => {
    let c = memo.get(address);
    if (!c) {
      c = classify(address);
      memo.set(address, c);
    }
    return c;
  };
}

export interface TimelinePoint { t: number; accept: number; reject: number }

/** Bins from the start (rounded down to the bin size) to the end; each row adds its metric to its bin. */
export function timeline(rows: readonly TimelineRow[], metric: 'bytes' | 'packets' | 'flows', startSeconds: number, endSeconds: number, binMinutes: number): TimelinePoint[] {
  const step = Math.max(1, binMinutes) * 60_000;
  const bins = new Map<number, TimelinePoint>();
  for (let t = Math.floor((startSeconds * 1000) / step) * step; t <= endSeconds * 1000; t += step) bins.set(t, { t, accept: 0, reject: 0 });
  for (const r of rows) {
    if (!r.bucket) continue;
    const t = Date.parse(`${r.bucket.replace(' ', 'T')}Z`);
    if (!Number.isFinite(t)) continue;
    let point = bins.get(t);
    if (!point) {
      point = { t, accept: 0, reject: 0 };
      bins.set(t, point);
    }
    if (r.action === 'REJECT') point.reject += num(r[metric]);
    else point.accept += num(r[metric]);
  }
  return [...bins.values()].sort((a, b) => a.t - b.t);
}

export const total = (c: Conversation) => c.bytes + c.responseBytes;

/** One conversation per (src, dst, port, protocol, action), by maximum; replies folded into their requests. */
export function fold(rows: readonly ConversationRow[]): Conversation[] {
  const byKey = new Map<string, Conversation>();
  for (const r of rows) {
    const src = r.srcaddr ?? '';
    const dst = r.dstaddr ?? '';
    const port = num(r.dstport);
    const protocol = num(r.protocol);
    const action = r.action ?? '';
    const key = [src, dst, port, protocol, action].join('|');
    let c = byKey.get(key);
    if (!c) {
      c = { src, dst, port, protocol, action, bytes: 0, packets: 0, flows: 0, responseBytes: 0, interfaces: [] };
      byKey.set(key, c);
    }
    c.bytes = Math.max(c.bytes, num(r.bytes));
    c.packets = Math.max(c.packets, num(r.packets));
    c.flows = Math.max(c.flows, num(r.flows));
    if (r.interfaceid && !c.interfaces.includes(r.interfaceid)) c.interfaces.push(r.interfaceid);
  }
  const all = [...byKey.values()];
  const isRequestSide = (c: Conversation) => !ephemeral(c.port) || c.protocol === 1;
  const replies = new Set<Conversation>();
  for (const reply of all) {
    if (!ephemeral(reply.port) || reply.protocol === 1) continue;
    const request = all.find((c) => c !== reply && !replies.has(c) && c.src === reply.dst && c.dst === reply.src && c.protocol === reply.protocol && c.action === reply.action && isRequestSide(c));
    if (!request) continue;
    request.responseBytes += reply.bytes;
    replies.add(reply);
  }
  return all.filter((c) => !replies.has(c)).sort((a, b) => total(b) - total(a));
}

export interface FlowTriple { source: string; sourceLabel: string; service: string; target: string; targetLabel: string; bytes: number; requestBytes: number; replyBytes: number; flows: number }

export function flowTriples(conversations: readonly Conversation[], classify: Classifier, limit = 14): { shown: FlowTriple[]; hiddenCount: number; hiddenBytes: number } {
  const byKey = new Map<string, FlowTriple>();
  for (const c of conversations) {
    if (c.action !== 'ACCEPT') continue;
    const s = classify(c.src);
    const t = classify(c.dst);
    const service = serviceName(c.port, c.protocol);
    const key = [s.group, service, t.group].join('|');
    let triple = byKey.get(key);
    if (!triple) {
      triple = { source: s.group, sourceLabel: s.label, service, target: t.group, targetLabel: t.label, bytes: 0, requestBytes: 0, replyBytes: 0, flows: 0 };
      byKey.set(key, triple);
    }
    triple.bytes += total(c);
    triple.requestBytes += c.bytes;
    triple.replyBytes += c.responseBytes;
    triple.flows += c.flows;
  }
  const sorted = [...byKey.values()].sort((a, b) => b.bytes - a.bytes);
  const hidden = sorted.slice(limit);
  return { shown: sorted.slice(0, limit), hiddenCount: hidden.length, hiddenBytes: hidden.reduce((s, t) => s + t.bytes, 0) };
}

export interface TopService { label: string; detail: string; bytes: number; flows: number }

export function topServices(conversations: readonly Conversation[], limit = 8): TopService[] {
  const byKey = new Map<string, TopService>();
  for (const c of conversations) {
    if (c.action !== 'ACCEPT') continue;
    const key = `${c.protocol}|${c.port}`;
    let s = byKey.get(key);
    if (!s) {
      s = { label: serviceName(c.port, c.protocol), detail: isIcmp(c.protocol) ? '' : `${protocolName(c.protocol)} ${c.port}`, bytes: 0, flows: 0 };
      byKey.set(key, s);
    }
    s.bytes += total(c);
    s.flows += c.flows;
  }
  return [...byKey.values()].sort((a, b) => b.bytes - a.bytes).slice(0, limit);
}

export interface Exposure { inbound: number; outbound: number; internal: number }

export function exposure(conversations: readonly Conversation[], classify: Classifier): Exposure {
  const out: Exposure = { inbound: 0, outbound: 0, internal: 0 };
  for (const c of conversations) {
    if (c.action !== 'ACCEPT') continue;
    if (classify(c.src).internet) out.inbound += total(c);
    else if (classify(c.dst).internet) out.outbound += total(c);
    else out.internal += total(c);
  }
  return out;
}

export interface InterfaceUsage { id: string; bytes: number; flows: number; rejected: number }

export function usageByInterface(rows: readonly ConversationRow[]): InterfaceUsage[] {
  const byId = new Map<string, InterfaceUsage>();
  for (const r of rows) {
    if (!r.interfaceid) continue;
    let u = byId.get(r.interfaceid);
    if (!u) {
      u = { id: r.interfaceid, bytes: 0, flows: 0, rejected: 0 };
      byId.set(r.interfaceid, u);
    }
    u.bytes += num(r.bytes);
    u.flows += num(r.flows);
    if (r.action === 'REJECT') u.rejected += num(r.flows);
  }
  return [...byId.values()].sort((a, b) => b.bytes - a.bytes);
}

export interface RejectedGroup { source: string; internet: boolean; target: string; targetLabel: string; port: number; protocol: number; flows: number; packets: number }

export function rejectedGroups(rows: readonly RejectedRow[], classify: Classifier): RejectedGroup[] {
  const byKey = new Map<string, RejectedGroup>();
  for (const r of rows) {
    const source = r.srcaddr ?? '';
    const target = classify(r.dstaddr ?? '');
    const port = num(r.dstport);
    const protocol = num(r.protocol);
    const key = [source, target.group, port, protocol].join('|');
    let g = byKey.get(key);
    if (!g) {
      g = { source, internet: classify(source).internet, target: target.group, targetLabel: target.label, port, protocol, flows: 0, packets: 0 };
      byKey.set(key, g);
    }
    g.flows += num(r.flows);
    g.packets += num(r.packets);
  }
  return [...byKey.values()].sort((a, b) => b.flows - a.flows);
}

export interface ProbedPort { port: number; protocol: number; label: string; flows: number; scanned: boolean }

/** Rejected attempts by destination port and protocol, the busiest first; commonly scanned ports marked. */
export function probedPorts(groups: readonly RejectedGroup[], limit = 8): ProbedPort[] {
  const byKey = new Map<string, ProbedPort>();
  for (const g of groups) {
    const key = `${g.protocol}|${isIcmp(g.protocol) ? 0 : g.port}`;
    let p = byKey.get(key);
    if (!p) {
      p = { port: g.port, protocol: g.protocol, label: portLabel(g.port, g.protocol), flows: 0, scanned: !isIcmp(g.protocol) && SCANNED_PORTS.has(g.port) };
      byKey.set(key, p);
    }
    p.flows += g.flows;
  }
  return [...byKey.values()].sort((a, b) => b.flows - a.flows).slice(0, limit);
}
