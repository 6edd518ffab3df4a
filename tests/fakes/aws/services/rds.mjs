// Amazon RDS for the fake AWS endpoint (server.mjs), written from the RDS API reference:
// DescribeDBInstances and DescribeDBClusters in the query protocol's XML, paged by Marker
// (instances four a page, clusters three a page), with DBInstanceIdentifier,
// DBClusterIdentifier and the filter db-cluster-id (Filters.Filter.1.Name/Values.Value.1).
//
// Regions:
//   eu-west-1   the world below
//   us-west-2   a stand-alone instance and a cluster whose member listing never ends
//   eu-central-1  one Aurora PostgreSQL cluster, calderix-test, whose writer endpoint is the name
//               on the local test server's certificate (tools/services.d/postgres.sh), so a console
//               can reach that server on a local port and check its name
//   any other   nothing
// A named instance or cluster that does not exist answers DBInstanceNotFound /
// DBClusterNotFoundFault (404). Other errors come from the endpoint's fault switches.
//
// World of eu-west-1 (identifier: what it is)
//   instances  db-b        postgres 15.4, available, with a master user secret
//              DB-a        postgres, no status
//              db-a        postgres, stopped
//              mysql-1     mysql
//              new-db      postgres, creating, no endpoint yet
//              Caps        engine "Postgres"
//              orders-multiaz-1, orders-multiaz-2   members of the Multi-AZ cluster orders-multiaz
//              analytics-1 (writer), analytics-2, analytics-3 (db.serverless, not in the member list)
//                          aurora-postgresql members of analytics; Performance Insights on 1 and 2
//              shared      postgres (a cluster has the same identifier)
//              replica-1   postgres read replica of db-b
//   clusters   orders-multiaz  postgres, distinct reader endpoint
//              analytics       aurora-postgresql, reader endpoint equal to the writer's
//              reporting       aurora-postgresql, empty reader endpoint, Serverless v2 scaling
//              shared          aurora-postgresql
//              mysql-cluster   aurora-mysql
//              ghost           postgres, no port

const XMLNS = "http://rds.amazonaws.com/doc/2014-10-31/";
const ACCOUNT = "123456789012";

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" })[c]);
const el = (name, inner) => (inner === undefined ? "" : `<${name}>${inner}</${name}>`);
const text = (name, value) => (value === undefined ? "" : el(name, esc(value)));

const host = (id, region) => `${id.toLowerCase()}.c1x2y3z4.${region}.rds.amazonaws.com`;

// The name on the certificate of the local PostgreSQL test server.
const TEST_SERVER_NAME = "calderix-test.cluster-c0ffee123456.eu-west-1.rds.amazonaws.com";

function worldOf(region) {
  if (region === "us-west-2") {
    return {
      instances: [{ id: "solo", engine: "postgres", status: "available", port: 5432 }],
      clusters: [{ id: "endless", engine: "aurora-postgresql", port: 5432, members: [] }],
      endlessMembers: "endless",
    };
  }
  if (region === "eu-central-1") {
    return {
      instances: [],
      clusters: [{ id: "calderix-test", engine: "aurora-postgresql", version: "15.4", status: "available", port: 5432, endpoint: TEST_SERVER_NAME, members: [] }],
    };
  }
  if (region !== "eu-west-1") return { instances: [], clusters: [] };
  return {
    instances: [
      { id: "db-b", engine: "postgres", version: "15.4", status: "available", port: 5432, secret: true, cls: "db.t4g.micro", pi: true },
      { id: "DB-a", engine: "postgres", port: 5433, cls: "db.m6g.large" },
      { id: "db-a", engine: "postgres", status: "stopped", port: 5432 },
      { id: "mysql-1", engine: "mysql", status: "available", port: 3306 },
      { id: "new-db", engine: "postgres", status: "creating", noEndpoint: true },
      { id: "Caps", engine: "Postgres", status: "available", port: 5432 },
      { id: "orders-multiaz-1", engine: "postgres", status: "available", port: 5432, cluster: "orders-multiaz", cls: "db.m6gd.large" },
      { id: "orders-multiaz-2", engine: "postgres", status: "available", port: 5432, cluster: "orders-multiaz", cls: "db.m6gd.large" },
      { id: "analytics-2", engine: "aurora-postgresql", status: "available", port: 5432, cluster: "analytics", cls: "db.r6g.large", pi: true },
      { id: "analytics-1", engine: "aurora-postgresql", status: "available", port: 5432, cluster: "analytics", cls: "db.r6g.large", pi: true },
      { id: "analytics-3", engine: "aurora-postgresql", status: "available", port: 5432, cluster: "analytics", cls: "db.serverless" },
      { id: "shared", engine: "postgres", status: "available", port: 5432 },
      { id: "replica-1", engine: "postgres", status: "available", port: 5432, source: "db-b" },
    ],
    clusters: [
      { id: "orders-multiaz", engine: "postgres", version: "16.2", status: "available", port: 5432, reader: "distinct",
        members: [{ id: "orders-multiaz-1", writer: true }, { id: "orders-multiaz-2", writer: false }] },
      { id: "analytics", engine: "aurora-postgresql", version: "15.5", status: "available", port: 5432, reader: "same", secret: true,
        members: [{ id: "analytics-2", writer: false }, { id: "analytics-1", writer: true }] },
      { id: "reporting", engine: "aurora-postgresql", status: "backing-up", port: 5432, reader: "empty", scaling: true, members: [] },
      { id: "shared", engine: "aurora-postgresql", port: 5432, members: [] },
      { id: "mysql-cluster", engine: "aurora-mysql", status: "available", port: 3306, members: [] },
      { id: "ghost", engine: "postgres", status: "creating", members: [] },
    ],
  };
}

function instanceXml(i, region) {
  const arn = `arn:aws:rds:${region}:${ACCOUNT}:db:${i.id}`;
  return text("DBInstanceIdentifier", i.id) + text("DBInstanceClass", i.cls) + text("Engine", i.engine)
    + text("DBInstanceStatus", i.status) + text("EngineVersion", i.version)
    + (i.noEndpoint ? "" : el("Endpoint", text("Address", host(i.id, region)) + text("Port", i.port) + text("HostedZoneId", "Z1")))
    + text("DBClusterIdentifier", i.cluster) + text("DBInstanceArn", arn)
    + text("DbiResourceId", `db-${i.id.replace(/[^A-Za-z0-9]/g, "").toUpperCase()}RESOURCE`)
    + text("PerformanceInsightsEnabled", i.pi ? "true" : "false")
    + text("ReadReplicaSourceDBInstanceIdentifier", i.source)
    + (i.secret ? el("MasterUserSecret", text("SecretArn", `arn:aws:secretsmanager:${region}:${ACCOUNT}:secret:rds!db-${i.id}`) + text("SecretStatus", "active")) : "");
}

function clusterXml(c, region) {
  const arn = `arn:aws:rds:${region}:${ACCOUNT}:cluster:${c.id}`;
  const writer = c.endpoint ?? `${c.id}.cluster-c1x2y3z4.${region}.rds.amazonaws.com`;
  const reader = { distinct: `${c.id}.cluster-ro-c1x2y3z4.${region}.rds.amazonaws.com`, same: writer, empty: "" }[c.reader];
  return text("DBClusterIdentifier", c.id) + text("Engine", c.engine) + text("EngineVersion", c.version) + text("Status", c.status)
    + (c.port === undefined ? "" : text("Port", c.port)) + text("Endpoint", writer) + (reader === undefined ? "" : `<ReaderEndpoint>${esc(reader)}</ReaderEndpoint>`)
    + text("DBClusterArn", arn) + text("EngineMode", "provisioned")
    + el("DBClusterMembers", (c.members || []).map((m) => el("DBClusterMember", text("DBInstanceIdentifier", m.id) + text("IsClusterWriter", m.writer ? "true" : "false"))).join(""))
    + (c.scaling ? el("ServerlessV2ScalingConfiguration", text("MinCapacity", "0.5") + text("MaxCapacity", "4")) : "")
    + (c.secret ? el("MasterUserSecret", text("SecretArn", `arn:aws:secretsmanager:${region}:${ACCOUNT}:secret:rds!cluster-${c.id}`)) : "");
}

function answer(operation, inner) {
  return {
    status: 200,
    headers: { "content-type": "text/xml" },
    body: `<${operation}Response xmlns="${XMLNS}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>fake-rds</RequestId></ResponseMetadata></${operation}Response>`,
  };
}

function notFound(code, message) {
  return {
    status: 404,
    headers: { "content-type": "text/xml" },
    body: `<ErrorResponse xmlns="${XMLNS}"><Error><Type>Sender</Type><Code>${code}</Code><Message>${esc(message)}</Message></Error><RequestId>fake-rds</RequestId></ErrorResponse>`,
  };
}

function page(operation, list, item, items, params, size, xml) {
  const start = params.Marker ? Number(String(params.Marker).replace("marker-", "")) : 0;
  const slice = items.slice(start, start + size);
  const more = start + size < items.length;
  return answer(operation, el(list, slice.map((x) => el(item, xml(x))).join("")) + (more ? text("Marker", `marker-${start + size}`) : ""));
}

export function createRdsService() {
  return {
    keys: [],
    reset() {},
    handle({ region, operation, params }) {
      const world = worldOf(region);
      if (operation === "DescribeDBInstances") {
        let items = world.instances;
        if (params.DBInstanceIdentifier !== undefined) {
          items = items.filter((i) => i.id === params.DBInstanceIdentifier);
          if (items.length === 0) return notFound("DBInstanceNotFound", `DBInstance ${params.DBInstanceIdentifier} not found.`);
        }
        if (params["Filters.Filter.1.Name"] === "db-cluster-id") {
          const cluster = params["Filters.Filter.1.Values.Value.1"];
          if (world.endlessMembers === cluster) {
            const n = params.Marker ? Number(String(params.Marker).replace("marker-", "")) : 0;
            const member = { id: `endless-${n}`, engine: "aurora-postgresql", status: "available", port: 5432, cluster, cls: "db.r6g.large" };
            return answer(operation, el("DBInstances", el("DBInstance", instanceXml(member, region))) + text("Marker", `marker-${n + 1}`));
          }
          items = items.filter((i) => i.cluster === cluster);
        }
        return page(operation, "DBInstances", "DBInstance", items, params, 4, (i) => instanceXml(i, region));
      }
      if (operation === "DescribeDBClusters") {
        let items = world.clusters;
        if (params.DBClusterIdentifier !== undefined) {
          items = items.filter((c) => c.id === params.DBClusterIdentifier);
          if (items.length === 0) return notFound("DBClusterNotFoundFault", `DBCluster ${params.DBClusterIdentifier} not found.`);
        }
        return page(operation, "DBClusters", "DBCluster", items, params, 3, (c) => clusterXml(c, region));
      }
      return null;
    },
  };
}
