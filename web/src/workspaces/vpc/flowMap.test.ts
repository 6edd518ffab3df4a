import { describe, expect, it } from 'vitest';
import { classifier, flowTriples, fold, usageByInterface, type ConversationRow, type FlowTriple, type NetworkInterface } from './flowModel';
import { conversationsTruncated, cutLabel, flowMapModel, groupClasses, interfaceRows, opensDetails, peerLabelParts } from './flowMap';

const rds: NetworkInterface = { id: 'eni-rds', privateIps: ['10.0.2.50'], publicIps: [], resourceKind: 'rds', resourceLabel: 'RDS database' };
const task = (id: string, ip: string): NetworkInterface => ({ id, privateIps: [ip], publicIps: [], resourceKind: 'ecs-task', resourceLabel: 'ECS task' });
const interfaces = [rds, task('eni-a', '10.0.1.10'), task('eni-b', '10.0.1.11')];
const classify = classifier(interfaces, ['10.0.0.0/16'], [{ connectionId: 'pcx-1', label: 'Peered VPC 4444 (ops)', cidrs: ['10.1.0.0/16'] }]);
const row = (src: string, dst: string, port: number, bytes: number, extra: Partial<ConversationRow> = {}): ConversationRow => ({ srcaddr: src, dstaddr: dst, dstport: String(port), protocol: '6', action: 'ACCEPT', bytes: String(bytes), packets: '1', flows: '1', ...extra });
const triple = (source: string, service: string, target: string, bytes: number, requestBytes = bytes, replyBytes = 0): FlowTriple => ({ source, sourceLabel: source.toUpperCase(), service, target, targetLabel: target.toUpperCase(), bytes, requestBytes, replyBytes, flows: 1 });

describe('flow map model', () => {
  it('puts groups and services in three columns and sums the links through each service', () => {
    const map = flowMapModel([
      triple('tasks', 'PostgreSQL', 'rds', 500, 300, 200),
      triple('alb', 'HTTP-alt', 'tasks', 400),
      triple('tasks', 'HTTPS', 'internet', 100),
      triple('lambda', 'PostgreSQL', 'rds', 50, 40, 10),
    ]);
    expect(map.nodes.map((n) => [n.id, n.column, n.bytes])).toEqual([
      ['src:tasks', 0, 600], ['svc:PostgreSQL', 1, 550], ['dst:rds', 2, 550],
      ['src:alb', 0, 400], ['svc:HTTP-alt', 1, 400], ['dst:tasks', 2, 400],
      ['svc:HTTPS', 1, 100], ['dst:internet', 2, 100], ['src:lambda', 0, 50],
    ]);
    const named = map.links.map((l) => [`${map.nodes[l.source].id} > ${map.nodes[l.target].id}`, l.value, l.requestBytes, l.replyBytes, l.sender]);
    expect(named).toEqual([
      ['src:tasks > svc:PostgreSQL', 500, 300, 200, 'TASKS'],
      ['svc:PostgreSQL > dst:rds', 550, 340, 210, 'Callers'],
      ['src:alb > svc:HTTP-alt', 400, 400, 0, 'ALB'],
      ['svc:HTTP-alt > dst:tasks', 400, 400, 0, 'Callers'],
      ['src:tasks > svc:HTTPS', 100, 100, 0, 'TASKS'],
      ['svc:HTTPS > dst:internet', 100, 100, 0, 'Callers'],
      ['src:lambda > svc:PostgreSQL', 50, 40, 10, 'LAMBDA'],
    ]);
    // Every service passes on what it receives.
    for (const n of map.nodes.filter((x) => x.column === 1)) {
      const into = map.links.filter((l) => map.nodes[l.target] === n).reduce((s, l) => s + l.value, 0);
      const out = map.links.filter((l) => map.nodes[l.source] === n).reduce((s, l) => s + l.value, 0);
      expect([n.key, into]).toEqual([n.key, out]);
    }
    expect(map.links.find((l) => l.sourceLabel === 'ALB')).toMatchObject({ targetLabel: 'HTTP-alt' });
  });

  it.each([
    [0, 220],
    [1, 220],
    [6, 220],
    [7, 238],
    [12, 408],
    [13, 420],
    [14, 420],
  ])('a fullest column of %i nodes is %i pixels high', (n, height) => {
    const map = flowMapModel(Array.from({ length: n }, (_, i) => triple('tasks', `svc${i}`, 'internet', 10)));
    expect(map.height).toBe(height);
  });

  it('draws the 14 busiest triples of 15: the hidden one has no node', () => {
    const ports = [20, 21, 22, 23, 25, 53, 80, 110, 123, 135, 139, 143, 161, 389, 443];
    const triples = flowTriples(fold(ports.map((port, i) => row('10.0.1.10', '52.0.0.1', port, 1000 - i))), classify);
    const map = flowMapModel(triples.shown);
    expect(map.nodes.filter((n) => n.column === 1)).toHaveLength(14);
    expect(map.nodes.some((n) => n.key === 'HTTPS')).toBe(false);
    expect(triples.hiddenBytes).toBe(986);
  });

  it.each([
    ['Short', 'Short'],
    ['exactly twenty-four chrs', 'exactly twenty-four chrs'],
    ['', ''],
    ['a label of twenty-five ch', 'a label of twenty-five …'],
  ])('cuts %j to %j', (label, shown) => {
    expect(cutLabel(label)).toBe(shown);
    expect(cutLabel(label).length).toBeLessThanOrEqual(24);
  });

  it.each([
    ['Peered VPC vpc-0b1b2c3d (analytics)', 'Peered VPC vpc-0b1b2c3d', '(analytics)'],
    ['Peered VPC 10.1.0.0/16 (unknown)', 'Peered VPC 10.1.0.0/16', '(unknown)'],
    ['No bracket', 'No bracket', ''],
    ['(only bracket)', '(only bracket)', ''],
  ])('splits the peer label %j', (label, name, bracket) => {
    expect(peerLabelParts(label)).toEqual({ name, bracket });
  });
});

describe('resources that open details', () => {
  it.each([
    ['10.0.2.50', true],
    ['10.0.1.11', true],
    ['52.1.1.1', false],
    ['10.0.0.2', false],
    ['10.0.9.9', false],
    ['10.1.4.4', false],
    ['192.168.1.1', false],
  ])('%s opens details: %s', (address, expected) => {
    expect(opensDetails(classify(address))).toBe(expected);
  });

  it('knows the class of every group the conversations touch', () => {
    const classes = groupClasses(fold([row('10.0.1.10', '10.0.2.50', 5432, 10), row('52.1.1.1', '10.0.1.11', 443, 5)]), classify);
    expect([...classes.keys()].sort()).toEqual(['ecs-task:ECS tasks', 'internet', 'rds:RDS database']);
    expect(classes.get('rds:RDS database')?.interface?.id).toBe('eni-rds');
  });

  it('names interface rows, marks deleted ones and scales the bars to the busiest', () => {
    const rows = [
      row('10.0.1.10', '10.0.2.50', 5432, 800, { interfaceid: 'eni-rds' }),
      row('10.0.1.10', '10.0.2.50', 5432, 200, { interfaceid: 'eni-a' }),
      row('10.0.1.30', '10.0.2.50', 5432, 400, { interfaceid: 'eni-gone', action: 'REJECT', flows: '3' }),
      row('10.0.1.10', '10.0.2.50', 5432, 0, { interfaceid: 'eni-b', flows: '0' }),
    ];
    const shown = interfaceRows(usageByInterface(rows), interfaces, classify);
    expect(shown.map((r) => [r.id, r.known?.id ?? null, r.resource?.group ?? null, r.share, r.rejected])).toEqual([
      ['eni-rds', 'eni-rds', 'rds:RDS database', 1, 0],
      ['eni-gone', null, null, 0.5, 3],
      ['eni-a', 'eni-a', 'ecs-task:ECS tasks', 0.25, 0],
    ]);
    const many = Array.from({ length: 30 }, (_, i) => ({ id: `eni-${i}`, bytes: 100 - i, flows: 1, rejected: 0 }));
    expect(interfaceRows(many, [], classify)).toHaveLength(25);
  });

  it.each([[0, false], [1999, false], [2000, true], [2001, true]])('%i conversation rows are truncated: %s', (n, expected) => {
    expect(conversationsTruncated(new Array(n))).toBe(expected);
  });
});
