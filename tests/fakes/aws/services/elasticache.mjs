// ElastiCache for the fake AWS endpoint (server.mjs), written from the ElastiCache API
// reference: DescribeReplicationGroups, DescribeCacheClusters, DescribeUsers,
// DescribeUserGroups and DescribeCacheSubnetGroups paged by Marker, DescribeServerlessCaches by NextToken, in the query
// protocol's XML. Two items a page.
//
// Regions:
//   us-east-1   the world below: Valkey and Redis OSS groups, a Memcached cluster, serverless
//               caches (one named like a group), IAM, password and no-password users
//   us-west-2   replication groups without end: every answer carries a Marker
//   eu-west-1   one Valkey group "carts" (TLS, one shard) with a read-only and a writing IAM user,
//               for page flows that connect through a tunnel to a local server
//   any other   nothing
// Errors come from the endpoint's fault switches (/__control/faults).

const XMLNS = "http://elasticache.amazonaws.com/doc/2015-02-02/";
const ACCOUNT = "123456789012";
const PAGE = 2;

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" })[c]);
const el = (name, inner) => (inner === undefined ? "" : `<${name}>${inner}</${name}>`);
const text = (name, value) => (value === undefined ? "" : el(name, esc(value)));
const endpoint = (name, e) => (e ? el(name, text("Address", e.address) + text("Port", e.port)) : "");
const list = (name, item, values) => (values ? el(name, values.map((v) => el(item, esc(v))).join("")) : "");
const arn = (region, type, name) => `arn:aws:elasticache:${region}:${ACCOUNT}:${type}:${name}`;

const WORLD = {
  groups: [
    { id: "orders", engine: "valkey", members: ["orders-001", "orders-002"], tls: true, clusterMode: "disabled",
      userGroups: ["ug-iam"], nodeType: "cache.t4g.micro", description: "Order cache",
      primary: { address: "Master.Orders.X1Y2Z3.use1.cache.amazonaws.com", port: 6379 },
      reader: { address: "replica.orders.x1y2z3.use1.cache.amazonaws.com", port: 6379 },
      nodeMembers: [
        { cluster: "orders-002", role: "replica", read: { address: "orders-002.orders.x1y2z3.use1.cache.amazonaws.com", port: 6379 } },
        { cluster: "orders-001", role: "primary", read: { address: "orders-001.orders.x1y2z3.use1.cache.amazonaws.com", port: 6379 } },
      ],
      transitMode: "required", atRest: true, multiAz: "enabled", failover: "enabled", retention: 7,
      created: "2024-03-01T12:00:00.000Z",
      logs: [{ type: "slow-log", destinationType: "cloudwatch-logs", logGroup: "/elasticache/orders/slow", status: "active" },
             { type: "engine-log", destinationType: "kinesis-firehose", stream: "orders-engine", status: "enabling" }] },
    { id: "Legacy", engine: "redis", members: ["legacy-001"], tls: false, token: true, clusterEnabled: true,
      configuration: { address: "clustercfg.legacy.x1y2z3.use1.cache.amazonaws.com", port: 6380 } },
    { id: "mixed", engine: "Redis", members: ["gone-001"], tls: true, userGroups: ["ug-iam", "ug-pw"], description: "" },
    { id: "mem", engine: "memcached", members: [] },
  ],
  clusters: [
    { id: "orders-001", engine: "valkey", version: "8.0.1", groups: ["sg-0b000000000000002"], subnetGroup: "orders-subnets", az: "us-east-1a" },
    { id: "orders-002", engine: "valkey", version: "8.0.1", groups: ["sg-0b000000000000002", "sg-0b000000000000001"], subnetGroup: "orders-subnets" },
    { id: "legacy-001", engine: "redis", version: "7.1.0", node: { address: "legacy-001.x1y2z3.0001.use1.cache.amazonaws.com", port: 6380 } },
    { id: "memcache-1", engine: "memcached", version: "1.6.22" },
  ],
  serverless: [
    { name: "sessions", engine: "valkey", full: "8.0", major: "8", userGroup: "ug-pw", retention: 1, created: "2024-05-02T00:00:00Z",
      endpoint: { address: "sessions-x1y2z3.serverless.use1.cache.amazonaws.com", port: 6379 },
      securityGroups: ["sg-0b000000000000002"], subnets: ["subnet-0a1b2c3d"],
      reader: { address: "sessions-x1y2z3.serverless.use1.cache.amazonaws.com", port: 6380 } },
    { name: "orders", engine: "redis", major: "7", endpoint: { address: "orders-sl.serverless.use1.cache.amazonaws.com", port: 6379 } },
  ],
  users: [
    { id: "default", auth: "no-password", access: "on ~* +@all" },
    { id: "app-iam", auth: "iam", access: "on ~app:* &* -@all +@read +info" },
    { id: "app-pw", auth: "password", access: "on ~* +@all" },
    // The team group: usable, read-only, renamed, switched-off and not yet active users.
    { id: "b", auth: "iam", access: "on ~* &* +@all" },
    { id: "p", auth: "password", access: "on ~* -@all +get" },
    { id: "a", auth: "iam", access: "on ~* +@all -info" },
    { id: "r", auth: "iam", access: "on ~* %R~logs:* -@all +@read +info +PubSub" },
    { id: "renamed", name: "someone", auth: "iam", access: "on ~*" },
    { id: "asleep", auth: "iam", access: "off ~*" },
    { id: "new", auth: "iam", access: "on ~*", status: "modifying" },
    { id: "quiet", auth: "iam", status: null },
  ],
  subnetGroups: [
    { name: "orders-subnets", vpc: "vpc-0a1b2c3d", subnets: ["subnet-0a1b2c3d", "subnet-0e1f2a3b"] },
  ],
  userGroups: [
    { id: "ug-iam", users: ["default", "app-iam", "missing-user"] },
    { id: "ug-pw", users: ["app-pw"] },
    { id: "ug-empty", users: [] },
    { id: "ug-team", users: ["b", "p", "a", "r", "renamed", "asleep", "new", "quiet"] },
    { id: "ug-two", users: ["a", "missing-user"] },
  ],
};

function groupXml(g, region) {
  const members = g.nodeMembers ? el("NodeGroupMembers", g.nodeMembers.map((m) => el("NodeGroupMember",
    text("CacheClusterId", m.cluster) + text("CurrentRole", m.role) + endpoint("ReadEndpoint", m.read))).join("")) : "";
  const nodeGroups = g.primary ? el("NodeGroups", el("NodeGroup", text("NodeGroupId", "0001") + endpoint("PrimaryEndpoint", g.primary) + endpoint("ReaderEndpoint", g.reader) + members)) : "";
  const logs = g.logs ? el("LogDeliveryConfigurations", g.logs.map((l) => el("LogDeliveryConfiguration",
    text("LogType", l.type) + text("DestinationType", l.destinationType)
    + el("DestinationDetails", (l.logGroup ? el("CloudWatchLogsDetails", text("LogGroup", l.logGroup)) : "")
      + (l.stream ? el("KinesisFirehoseDetails", text("DeliveryStream", l.stream)) : "")) + text("Status", l.status))).join("")) : "";
  return text("ReplicationGroupId", g.id) + text("Description", g.description) + text("Status", "available")
    + list("MemberClusters", "ClusterId", g.members) + nodeGroups + endpoint("ConfigurationEndpoint", g.configuration)
    + text("ClusterEnabled", g.clusterEnabled ? "true" : "false") + text("ClusterMode", g.clusterMode)
    + text("CacheNodeType", g.nodeType) + text("AuthTokenEnabled", g.token ? "true" : "false")
    + text("TransitEncryptionEnabled", g.tls ? "true" : "false") + text("ARN", arn(region, "replicationgroup", g.id))
    + list("UserGroupIds", "member", g.userGroups) + text("Engine", g.engine)
    + text("TransitEncryptionMode", g.transitMode) + text("AtRestEncryptionEnabled", g.atRest === undefined ? undefined : String(g.atRest))
    + text("MultiAZ", g.multiAz) + text("AutomaticFailover", g.failover) + text("SnapshotRetentionLimit", g.retention)
    + text("ReplicationGroupCreateTime", g.created) + logs;
}

function serverlessXml(s, region) {
  return text("ServerlessCacheName", s.name) + text("Status", "available") + text("Engine", s.engine)
    + text("MajorEngineVersion", s.major) + text("FullEngineVersion", s.full) + endpoint("Endpoint", s.endpoint)
    + endpoint("ReaderEndpoint", s.reader) + text("ARN", arn(region, "serverlesscache", s.name)) + text("UserGroupId", s.userGroup)
    + list("SecurityGroupIds", "SecurityGroupId", s.securityGroups) + list("SubnetIds", "SubnetId", s.subnets)
    + text("SnapshotRetentionLimit", s.retention) + text("CreateTime", s.created);
}

const clusterXml = (c) => text("CacheClusterId", c.id) + text("Engine", c.engine) + text("EngineVersion", c.version) + text("CacheClusterStatus", "available")
  + (c.groups ? el("SecurityGroups", c.groups.map((g) => el("member", text("SecurityGroupId", g) + text("Status", "active"))).join("")) : "")
  + text("CacheSubnetGroupName", c.subnetGroup) + text("PreferredAvailabilityZone", c.az)
  + (c.node ? el("CacheNodes", el("CacheNode", text("CacheNodeId", "0001") + endpoint("Endpoint", c.node))) : "");
const subnetGroupXml = (g) => text("CacheSubnetGroupName", g.name) + text("VpcId", g.vpc)
  + el("Subnets", g.subnets.map((id) => el("Subnet", text("SubnetIdentifier", id))).join(""));
const userXml = (u) => text("UserId", u.id) + text("UserName", u.name ?? u.id)
  + text("Status", u.status === null ? undefined : (u.status ?? "active")) + text("Engine", "valkey")
  + text("AccessString", u.access) + el("Authentication", text("Type", u.auth));
const userGroupXml = (g) => text("UserGroupId", g.id) + text("Status", "active") + list("UserIds", "member", g.users);

// The cache of the page flows through a tunnel: its primary endpoint is what the tunnel forwards.
const CARTS = {
  groups: [
    { id: "carts", engine: "valkey", members: ["carts-001"], tls: true, clusterMode: "disabled", userGroups: ["ug-carts"],
      nodeType: "cache.t4g.small", primary: { address: "master.carts.x1y2z3.euw1.cache.amazonaws.com", port: 6379 },
      transitMode: "required", atRest: true },
  ],
  clusters: [{ id: "carts-001", engine: "valkey", version: "8.0.1", az: "eu-west-1a" }],
  serverless: [],
  subnetGroups: [],
  users: [
    { id: "carts-ro", auth: "iam", access: "on ~* &* -@all +@read +@pubsub +info" },
    { id: "carts-rw", auth: "iam", access: "on ~* &* +@all" },
  ],
  userGroups: [{ id: "ug-carts", users: ["carts-ro", "carts-rw"] }],
};
const WORLDS = { "us-east-1": WORLD, "eu-west-1": CARTS };
const world = (r, list) => WORLDS[r]?.[list] ?? [];

const OPERATIONS = {
  DescribeReplicationGroups: { token: "Marker", list: "ReplicationGroups", item: "ReplicationGroup", key: "ReplicationGroupId",
    items: (r) => world(r, "groups"), xml: groupXml, id: (g) => g.id },
  DescribeServerlessCaches: { token: "NextToken", list: "ServerlessCaches", item: "member", key: "ServerlessCacheName",
    items: (r) => world(r, "serverless"), xml: serverlessXml, id: (s) => s.name },
  DescribeCacheClusters: { token: "Marker", list: "CacheClusters", item: "CacheCluster", key: "CacheClusterId",
    items: (r) => world(r, "clusters"), xml: clusterXml, id: (c) => c.id },
  DescribeCacheSubnetGroups: { token: "Marker", list: "CacheSubnetGroups", item: "CacheSubnetGroup", key: "CacheSubnetGroupName",
    items: (r) => world(r, "subnetGroups"), xml: subnetGroupXml, id: (g) => g.name },
  DescribeUsers: { token: "Marker", list: "Users", item: "member", key: "UserId",
    items: (r) => world(r, "users"), xml: userXml, id: (u) => u.id },
  DescribeUserGroups: { token: "Marker", list: "UserGroups", item: "member", key: "UserGroupId",
    items: (r) => world(r, "userGroups"), xml: userGroupXml, id: (g) => g.id },
};

function answer(operation, inner) {
  return {
    status: 200,
    headers: { "content-type": "text/xml" },
    body: `<${operation}Response xmlns="${XMLNS}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>fake-elasticache</RequestId></ResponseMetadata></${operation}Response>`,
  };
}

export function createElastiCacheService() {
  return {
    keys: [],
    handle({ region, operation, params }) {
      const op = OPERATIONS[operation];
      if (!op) return null;
      const start = params[op.token] ? Number(params[op.token].replace("page-", "")) : 0;
      if (region === "us-west-2" && operation === "DescribeReplicationGroups") {
        const g = { id: `group-${String(start).padStart(4, "0")}`, engine: "valkey", members: [], tls: true };
        return answer(operation, el(op.list, el(op.item, groupXml(g, region))) + text(op.token, `page-${start + 1}`));
      }
      let items = op.items(region);
      if (params[op.key]) items = items.filter((i) => op.id(i) === params[op.key]);
      const page = items.slice(start, start + PAGE);
      const more = start + PAGE < items.length;
      return answer(operation, el(op.list, page.map((i) => el(op.item, op.xml(i, region))).join("")) + (more ? text(op.token, `page-${start + PAGE}`) : ""));
    },
    reset() {},
  };
}
