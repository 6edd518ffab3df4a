// Amazon MSK for the fake AWS endpoint (server.mjs), rest-json, written from the MSK API
// reference. Every region holds the same world, keyed by cluster name:
//   orders     provisioned, 3 brokers (ids 3, 1, 2 and a ZooKeeper node), IAM and TLS bootstrap
//              strings, a configuration with revisions 1 to 3, topics "payments" and "audit",
//              two operations
//   events     serverless: IAM bootstrap string only
//   big        provisioned: ListNodes pages of 600 nodes without end, 5,040 topics in pages of
//              100, topics "bad64" (configs not Base64) and "old" (BadRequestException)
//   missing    DescribeClusterV2 answers NotFoundException
// ap-southeast-2 also holds (for the page flows):
//   ledger     provisioned on Kafka 3.5.1 with IAM and SCRAM bootstrap strings, and mutual TLS
//              trusting two private certificate authorities
//   locked     provisioned on Kafka 3.6.0 whose ListTopics is refused (ForbiddenException)
// Clusters are paged two at a time. Keys: AKIDDENIEDMSK / fake-secret-key: every MSK action
// refused (ForbiddenException); AKIDSSOROLEMSK / fake-secret-key: refused with a message that
// names a role "sso-admins" and credentials (ConflictException).
const JSON_HEADERS = { "content-type": "application/json" };
const ACCOUNT = "123456789012";

function ok(body) {
  return { status: 200, headers: JSON_HEADERS, body: JSON.stringify(body) };
}

function fail(status, code, message) {
  return { status, headers: { ...JSON_HEADERS, "x-amzn-errortype": code }, body: JSON.stringify({ message }) };
}

const arnOf = (region, type, name) => `arn:aws:kafka:${region}:${ACCOUNT}:${type}/${name}/0a1b2c3d-4e5f-6789-abcd-ef0123456789-1`;
const configArn = (region) => `arn:aws:kafka:${region}:${ACCOUNT}:configuration/orders-config/aaaabbbb-cccc-dddd-eeee-ffff00001111-1`;

function clustersOf(region) {
  const provisioned = (name, extra = {}) => ({
    clusterName: name,
    clusterArn: arnOf(region, "cluster", name),
    clusterType: "PROVISIONED",
    state: "ACTIVE",
    creationTime: "2026-01-02T03:04:05.678Z",
    tags: { team: "payments", app: "orders" },
    provisioned: {
      brokerNodeGroupInfo: {
        instanceType: "kafka.m5.large",
        clientSubnets: ["subnet-a", "subnet-b", "subnet-c"],
        securityGroups: ["sg-1"],
        zoneIds: ["euw1-az1"],
        storageInfo: { ebsStorageInfo: { volumeSize: 100, provisionedThroughput: { enabled: false, volumeThroughput: 250 } } },
        connectivityInfo: { publicAccess: { type: "DISABLED" } },
      },
      currentBrokerSoftwareInfo: { kafkaVersion: "3.6.0", configurationArn: configArn(region), configurationRevision: 3 },
      clientAuthentication: { sasl: { iam: { enabled: true }, scram: { enabled: false } }, tls: { enabled: false, certificateAuthorityArnList: ["arn:ca"] } },
      encryptionInfo: { encryptionInTransit: { clientBroker: "TLS", inCluster: true } },
      enhancedMonitoring: "DEFAULT",
      openMonitoring: { prometheus: { jmxExporter: { enabledInBroker: true } } },
      loggingInfo: { brokerLogs: { cloudWatchLogs: { enabled: true, logGroup: "/msk/orders" }, s3: { enabled: false, bucket: "logs" } } },
      numberOfBrokerNodes: 3,
      storageMode: "LOCAL",
      ...extra,
    },
  });
  return [
    provisioned("orders"),
    { clusterName: "events", clusterArn: arnOf(region, "cluster", "events"), clusterType: "SERVERLESS", state: "ACTIVE",
      creationTime: "2026-02-01T00:00:00Z",
      serverless: { vpcConfigs: [{ subnetIds: ["s-1", "s-2"], securityGroupIds: ["sg-9"] }], clientAuthentication: { sasl: { iam: { enabled: true } } } } },
    provisioned("big", { currentBrokerSoftwareInfo: undefined }),
    provisioned("Missing"),
    { clusterArn: arnOf(region, "cluster", "nameless") },
    ...(region === "ap-southeast-2"
      ? [
          provisioned("ledger", {
            currentBrokerSoftwareInfo: { kafkaVersion: "3.5.1" },
            clientAuthentication: { sasl: { iam: { enabled: true }, scram: { enabled: true } }, tls: { enabled: true, certificateAuthorityArnList: ["arn:aws:acm-pca:ap-southeast-2:123456789012:certificate-authority/ca-1", "arn:aws:acm-pca:ap-southeast-2:123456789012:certificate-authority/ca-2"] } },
          }),
          provisioned("locked"),
        ]
      : []),
  ];
}

function nodes(region, name, start, count) {
  const out = [];
  for (let i = 0; i < count; i += 1) {
    out.push({ instanceType: "kafka.m5.large", addedToClusterTime: "2026-01-02T03:04:05.678Z",
      brokerNodeInfo: { brokerId: start + i + 0.5, clientSubnet: "subnet-a", clientVpcIpAddress: `10.0.0.${i % 250}`, endpoints: [`b-${start + i}.${name}.kafka.${region}.amazonaws.com`] } });
  }
  return out;
}

function page(list, params, size, key) {
  const start = params.nextToken !== undefined ? Number(params.nextToken) : 0;
  const body = { [key]: list.slice(start, start + size) };
  if (start + size < list.length) body.nextToken = String(start + size);
  return body;
}

const topicsOf = (region, cluster) => {
  if (cluster === "big") {
    const list = [];
    for (let i = 0; i < 5040; i += 1) list.push({ topicName: `t-${String(5039 - i).padStart(4, "0")}`, partitionCount: 1, replicationFactor: 3, outOfSyncReplicaCount: 0 });
    return list;
  }
  return [
    { topicName: "payments", topicArn: `${arnOf(region, "topic", cluster)}/payments`, partitionCount: 6, replicationFactor: 3, outOfSyncReplicaCount: 1 },
    { topicName: "audit", partitionCount: 1, replicationFactor: 2 },
    { topicArn: "no-name" },
  ];
};

export function createKafkaService() {
  return {
    keys: [["AKIDDENIEDMSK", "fake-secret-key"], ["AKIDSSOROLEMSK", "fake-secret-key"]],
    reset() {},
    handle({ region, method, path, params, accessKeyId }) {
      if (method !== "GET" || !path) return null;
      const parts = path.split("/").map((p) => decodeURIComponent(p));
      if (accessKeyId === "AKIDDENIEDMSK") return fail(403, "ForbiddenException", "User is not authorized to perform this action");
      if (accessKeyId === "AKIDSSOROLEMSK") return fail(409, "ConflictException", "role sso-admins holds stale credentials");
      const clusters = clustersOf(region);
      const byArn = (arn) => clusters.find((c) => c.clusterArn === arn);
      // /api/v2/clusters[/{arn}[/operations]]
      if (parts[1] === "api" && parts[2] === "v2" && parts[3] === "clusters") {
        if (parts.length === 4) return ok(page(clusters, params, 2, "clusterInfoList"));
        const cluster = byArn(parts[4]);
        if (!cluster || cluster.clusterName === "Missing") return fail(404, "NotFoundException", "The cluster credentials are unknown");
        if (parts[5] === "operations") {
          return ok({ clusterOperationInfoList: [
            { operationArn: "op-1", operationType: "UPDATE_BROKER_COUNT", operationState: "UPDATE_COMPLETE", startTime: "2026-03-01T09:00:00Z", endTime: "2026-03-01T09:30:00Z" },
            { operationArn: "op-2", operationType: "CREATE", operationState: "PENDING" },
            { operationArn: "op-3", operationType: "REBOOT_NODE", operationState: "UPDATE_IN_PROGRESS", startTime: "2026-03-01T11:00:00Z" },
          ] });
        }
        return ok({ clusterInfo: cluster });
      }
      // /v1/clusters/{arn}/(nodes|bootstrap-brokers|topics[/{name}[/partitions]])
      if (parts[1] === "v1" && parts[2] === "clusters") {
        const cluster = byArn(parts[3]);
        if (!cluster) return fail(404, "NotFoundException", "no such cluster");
        const name = cluster.clusterName;
        if (parts[4] === "nodes") {
          if (name === "big") {
            const start = Number(params.nextToken ?? 0);
            return ok({ nodeInfoList: nodes(region, name, start, 600), nextToken: String(start + 600) });
          }
          return ok({ nodeInfoList: [
            ...nodes(region, name, 3, 1), ...nodes(region, name, 1, 2),
            { zookeeperNodeInfo: { zookeeperId: 1.0, clientVpcIpAddress: "10.0.1.1", endpoints: ["z-1"], zookeeperVersion: "3.6.3" } },
          ] });
        }
        if (parts[4] === "bootstrap-brokers") {
          if (name === "events") return ok({ bootstrapBrokerStringSaslIam: `boot-0.events.kafka.${region}.amazonaws.com:9098` });
          if (name === "ledger") return ok({ bootstrapBrokerStringSaslIam: `b-1.${name}:9098,b-2.${name}:9098`, bootstrapBrokerStringSaslScram: `b-1.${name}:9096,b-2.${name}:9096` });
          return ok({ bootstrapBrokerStringTls: `b-1.${name}:9094,b-2.${name}:9094`, bootstrapBrokerStringSaslIam: `b-1.${name}:9098,b-2.${name}:9098`, bootstrapBrokerString: "" });
        }
        if (parts[4] === "topics" && name === "locked") return fail(403, "ForbiddenException", "User is not authorized to perform kafka-cluster:DescribeTopic");
        if (parts[4] === "topics" && parts.length === 5) return ok(page(topicsOf(region, name), params, name === "big" ? 100 : 10, "topics"));
        if (parts[4] === "topics") {
          const topic = parts[5];
          if (topic === "old") return fail(400, "BadRequestException", "Kafka version not supported");
          if (parts[6] === "partitions") {
            const list = [2, 0, 1].map((p) => ({ partition: p, leader: p + 1, replicas: [p + 1, 1], isr: [p + 1] }));
            return ok(page(list, params, 2, "partitions"));
          }
          const configs = topic === "bad64" ? "not base64!" : Buffer.from(JSON.stringify({ "retention.ms": "604800000", "cleanup.policy": "delete", "min.insync.replicas": 2 })).toString("base64");
          return ok({ topicName: topic, topicArn: `${cluster.clusterArn}/${topic}`, status: "ACTIVE", partitionCount: 3, replicationFactor: 2, configs });
        }
      }
      // /v1/configurations/{arn}/revisions[/{revision}]
      if (parts[1] === "v1" && parts[2] === "configurations" && parts[4] === "revisions") {
        if (parts[3] !== configArn(region)) return fail(404, "NotFoundException", "no such configuration");
        const revisions = [1, 2, 3].map((r) => ({ revision: r, description: r === 3 ? "current" : undefined, creationTime: `2026-01-0${r}T00:00:00Z` }));
        if (parts.length === 5) return ok(page(revisions, params, 2, "revisions"));
        const r = Number(parts[5]);
        if (!revisions.some((x) => x.revision === r)) return fail(404, "NotFoundException", "no such revision");
        return ok({ arn: parts[3], revision: r, description: "current", creationTime: "2026-01-03T00:00:00Z",
          serverProperties: Buffer.from("auto.create.topics.enable=false\nlog.retention.hours=168\n").toString("base64") });
      }
      return null;
    },
  };
}
