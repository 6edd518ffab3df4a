// One network world shared by the fake's EC2, ECS, CloudWatch Logs and Route 53 Resolver
// modules, reached only with its own keys (any region; the prefix-list names carry the region):
//   AKIDFAKENET / fake-secret-key     everything allowed
//   AKIDDENIEDNET / fake-secret-key   every call refused, naming an AWSReservedSSO_ role
//
// Account 111122223333. VPCs (ids end in their number):
//   shop      vpc-0a1b2c3d4e5f60001 10.0.0.0/16  flow logs: VPC ALL to /vpc/shop-flows (default
//             format), subnet subnet-0a000000000000011 REJECT to /vpc/shop-rejects (format of
//             srcaddr and dstaddr only), interface eni-0a00000000000a001 to S3. Interfaces: the web
//             and api tasks, a NAT gateway 10.0.0.5, an ALB 10.0.0.20, an RDS database 10.0.2.50,
//             a Lambda. Resolver query log to /aws/route53/shop-queries. Peered (active) with
//             analytics; a pending peering with staging is never asked for.
//   analytics vpc-0b1b2c3d4e5f60002 10.1.0.0/16 (account 444455556666): flow log to Firehose.
//   staging   vpc-0c1b2c3d4e5f60003 10.0.0.0/16 (overlaps shop): an instance interface 10.0.3.9.
//   legacy    vpc-0d1b2c3d4e5f60004 and an unnamed vpc-0e1b2c3d4e5f60005: no flow logs.
//   guard     vpc-0f1b2c3d4e5f60006: only a REJECT flow log to /vpc/guard-rejects.
//   archive   vpc-101b2c3d4e5f60007: only a flow log to S3. Resolver log delivered to S3.
//   busy      vpc-111b2c3d4e5f60008: /vpc/busy-flows answers 401 peers; its Resolver log group's
//             query fails.
//   slow      vpc-121b2c3d4e5f60009: on /vpc/slow-flows the in_sent map query and every flow
//             query stay Running.
//   lab       vpc-131b2c3d4e5f6000a: 25 interface flow logs to /vpc/zlab-01 .. /vpc/zlab-25.
// ECS cluster shop (services web, api, idle, legacy, orphan, guard, archive, busy, slow, each
// with running tasks in its VPC; orphan's interface names no VPC; legacy runs in bridge mode)
// with three stopped tasks, and cluster tools with one stopped task.
// Logs Insights: answers keyed by log group and a piece of the query text, each with a status
// script read one step per GetQueryResults (the last step repeats). StopQuery of a running query
// answers success and cancels it; of an ended one InvalidParameterException.

const ACCOUNT = '111122223333';
const SSO_CALLER = `arn:aws:sts::${ACCOUNT}:assumed-role/AWSReservedSSO_NetReadOnly_0a1b2c3d/dev`;
export const NETWORK_KEYS = [['AKIDFAKENET', 'fake-secret-key'], ['AKIDDENIEDNET', 'fake-secret-key']];
const MINE = new Set(NETWORK_KEYS.map(([k]) => k));

const VPC = {
  shop: 'vpc-0a1b2c3d4e5f60001', analytics: 'vpc-0b1b2c3d4e5f60002', staging: 'vpc-0c1b2c3d4e5f60003',
  legacy: 'vpc-0d1b2c3d4e5f60004', unnamed: 'vpc-0e1b2c3d4e5f60005', guard: 'vpc-0f1b2c3d4e5f60006',
  archive: 'vpc-101b2c3d4e5f60007', busy: 'vpc-111b2c3d4e5f60008', slow: 'vpc-121b2c3d4e5f60009',
  lab: 'vpc-131b2c3d4e5f6000a',
};
const SUBNET = { shopA: 'subnet-0a000000000000011', shopB: 'subnet-0a000000000000012' };
const CIDR = { shop: '10.0.0.0/16', analytics: '10.1.0.0/16', staging: '10.0.0.0/16', legacy: '10.3.0.0/16', unnamed: '10.4.0.0/16', guard: '10.20.0.0/16', archive: '10.30.0.0/16', busy: '10.40.0.0/16', slow: '10.50.0.0/16', lab: '10.60.0.0/16' };

function vpcs() {
  const named = (key, name, extra = {}) => ({ vpcId: VPC[key], ownerId: ACCOUNT, state: 'available', cidrBlock: CIDR[key], isDefault: 'false', cidrBlockAssociationSet: [{ cidrBlock: CIDR[key], cidrBlockState: { state: 'associated' } }], tagSet: name === null ? undefined : [{ key: 'Name', value: name }], ...extra });
  return [
    named('legacy', 'legacy'),
    named('shop', 'shop', { cidrBlockAssociationSet: [{ cidrBlock: '10.0.0.0/16' }, { cidrBlock: '100.64.0.0/16' }], ipv6CidrBlockAssociationSet: [{ ipv6CidrBlock: '2600:1f18:1::/56' }] }),
    named('unnamed', null),
    named('analytics', 'analytics', { ownerId: '444455556666' }),
    named('staging', 'staging'),
    named('guard', 'guard'),
    named('archive', 'archive'),
    named('busy', 'busy'),
    named('slow', 'slow'),
    named('lab', 'lab', { isDefault: 'true' }),
  ];
}

const DEFAULT_FORMAT = undefined; // EC2 leaves logFormat out for the default format

function flowLogs() {
  const cw = (id, resourceId, group, trafficType = 'ALL', logFormat = DEFAULT_FORMAT) => ({
    flowLogId: id, resourceId, logDestinationType: 'cloud-watch-logs', logGroupName: group,
    logDestination: `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:${group}`, trafficType, logFormat,
    flowLogStatus: 'ACTIVE', deliverLogsStatus: 'SUCCESS', maxAggregationInterval: '60', creationTime: '2024-01-01T00:00:00.000Z',
  });
  const s3 = (id, resourceId) => ({ flowLogId: id, resourceId, logDestinationType: 's3', logDestination: 'arn:aws:s3:::flow-archive', trafficType: 'ALL', flowLogStatus: 'ACTIVE', deliverLogsStatus: 'SUCCESS', maxAggregationInterval: '600', logFormat: '${srcaddr} ${dstaddr}' });
  const logs = [
    cw('fl-0a000001', VPC.shop, '/vpc/shop-flows'),
    cw('fl-0a000002', SUBNET.shopA, '/vpc/shop-rejects', 'REJECT', '${srcaddr} ${dstaddr}'),
    s3('fl-0a000003', 'eni-0a00000000000a001'),
    { flowLogId: 'fl-0b000001', resourceId: VPC.analytics, logDestinationType: 'kinesis-data-firehose', logDestination: 'arn:aws:firehose:eu-west-1:444455556666:deliverystream/flows', trafficType: 'ALL', flowLogStatus: 'ACTIVE' },
    cw('fl-0f000001', VPC.guard, '/vpc/guard-rejects', 'REJECT'),
    s3('fl-10000001', VPC.archive),
    cw('fl-11000001', VPC.busy, '/vpc/busy-flows'),
    cw('fl-12000001', VPC.slow, '/vpc/slow-flows'),
    { flowLogId: 'fl-99000001', resourceId: 'tgw-attach-0abc', logDestinationType: 'cloud-watch-logs', logGroupName: '/vpc/transit', trafficType: 'ALL' },
  ];
  for (let i = 1; i <= 25; i += 1) {
    const n = String(i).padStart(2, '0');
    logs.push(cw(`fl-13000a${n}`, `eni-13000000000000a${n}`, `/vpc/zlab-${n}`));
  }
  return logs;
}

function subnets() {
  return [
    { subnetId: SUBNET.shopA, vpcId: VPC.shop, cidrBlock: '10.0.1.0/24', availabilityZone: 'eu-west-1a' },
    { subnetId: SUBNET.shopB, vpcId: VPC.shop, cidrBlock: '10.0.2.0/24', availabilityZone: 'eu-west-1b' },
  ];
}

const nic = (id, vpc, ip, fields = {}) => ({
  networkInterfaceId: id, vpcId: vpc, subnetId: fields.subnetId ?? (vpc ? `subnet-${vpc.slice(4, 12)}0000000a` : undefined), availabilityZone: 'eu-west-1a',
  interfaceType: fields.interfaceType ?? 'interface', description: fields.description ?? '', status: 'in-use', requesterManaged: fields.requesterId ? 'true' : 'false',
  requesterId: fields.requesterId, privateIpAddress: ip, privateIpAddressesSet: [ip, ...(fields.more ?? [])].map((a, i) => ({ privateIpAddress: a, primary: i === 0 ? 'true' : 'false', association: i === 0 && fields.publicIp ? { publicIp: fields.publicIp } : undefined })),
  association: fields.publicIp ? { publicIp: fields.publicIp } : undefined,
  attachment: fields.instanceId ? { instanceId: fields.instanceId, deviceIndex: '0' } : undefined,
  groupSet: fields.groups ?? [{ groupId: 'sg-0a000001', groupName: 'shop-default' }],
  tagSet: fields.name ? [{ key: 'Name', value: fields.name }] : undefined,
});

const ecsNic = (id, vpc, ip, subnetId) => nic(id, vpc, ip, { subnetId, description: `arn:aws:ecs:eu-west-1:${ACCOUNT}:attachment/${id.slice(4)}`, requesterId: '578734482556' });

function interfaces() {
  const list = [
    ecsNic('eni-0a00000000000a001', VPC.shop, '10.0.1.10', SUBNET.shopA),
    ecsNic('eni-0a00000000000a002', VPC.shop, '10.0.1.11', SUBNET.shopB),
    ecsNic('eni-0a00000000000a003', VPC.shop, '10.0.1.20', SUBNET.shopA),
    nic('eni-0a00000000000b001', VPC.shop, '10.0.0.5', { subnetId: SUBNET.shopA, interfaceType: 'natGateway', description: 'Interface for NAT Gateway nat-0abc1234def567890', requesterId: 'amazon-nat', publicIp: '3.120.1.1', groups: [] }),
    nic('eni-0a00000000000b002', VPC.shop, '10.0.0.20', { subnetId: SUBNET.shopA, description: 'ELB app/shop-alb/50dc6c495c0c9188', requesterId: 'amazon-elb', more: ['10.0.0.21'] }),
    nic('eni-0a00000000000b003', VPC.shop, '10.0.2.50', { subnetId: SUBNET.shopB, description: 'RDSNetworkInterface', requesterId: 'amazon-rds', groups: [{ groupId: 'sg-0a000009' }] }),
    nic('eni-0a00000000000b004', VPC.shop, '10.0.2.60', { subnetId: SUBNET.shopB, interfaceType: 'lambda', description: 'AWS Lambda VPC ENI-resize-images-3f2a1b4c-5d6e-7f80-9a1b-2c3d4e5f6a7b', requesterId: 'AROAEXAMPLE:resize-images', name: 'resize' }),
    nic('eni-0c00000000000c001', VPC.staging, '10.0.3.9', { instanceId: 'i-0c0000000000000c1', name: 'staging-cache' }),
    ecsNic('eni-0e00000000000e001', undefined, '10.9.0.5', undefined),
    ecsNic('eni-0f00000000000f001', VPC.guard, '10.20.1.5', 'subnet-0f000000000000011'),
    ecsNic('eni-1000000000000a001', VPC.archive, '10.30.1.5', 'subnet-10000000000000011'),
    ecsNic('eni-1100000000000a001', VPC.busy, '10.40.1.5', 'subnet-11000000000000011'),
    ecsNic('eni-1200000000000a001', VPC.slow, '10.50.1.5', 'subnet-12000000000000011'),
  ];
  for (let i = 1; i <= 25; i += 1) list.push(nic(`eni-13000000000000a${String(i).padStart(2, '0')}`, VPC.lab, `10.60.0.${i}`, {}));
  // The orphan's interface names no VPC (EC2 answers it without one).
  const orphan = list.find((n) => n.networkInterfaceId === 'eni-0e00000000000e001');
  delete orphan.vpcId;
  delete orphan.subnetId;
  return list;
}

function peerings() {
  const side = (key, owner, extra = {}) => ({ vpcId: VPC[key], ownerId: owner, cidrBlock: CIDR[key], cidrBlockSet: [{ cidrBlock: CIDR[key] }], region: 'eu-west-1', ...extra });
  return [
    { vpcPeeringConnectionId: 'pcx-0a0000000000000a1', requesterVpcInfo: side('shop', ACCOUNT), accepterVpcInfo: side('analytics', '444455556666', { ipv6CidrBlockSet: [{ ipv6CidrBlock: '2600:1f18:2::/56' }] }), status: { code: 'active' } },
    { vpcPeeringConnectionId: 'pcx-0a0000000000000a2', requesterVpcInfo: side('staging', ACCOUNT), accepterVpcInfo: side('shop', ACCOUNT), status: { code: 'pending-acceptance' } },
    { vpcPeeringConnectionId: 'pcx-0a0000000000000a3', requesterVpcInfo: side('guard', ACCOUNT), accepterVpcInfo: side('busy', ACCOUNT), status: { code: 'active' } },
  ];
}

const PREFIX_LISTS = (region) => [
  { prefixListId: 'pl-6ea54007', prefixListName: `com.amazonaws.${region}.s3`, entries: ['52.218.0.0/17', '52.219.168.0/21', '3.5.64.0/21'] },
  { prefixListId: 'pl-6fa54006', prefixListName: `com.amazonaws.${region}.dynamodb`, entries: ['52.94.24.0/23', '52.119.240.0/21'] },
];

// ---- ECS --------------------------------------------------------------------------------------
const CLUSTER = (region, name) => `arn:aws:ecs:${region}:${ACCOUNT}:cluster/${name}`;
const SERVICE = (region, name) => `arn:aws:ecs:${region}:${ACCOUNT}:service/shop/${name}`;
const SERVICES = ['api', 'archive', 'busy', 'guard', 'idle', 'legacy', 'orphan', 'slow', 'web'];
const TASK = (region, cluster, id) => `arn:aws:ecs:${region}:${ACCOUNT}:task/${cluster}/${id}`;

const eniAttachment = (id, ip, subnetId) => ({ id: `att-${id.slice(4, 12)}`, type: 'ElasticNetworkInterface', status: 'ATTACHED', details: [
  ...(subnetId ? [{ name: 'subnetId', value: subnetId }] : []),
  { name: 'networkInterfaceId', value: id }, { name: 'macAddress', value: '0a:00:00:00:00:01' }, { name: 'privateIPv4Address', value: ip }] });

function tasks(region) {
  const running = (service, id, eni, ip, subnetId) => ({ cluster: 'shop', service, lastStatus: 'RUNNING', desiredStatus: 'RUNNING', taskArn: TASK(region, 'shop', id), group: `service:${service}`, taskDefinitionArn: `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/${service}:7`, availabilityZone: 'eu-west-1a', launchType: 'FARGATE', attachments: eni ? [eniAttachment(eni, ip, subnetId)] : [] });
  const stopped = (cluster, id, group, definition, eni, ip, subnetId) => ({ cluster, service: null, lastStatus: 'STOPPED', desiredStatus: 'STOPPED', taskArn: TASK(region, cluster, id), group, taskDefinitionArn: definition, availabilityZone: 'eu-west-1b', attachments: [eniAttachment(eni, ip, subnetId)] });
  return [
    running('web', '0a0000000000000000000000000000a1', 'eni-0a00000000000a001', '10.0.1.10', SUBNET.shopA),
    running('web', '0a0000000000000000000000000000a2', 'eni-0a00000000000a002', '10.0.1.11', SUBNET.shopB),
    running('api', '0a0000000000000000000000000000b1', 'eni-0a00000000000a003', '10.0.1.20', SUBNET.shopA),
    running('legacy', '0d0000000000000000000000000000d1', null),
    running('orphan', '0e0000000000000000000000000000e1', 'eni-0e00000000000e001', '10.9.0.5'),
    running('guard', '0f0000000000000000000000000000f1', 'eni-0f00000000000f001', '10.20.1.5', 'subnet-0f000000000000011'),
    running('archive', '100000000000000000000000000000a1', 'eni-1000000000000a001', '10.30.1.5', 'subnet-10000000000000011'),
    running('busy', '110000000000000000000000000000a1', 'eni-1100000000000a001', '10.40.1.5', 'subnet-11000000000000011'),
    running('slow', '120000000000000000000000000000a1', 'eni-1200000000000a001', '10.50.1.5', 'subnet-12000000000000011'),
    stopped('shop', '0a00000000000000000000000000dead', 'service:web', `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/web:6`, 'eni-0a00000000000d001', '10.0.1.30', SUBNET.shopA),
    stopped('shop', '0a00000000000000000000000000dea2', 'service:web', `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/web:6`, 'eni-0a00000000000d002', '10.0.1.10', SUBNET.shopB),
    stopped('shop', '0a00000000000000000000000000dea3', 'family:batch', `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/batch:3`, 'eni-0a00000000000d003', '10.0.2.77', 'subnet-0ffffffffffffff99'),
    stopped('tools', '0b00000000000000000000000000dea4', 'family:migrate', `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/migrate:12`, 'eni-0b00000000000d004', '10.0.2.88', SUBNET.shopB),
  ];
}

// ---- Logs Insights ------------------------------------------------------------------------------
const r = (fields) => Object.entries(fields).map(([field, value]) => ({ field, value: String(value) }));
const dir = (peer, port, protocol, action, bytes, packets, flows) => r({ peer, port, protocol, action, totalbytes: bytes, totalpackets: packets, flows });

const SHOP_DIRECTIONS = {
  out_sent: [
    dir('10.0.0.5', 443, 6, 'ACCEPT', 10000, 100, 20), dir('10.0.2.50', 5432, 6, 'ACCEPT', 50000, 400, 10),
    dir('10.0.1.20', 8080, 6, 'ACCEPT', 3000, 30, 5), dir('10.1.4.4', 9092, 6, 'ACCEPT', 2000, 20, 2),
    dir('52.219.170.10', 443, 6, 'ACCEPT', 7000, 70, 7), dir('10.0.3.9', 6379, 6, 'ACCEPT', 900, 9, 3),
    dir('10.0.1.11', 8080, 6, 'ACCEPT', 500, 5, 1), dir('8.8.8.8', 53, 17, 'REJECT', 400, 4, 4), dir('-', 0, 1, 'ACCEPT', 1, 1, 1),
  ],
  out_received: [dir('10.0.0.5', 443, 6, 'ACCEPT', 90000, 120, 20), dir('10.0.2.50', 5432, 6, 'ACCEPT', 20000, 300, 10)],
  in_received: [dir('10.0.0.20', 8080, 6, 'ACCEPT', 4000, 40, 30), dir('10.0.0.21', 8080, 6, 'REJECT', 100, 2, 2)],
  in_sent: [dir('10.0.0.20', 8080, 6, 'ACCEPT', 120000, 200, 30)],
};
const SHOP_DNS = [
  r({ query_name: 'shop-assets.s3.eu-west-1.amazonaws.com.', answer: '52.219.170.10', rcode: 'NOERROR', lookups: 12 }),
  r({ query_name: 'orders-db.cluster-abc.eu-west-1.rds.amazonaws.com.', answer: '10.0.2.50', rcode: 'NOERROR', lookups: 8 }),
  r({ query_name: 'api.partner.example.', answer: '', rcode: 'SERVFAIL', lookups: 2 }),
  r({ query_name: 'shop-assets.s3.eu-west-1.amazonaws.com', answer: 's3-r-w.eu-west-1.amazonaws.com.', rcode: 'NOERROR', lookups: 1 }),
];
const DIRECTION_MARKS = { out_sent: 'dstaddr as peer, dstport as port', out_received: 'srcaddr as peer, srcport as port', in_received: 'srcaddr as peer, dstport as port', in_sent: 'dstaddr as peer, srcport as port' };

const busyPeers = () => Array.from({ length: 401 }, (_, i) => dir(`10.40.${2 + Math.floor(i / 250)}.${(i % 250) + 1}`, 443, 6, 'ACCEPT', 100000 - i, 10, 1));

// Minute i of the last half hour, as Logs Insights writes a bin: "YYYY-MM-DD HH:MM:00.000".
function minute(i) {
  const now = Math.floor(Date.now() / 60000) * 60000;
  return new Date(now - (30 - i) * 60000).toISOString().replace('T', ' ').replace('Z', '');
}

// [log group, piece of the query text, script, rows, bytes scanned]
function insightAnswers() {
  const list = [];
  for (const [name, rows] of Object.entries(SHOP_DIRECTIONS)) list.push(['/vpc/shop-flows', DIRECTION_MARKS[name], ['Running', 'Complete'], rows, 1000]);
  list.push(['/aws/route53/shop-queries', 'answers.0.Rdata', ['Scheduled', 'Complete'], SHOP_DNS, 500]);
  list.push(['/vpc/shop-flows', 'by bin(', ['Scheduled', 'Running', 'Complete'], [
    r({ 'bin(1m)': minute(0), action: 'ACCEPT', totalbytes: 5000, totalpackets: 50, flows: 12, '@ptr': 'CmAKJwojMTEx' }),
    r({ 'bin(1m)': minute(1), action: 'ACCEPT', totalbytes: 8000, totalpackets: 70, flows: 15 }),
    r({ 'bin(1m)': minute(1), action: 'REJECT', totalbytes: 400, totalpackets: 4, flows: 4 }),
  ], 20000]);
  list.push(['/vpc/shop-flows', 'sort flows desc', ['Running', 'Complete'], [
    r({ srcaddr: '10.0.1.10', dstaddr: '8.8.8.8', dstport: 53, protocol: 17, interfaceid: 'eni-0a00000000000a001', flows: 4, totalpackets: 4, totalbytes: 400 }),
  ], 20000]);
  list.push(['/vpc/shop-flows', 'sort totalbytes desc', ['Running', 'Complete'], [
    r({ srcaddr: '10.0.0.20', dstaddr: '10.0.1.10', dstport: 8080, protocol: 6, action: 'ACCEPT', interfaceid: 'eni-0a00000000000a001', totalbytes: 120000, totalpackets: 200, flows: 30 }),
    r({ srcaddr: '10.0.1.10', dstaddr: '10.0.2.50', dstport: 5432, protocol: 6, action: 'ACCEPT', interfaceid: 'eni-0a00000000000a001', totalbytes: 50000, totalpackets: 400, flows: 10 }),
    r({ srcaddr: '10.0.1.10', dstaddr: '8.8.8.8', dstport: 53, protocol: 17, action: 'REJECT', interfaceid: 'eni-0a00000000000a001', totalbytes: 400, totalpackets: 4, flows: 4 }),
  ], 20000]);
  list.push(['/vpc/shop-flows', 'display @timestamp', ['Complete'], [
    r({ '@timestamp': minute(2), srcaddr: '10.0.1.10', dstaddr: '10.0.2.50', dstport: 5432, protocol: 6, action: 'ACCEPT', packets: 10, bytes: 1200, '@ptr': 'CmAKJwojMTEy' }),
  ], 3000]);
  list.push(['/vpc/busy-flows', DIRECTION_MARKS.out_sent, ['Complete'], busyPeers(), 4000]);
  for (const name of ['out_received', 'in_received', 'in_sent']) list.push(['/vpc/busy-flows', DIRECTION_MARKS[name], ['Complete'], [], 10]);
  list.push(['/aws/route53/busy-queries', 'answers.0.Rdata', ['Running', 'Failed'], [], 0]);
  list.push(['/vpc/slow-flows', DIRECTION_MARKS.in_sent, ['Running'], [], 0]);
  for (const name of ['out_sent', 'out_received', 'in_received']) list.push(['/vpc/slow-flows', DIRECTION_MARKS[name], ['Complete'], [], 10]);
  list.push(['/vpc/slow-flows', '', ['Running'], [], 0]);
  return list;
}

const LOG_GROUPS = () => {
  const groups = [
    ['/vpc/shop-flows', 73400320, 30], ['/vpc/shop-rejects', 1024, 7], ['/vpc/guard-rejects', 2048, null],
    ['/vpc/busy-flows', 99999, 14], ['/vpc/slow-flows', 5, 1], ['/aws/route53/shop-queries', 777, 30], ['/aws/route53/busy-queries', 12, 30], ['/vpc/transit', 1, 1],
  ];
  for (let i = 1; i <= 25; i += 1) groups.push([`/vpc/zlab-${String(i).padStart(2, '0')}`, 1000 + i, 3]);
  // A group whose name starts like another's comes first in its prefix listing.
  groups.push(['/vpc/shop-flows-old', 1, 1]);
  return groups.map(([logGroupName, storedBytes, retentionInDays]) => ({ logGroupName, storedBytes, retentionInDays: retentionInDays ?? undefined, arn: `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:${logGroupName}:*` }));
};

// ---- Route 53 Resolver --------------------------------------------------------------------------
const RESOLVER_CONFIGS = {
  'rqlc-shop': `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:/aws/route53/shop-queries:*`,
  'rqlc-archive': 'arn:aws:s3:::dns-archive',
  'rqlc-busy': `arn:aws:logs:eu-west-1:${ACCOUNT}:log-group:/aws/route53/busy-queries:*:*`,
};
const RESOLVER_ASSOCIATIONS = [
  { Id: 'rqlca-1', ResolverQueryLogConfigId: 'rqlc-gone', ResourceId: VPC.shop, Status: 'FAILED' },
  { Id: 'rqlca-2', ResolverQueryLogConfigId: 'rqlc-shop', ResourceId: VPC.shop, Status: 'ACTIVE' },
  { Id: 'rqlca-3', ResolverQueryLogConfigId: 'rqlc-archive', ResourceId: VPC.archive, Status: 'ACTIVE' },
  { Id: 'rqlca-4', ResolverQueryLogConfigId: 'rqlc-busy', ResourceId: VPC.busy, Status: 'ACTIVE' },
];

// ---- answers ------------------------------------------------------------------------------------
const escapeXml = (text) => String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
function xmlOf(name, value) {
  if (value === undefined) return '';
  if (Array.isArray(value)) return `<${name}>${value.map((v) => xmlOf('item', v)).join('')}</${name}>`;
  if (value !== null && typeof value === 'object') return `<${name}>${Object.entries(value).map(([k, v]) => xmlOf(k, v)).join('')}</${name}>`;
  return `<${name}>${escapeXml(value ?? '')}</${name}>`;
}
const ec2Ok = (action, body) => ({ status: 200, headers: { 'content-type': 'text/xml;charset=UTF-8' }, body: `<?xml version="1.0" encoding="UTF-8"?>\n<${action}Response xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>net-${action}</requestId>${Object.entries(body).map(([k, v]) => xmlOf(k, v)).join('')}</${action}Response>` });
const ec2Fail = (code, message, status = 400) => ({ status, headers: { 'content-type': 'text/xml;charset=UTF-8' }, body: `<?xml version="1.0" encoding="UTF-8"?>\n<Response><Errors><Error><Code>${escapeXml(code)}</Code><Message>${escapeXml(message)}</Message></Error></Errors><RequestID>net-error</RequestID></Response>` });
const jsonOk = (body) => ({ status: 200, headers: { 'content-type': 'application/x-amz-json-1.1' }, body: JSON.stringify(body) });
const jsonFail = (code, message, status = 400) => ({ status, headers: { 'content-type': 'application/x-amz-json-1.1', 'x-amzn-errortype': code }, body: JSON.stringify({ __type: code, message }) });

function listOf(params, name) {
  const out = [];
  for (let i = 1; params[`${name}.${i}`] !== undefined; i += 1) out.push(params[`${name}.${i}`]);
  return out;
}
function filtersOf(params) {
  const out = {};
  for (let i = 1; params[`Filter.${i}.Name`] !== undefined; i += 1) out[params[`Filter.${i}.Name`]] = listOf(params, `Filter.${i}.Value`);
  return out;
}
function page(list, params, key) {
  const max = Math.max(5, Math.min(1000, Number(params.MaxResults ?? 1000)));
  const start = Number(params.NextToken ?? 0) || 0;
  return { [key]: list.slice(start, start + max), nextToken: start + max < list.length ? String(start + max) : undefined };
}

function ec2Answer(op, params, region) {
  const filters = filtersOf(params);
  switch (op) {
    case 'DescribeVpcs': return ec2Ok(op, page(vpcs(), params, 'vpcSet'));
    case 'DescribeFlowLogs': {
      let list = flowLogs();
      const ids = listOf(params, 'FlowLogId');
      if (ids.length) list = list.filter((f) => ids.includes(f.flowLogId));
      if (filters['resource-id']) list = list.filter((f) => filters['resource-id'].includes(f.resourceId));
      return ec2Ok(op, page(list, params, 'flowLogSet'));
    }
    case 'DescribeSubnets': {
      const ids = listOf(params, 'SubnetId');
      const missing = ids.find((id) => !subnets().some((s) => s.subnetId === id));
      if (missing) return ec2Fail('InvalidSubnetID.NotFound', `The subnet ID '${missing}' does not exist`);
      return ec2Ok(op, { subnetSet: subnets().filter((s) => ids.length === 0 || ids.includes(s.subnetId)) });
    }
    case 'DescribeNetworkInterfaces': {
      const ids = listOf(params, 'NetworkInterfaceId');
      let list = interfaces();
      if (ids.length) {
        const missing = ids.find((id) => !list.some((n) => n.networkInterfaceId === id));
        if (missing) return ec2Fail('InvalidNetworkInterfaceID.NotFound', `The networkInterface ID '${missing}' does not exist`);
        list = list.filter((n) => ids.includes(n.networkInterfaceId));
      }
      if (filters['vpc-id']) list = list.filter((n) => filters['vpc-id'].includes(n.vpcId));
      if (filters['addresses.private-ip-address']) {
        const wanted = filters['addresses.private-ip-address'];
        list = list.filter((n) => n.privateIpAddressesSet.some((a) => wanted.includes(a.privateIpAddress)));
      }
      // EC2 may answer fewer interfaces than asked, with a token: a listing of a VPC comes in
      // pages of 5. Asked by ids or addresses, every match comes at once.
      if (ids.length || filters['addresses.private-ip-address']) return ec2Ok(op, { networkInterfaceSet: list });
      return ec2Ok(op, page(list, { ...params, MaxResults: 5 }, 'networkInterfaceSet'));
    }
    case 'DescribeVpcPeeringConnections': {
      let list = peerings();
      if (filters['status-code']) list = list.filter((p) => filters['status-code'].includes(p.status.code));
      return ec2Ok(op, { vpcPeeringConnectionSet: list });
    }
    case 'DescribeManagedPrefixLists': {
      let list = PREFIX_LISTS(region);
      if (filters['prefix-list-name']) list = list.filter((p) => filters['prefix-list-name'].includes(p.prefixListName));
      return ec2Ok(op, { prefixListSet: list.map(({ prefixListId, prefixListName }) => ({ prefixListId, prefixListName, addressFamily: 'IPv4', state: 'create-complete', ownerId: 'AWS' })) });
    }
    case 'GetManagedPrefixListEntries': {
      const list = PREFIX_LISTS(region).find((p) => p.prefixListId === params.PrefixListId);
      if (!list) return ec2Fail('InvalidPrefixListID.NotFound', `The prefix list ID '${params.PrefixListId}' does not exist`);
      return ec2Ok(op, { entrySet: list.entries.map((cidr) => ({ cidr })) });
    }
    default: return null;
  }
}

function ecsAnswer(op, params, region) {
  const clusterName = (ref) => String(ref ?? '').split('/').pop();
  switch (op) {
    case 'ListClusters': return jsonOk({ clusterArns: [CLUSTER(region, 'shop'), CLUSTER(region, 'tools')] });
    case 'DescribeClusters': {
      const clusters = (params.clusters ?? []).map(clusterName).filter((n) => ['shop', 'tools'].includes(n)).map((name) => {
        const running = tasks(region).filter((t) => t.cluster === name && t.desiredStatus === 'RUNNING').length;
        return { clusterArn: CLUSTER(region, name), clusterName: name, status: 'ACTIVE', runningTasksCount: running, pendingTasksCount: 0, activeServicesCount: name === 'shop' ? SERVICES.length : 0, registeredContainerInstancesCount: 0, settings: [{ name: 'containerInsights', value: 'disabled' }] };
      });
      return jsonOk({ clusters, failures: [] });
    }
    case 'ListServices': {
      const cluster = clusterName(params.cluster);
      if (!['shop', 'tools'].includes(cluster)) return jsonFail('ClusterNotFoundException', 'Cluster not found.');
      return jsonOk({ serviceArns: cluster === 'shop' ? SERVICES.map((n) => SERVICE(region, n)) : [] });
    }
    case 'DescribeServices': {
      const found = (params.services ?? []).map(clusterName).filter((n) => SERVICES.includes(n));
      return jsonOk({ services: found.map((name) => {
        const running = tasks(region).filter((t) => t.service === name && t.desiredStatus === 'RUNNING').length;
        const definition = `arn:aws:ecs:${region}:${ACCOUNT}:task-definition/${name}:7`;
        return {
          serviceArn: SERVICE(region, name), serviceName: name, clusterArn: CLUSTER(region, 'shop'), status: 'ACTIVE',
          desiredCount: running, runningCount: running, pendingCount: 0, launchType: name === 'legacy' ? 'EC2' : 'FARGATE',
          taskDefinition: definition, createdAt: 1714560000,
          deployments: [{ id: `ecs-svc/${name}`, status: 'PRIMARY', taskDefinition: definition, desiredCount: running, runningCount: running, pendingCount: 0, failedTasks: 0, rolloutState: 'COMPLETED', createdAt: 1714560000, updatedAt: 1714560100 }],
          events: [], networkConfiguration: name === 'legacy' ? undefined : { awsvpcConfiguration: { subnets: [SUBNET.shopA], securityGroups: ['sg-0a000001'], assignPublicIp: 'DISABLED' } },
        };
      }), failures: [] });
    }
    case 'ListTasks': {
      const cluster = clusterName(params.cluster);
      if (!['shop', 'tools'].includes(cluster)) return jsonFail('ClusterNotFoundException', 'Cluster not found.');
      const status = params.desiredStatus ?? 'RUNNING';
      const service = params.serviceName ? clusterName(params.serviceName) : null;
      const list = tasks(region).filter((t) => t.cluster === cluster && t.desiredStatus === status && (!service || t.service === service));
      const max = Number(params.maxResults ?? 100);
      const start = Number(params.nextToken ?? 0) || 0;
      return jsonOk({ taskArns: list.slice(start, start + max).map((t) => t.taskArn), nextToken: start + max < list.length ? String(start + max) : undefined });
    }
    case 'DescribeTasks': {
      const all = tasks(region);
      const found = [];
      const failures = [];
      for (const arn of params.tasks ?? []) {
        const t = all.find((x) => x.taskArn === arn);
        if (t) {
          const { cluster, service, ...rest } = t;
          found.push({ ...rest, clusterArn: CLUSTER(region, cluster) });
        } else {
          failures.push({ arn, reason: 'MISSING' });
        }
      }
      return jsonOk({ tasks: found, failures });
    }
    default: return null;
  }
}

export function createNetworkWorld() {
  const queries = new Map();
  let issued = 0;

  const logsAnswer = (op, params) => {
    switch (op) {
      case 'DescribeLogGroups': {
        const prefix = params.logGroupNamePrefix ?? '';
        const list = LOG_GROUPS().filter((g) => g.logGroupName.startsWith(prefix)).sort((a, b) => (a.logGroupName < b.logGroupName ? -1 : 1));
        return jsonOk({ logGroups: list.slice(0, Number(params.limit ?? 50)) });
      }
      case 'StartQuery': {
        const group = params.logGroupName;
        if (!LOG_GROUPS().some((g) => g.logGroupName === group)) return jsonFail('ResourceNotFoundException', `Log group '${group}' does not exist for account ID '${ACCOUNT}'`);
        const text = String(params.queryString ?? '');
        const entry = insightAnswers().find(([g, piece]) => g === group && text.includes(piece));
        const [, , script, rows, bytes] = entry ?? [group, '', ['Complete'], [], 0];
        issued += 1;
        const queryId = `0a0b0c0d-0000-4000-8000-${String(issued).padStart(12, '0')}`;
        queries.set(queryId, { script, step: 0, rows, bytes, group, text, status: 'Scheduled' });
        return jsonOk({ queryId });
      }
      case 'GetQueryResults': {
        const q = queries.get(params.queryId);
        if (!q) return jsonFail('InvalidParameterException', 'Query does not exist.');
        if (q.status !== 'Cancelled') {
          q.status = q.script[Math.min(q.step, q.script.length - 1)];
          q.step += 1;
        }
        const done = q.status === 'Complete';
        return jsonOk({
          status: q.status,
          results: done ? q.rows : [],
          statistics: done ? { recordsMatched: q.rows.length * 10, recordsScanned: q.rows.length * 100, bytesScanned: q.bytes } : { recordsMatched: 0, recordsScanned: 0, bytesScanned: 0 },
        });
      }
      case 'StopQuery': {
        const q = queries.get(params.queryId);
        if (!q || ['Complete', 'Failed', 'Cancelled', 'Timeout'].includes(q.status)) {
          return jsonFail('InvalidParameterException', 'Query is not running.');
        }
        q.status = 'Cancelled';
        return jsonOk({ success: true });
      }
      default: return null;
    }
  };

  const resolverAnswer = (op, params) => {
    switch (op) {
      case 'ListResolverQueryLogConfigAssociations': {
        const filter = (params.Filters ?? []).find((f) => f.Name === 'ResourceId');
        const list = RESOLVER_ASSOCIATIONS.filter((a) => !filter || filter.Values.includes(a.ResourceId));
        return jsonOk({ TotalCount: list.length, TotalFilteredCount: list.length, ResolverQueryLogConfigAssociations: list });
      }
      case 'GetResolverQueryLogConfig': {
        const arn = RESOLVER_CONFIGS[params.ResolverQueryLogConfigId];
        if (!arn) return jsonFail('ResourceNotFoundException', `Resolver query log config '${params.ResolverQueryLogConfigId}' does not exist.`);
        return jsonOk({ ResolverQueryLogConfig: { Id: params.ResolverQueryLogConfigId, OwnerId: ACCOUNT, Status: 'CREATED', DestinationArn: arn, Name: params.ResolverQueryLogConfigId } });
      }
      default: return null;
    }
  };

  return {
    // The answer of the world for a request made with its keys; null for any other request.
    answer(service, { region, operation, params, accessKeyId }) {
      if (!MINE.has(accessKeyId)) return null;
      const where = region ?? 'eu-west-1';
      const denied = accessKeyId === 'AKIDDENIEDNET';
      if (service === 'ec2') {
        if (denied) return ec2Fail('UnauthorizedOperation', `You are not authorized to perform this operation. User: ${SSO_CALLER} is not authorized to perform: ec2:${operation} with an explicit deny in a service control policy association`, 403);
        return ec2Answer(operation, params ?? {}, where);
      }
      if (denied) return jsonFail('AccessDeniedException', `User: ${SSO_CALLER} is not authorized to perform: ${service}:${operation} because no identity-based policy allows the ${service}:${operation} action`);
      if (service === 'ecs') return ecsAnswer(operation, params ?? {}, where);
      if (service === 'logs') return logsAnswer(operation, params ?? {});
      if (service === 'route53resolver') return resolverAnswer(operation, params ?? {});
      return null;
    },
    reset() {
      queries.clear();
      issued = 0;
    },
  };
}

// The one world of the process, shared by the modules that ask it.
export const networkWorld = createNetworkWorld();

// A module for a service that only the network world answers (Route 53 Resolver).
export function createNetworkModule(service) {
  return {
    keys: service === 'route53resolver' ? NETWORK_KEYS : [],
    handle: (ctx) => networkWorld.answer(service, ctx),
    reset: () => networkWorld.reset(),
  };
}
