import { describe, expect, it } from 'vitest';
import { m } from './messages';
import { classifier, ephemeral, exposure, flowTriples, fold, inCidr, isPrivate, portLabel, probedPorts, rejectedGroups, resolverAddresses, serviceName, timeline, topServices, usageByInterface, type ConversationRow, type NetworkInterface } from './flowModel';

const nat: NetworkInterface = { id: 'eni-nat', privateIps: ['10.0.0.5'], publicIps: ['3.120.1.1'], resourceKind: 'nat-gateway', resourceLabel: 'NAT gateway nat-0abc' };
const task = (id: string, ip: string): NetworkInterface => ({ id, privateIps: [ip], publicIps: [], resourceKind: 'ecs-task', resourceLabel: 'ECS task' });
const classify = classifier([nat, task('eni-a', '10.0.1.10'), task('eni-b', '10.0.1.11')], ['10.0.0.0/16'], [{ connectionId: 'pcx-1', label: 'Peered VPC 4444 (ops)', cidrs: ['10.1.0.0/16'] }]);

const row = (src: string, dst: string, port: number, bytes: number, extra: Partial<ConversationRow> = {}): ConversationRow => ({ srcaddr: src, dstaddr: dst, dstport: String(port), protocol: '6', action: 'ACCEPT', bytes: String(bytes), packets: '1', flows: '1', ...extra });

describe('addresses', () => {
  it.each([
    ['172.32.0.1', false], ['172.31.0.1', true], ['100.64.0.1', true], ['100.128.0.1', false], ['8.8.8.8', false],
    ['fd12:3456::1', true], ['fe80::1', true], ['::1', true], ['2001:db8::1', false], ['10.0.0.256', false], ['1.2.3', false],
  ])('%s private: %s', (address, expected) => expect(isPrivate(address)).toBe(expected));

  it('classifies by interface, resolver, internet, VPC, peer, then private network', () => {
    expect(classify('3.120.1.1')).toMatchObject({ group: 'nat-gateway:NAT gateway nat-0abc', kind: 'nat-gateway' });
    expect(classify('10.0.1.11').group).toBe('ecs-task:ECS tasks');
    expect(classify('10.0.1.10').group).toBe(classify('10.0.1.11').group);
    expect(classify('10.0.0.2')).toMatchObject({ group: 'dns', label: 'Amazon DNS resolver' });
    expect(classify('169.254.169.253').group).toBe('dns');
    expect(classify('52.1.2.3')).toMatchObject({ group: 'internet', internet: true });
    expect(classify('10.0.9.9').group).toBe('vpc-unknown');
    expect(classify('10.1.4.4')).toMatchObject({ group: 'peer:pcx-1', label: 'Peered VPC 4444 (ops)', kind: 'peer' });
    expect(classify('192.168.1.1').label).toBe('Private network (on-prem / VPN)');
    expect([...resolverAddresses(['10.0.0.0/16', '2600::/56'])]).toEqual(['169.254.169.253', '10.0.0.2']);
    expect(inCidr('10.0.0.200', '10.0.0.7/24')).toBe(true);
    expect(inCidr('10.0.0.1', '10.0.0.0/33')).toBe(false);
  });

  it('names services and ports', () => {
    expect(serviceName(443, 6)).toBe('HTTPS');
    expect(serviceName(8125, 17)).toBe('UDP 8125');
    expect(serviceName(0, 1)).toBe('ICMP');
    expect(portLabel(5432, 6)).toBe('PostgreSQL · 5432');
    expect(portLabel(8125, 99)).toBe('Proto 99 8125');
    expect(ephemeral(53000)).toBe(true);
    expect(ephemeral(8080)).toBe(false);
    expect(ephemeral(1023)).toBe(false);
  });
});

describe('conversations', () => {
  it('folds both ends by maximum and replies into their request', () => {
    const folded = fold([
      row('10.0.1.10', '10.0.0.5', 443, 1000, { interfaceid: 'eni-a' }),
      row('10.0.1.10', '10.0.0.5', 443, 1200, { interfaceid: 'eni-nat' }),
      row('10.0.0.5', '10.0.1.10', 53000, 9000, { interfaceid: 'eni-a' }),
      row('10.0.1.10', '8.8.8.8', 53, 10, { protocol: '17' }),
    ]);
    expect(folded).toHaveLength(2);
    expect(folded[0]).toMatchObject({ src: '10.0.1.10', dst: '10.0.0.5', port: 443, bytes: 1200, responseBytes: 9000, interfaces: ['eni-a', 'eni-nat'] });
    expect(serviceName(folded[0].port, folded[0].protocol)).toBe('HTTPS');
  });

  it('keeps an ephemeral conversation without a request as it is', () => {
    const folded = fold([row('10.0.1.10', '10.0.1.11', 40000, 5)]);
    expect(folded).toHaveLength(1);
    expect(folded[0].responseBytes).toBe(0);
  });

  it('draws 14 triples and counts the 15th as hidden', () => {
    const ports = [20, 21, 22, 23, 25, 53, 80, 110, 123, 135, 139, 143, 161, 389, 443];
    const conversations = fold(ports.map((port, i) => row('10.0.1.10', '52.0.0.1', port, 1000 - i)));
    const triples = flowTriples(conversations, classify);
    expect(triples.shown).toHaveLength(14);
    expect(triples.hiddenCount).toBe(1);
    expect(triples.hiddenBytes).toBe(986);
    expect(triples.shown[0]).toMatchObject({ source: 'ecs-task:ECS tasks', service: 'FTP data', target: 'internet', bytes: 1000 });
  });

  it('sums services, exposure, interfaces and rejected groups', () => {
    const rows = [
      row('52.1.1.1', '10.0.1.10', 443, 100),
      row('10.0.1.10', '52.1.1.1', 443, 50),
      row('10.0.1.10', '10.0.0.5', 443, 25, { interfaceid: 'eni-a' }),
      row('10.0.1.10', '10.0.0.5', 22, 7, { action: 'REJECT', interfaceid: 'eni-a', flows: '3' }),
    ];
    const conversations = fold(rows);
    expect(exposure(conversations, classify)).toEqual({ inbound: 100, outbound: 50, internal: 25 });
    expect(topServices(conversations)).toEqual([{ label: 'HTTPS', detail: 'TCP 443', bytes: 175, flows: 3 }]);
    expect(usageByInterface(rows)).toEqual([{ id: 'eni-a', bytes: 32, flows: 4, rejected: 3 }]);
    const groups = rejectedGroups([
      { srcaddr: '45.1.1.1', dstaddr: '10.0.1.10', dstport: '22', protocol: '6', flows: '2', packets: '2' },
      { srcaddr: '45.1.1.1', dstaddr: '10.0.1.11', dstport: '22', protocol: '6', flows: '5', packets: '5' },
      { srcaddr: '10.0.9.9', dstaddr: '10.0.0.5', dstport: '3389', protocol: '6', flows: 'x', packets: '1' },
    ], classify);
    expect(groups[0]).toMatchObject({ source: '45.1.1.1', internet: true, target: 'ecs-task:ECS tasks', targetLabel: 'ECS tasks', port: 22, flows: 7 });
    expect(groups[1].flows).toBe(0);
  });
});

describe('blocked traffic', () => {
  const group = (port: number, protocol: number, flows: number, source = '45.1.1.1') => ({ source, internet: true, target: 'vpc-unknown', targetLabel: 'Other in this VPC', port, protocol, flows, packets: flows });

  it.each([
    ['no rejections', [], []],
    ['sums a port across sources and marks it scanned', [group(22, 6, 3), group(22, 6, 4, '45.2.2.2')], [{ label: 'SSH · 22', flows: 7, scanned: true }]],
    ['keeps TCP and UDP apart', [group(53, 17, 2), group(53, 6, 5)], [{ label: 'DNS · 53', protocol: 6, flows: 5, scanned: false }, { label: 'DNS · 53', protocol: 17, flows: 2 }]],
    ['an unnamed port by protocol and number', [group(8125, 17, 1)], [{ label: 'UDP 8125', scanned: false }]],
    ['ICMP is one entry and never scanned', [group(0, 1, 2), group(8, 1, 3)], [{ label: 'ICMP', flows: 5, scanned: false }]],
    ['a commonly scanned port without a name', [group(3389, 6, 1), group(27017, 6, 9)], [{ label: 'MongoDB · 27017', scanned: true }, { label: 'RDP · 3389', scanned: true }]],
  ])('%s', (_name, groups, expected) => {
    const ports = probedPorts(groups);
    expect(ports).toHaveLength(expected.length);
    expected.forEach((e, i) => expect(ports[i]).toMatchObject(e));
  });

  it('keeps the eight busiest ports', () => {
    const ports = probedPorts([20, 21, 22, 23, 25, 80, 110, 143, 161].map((port, i) => group(port, 6, i + 1)));
    expect(ports.map((p) => p.port)).toEqual([161, 143, 110, 80, 25, 23, 22, 21]);
  });

  it.each([
    [7, 2, false, 'Security groups or network ACLs rejected 7 connection records from 2 internet addresses. Rejected internet traffic to ports like SSH (22) or RDP (3389) is typically automated scanning: it means the rules worked. Rejected traffic between your own resources usually points to a missing security-group rule.'],
    [3, 0, false, 'Security groups or network ACLs rejected 3 connection records. Rejected internet traffic to ports like SSH (22) or RDP (3389) is typically automated scanning: it means the rules worked. Rejected traffic between your own resources usually points to a missing security-group rule.'],
    [0, 0, false, 'No rejected traffic in this range.'],
    [0, 0, true, 'No rejected traffic in this range (this flow log records accepted traffic only).'],
  ])('%i records from %i sources (accepted only: %s)', (records, sources, acceptedOnly, text) => {
    expect(records ? m.blockedSummary(String(records), sources) : m.noRejected(acceptedOnly)).toBe(text);
  });
});

describe('timeline', () => {
  it('bins the range and puts each row in its bin', () => {
    const start = Date.UTC(2024, 4, 1, 12, 0, 30) / 1000;
    const points = timeline([
      { bucket: '2024-05-01 12:01:00.000', action: 'ACCEPT', bytes: '5000' },
      { bucket: '2024-05-01 12:01:00.000', action: 'REJECT', bytes: '400' },
      { bucket: '2024-05-01 11:00:00.000', action: 'ACCEPT', bytes: 'n/a' },
    ], 'bytes', start, start + 180, 1);
    expect(points.map((p) => new Date(p.t).toISOString().slice(11, 16))).toEqual(['11:00', '12:00', '12:01', '12:02', '12:03']);
    expect(points[2]).toMatchObject({ accept: 5000, reject: 400 });
    expect(points[0].accept).toBe(0);
  });
});
