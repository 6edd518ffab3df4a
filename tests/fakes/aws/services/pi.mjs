// Amazon RDS Performance Insights for the fake AWS endpoint (server.mjs), JSON 1.1 (target
// prefix PerformanceInsightsv20180227, signing name pi), written from the Performance Insights
// API reference: GetResourceMetrics, DescribeDimensionKeys and GetDimensionKeyDetails.
//
// Resources (Identifier):
//   db-DBBRESOURCE       a busy instance: the load at every period boundary of the range, newest
//                        first, plus one point without a value; four wait events (one without a
//                        type, one without a name, one without dimensions); statements split by
//                        three wait-event types (the third partition key has no name)
//   db-IDLERESOURCE      Performance Insights on, nothing recorded
//   any other            InvalidArgumentException, as for an instance without Performance Insights
// Statement texts (GroupIdentifier of GetDimensionKeyDetails): "AVAILABLE1" the full text,
// "PROCESSING1" a truncated text still processing, "EMPTY1" no dimensions, any other UNAVAILABLE.
// Every request is recorded by the endpoint; errors also come from its fault switches.

const BUSY = "db-DBBRESOURCE";
const IDLE = "db-IDLERESOURCE";

const STATEMENTS = {
  "db.sql_tokenized": [
    { id: "TOKA1", text: "SELECT * FROM orders WHERE id = ?", total: 1.75, parts: [1.25, 0.5, 0] },
    { id: "TOKB2", text: "UPDATE stock SET qty = qty - ? WHERE sku = ?", total: 0.5, parts: [0, 0.2, 0.3] },
    { id: "TOKC3", total: 0.25, parts: [0, 0, 0] },
    { noId: true, text: "lost", total: 9, parts: [1, 1, 1] },
  ],
  "db.sql": [
    { id: "AVAILABLE1", text: "SELECT * FROM orders WHERE id = 42 AND customer = 'ac", total: 1.5, parts: [1, 0.5, 0] },
    { id: "PROCESSING1", text: "SELECT pg_sleep(1)", total: 0.75, parts: [0.75, 0, 0] },
  ],
};

function ok(body) {
  return { status: 200, headers: { "content-type": "application/x-amz-json-1.1" }, body: JSON.stringify(body) };
}

function invalid(message) {
  return {
    status: 400,
    headers: { "content-type": "application/x-amz-json-1.1" },
    body: JSON.stringify({ __type: "InvalidArgumentException", message }),
  };
}

function loadPoints(params) {
  const step = Number(params.PeriodInSeconds) * 1000;
  const start = Number(params.StartTime) * 1000;
  const end = Number(params.EndTime) * 1000;
  const points = [];
  for (let t = Math.ceil(start / step) * step; t < end && points.length < 2000; t += step) {
    points.push({ Timestamp: t / 1000, Value: Math.round(((t / 60000) % 5) * 100) / 100 });
  }
  points.reverse();
  points.push({ Timestamp: start / 1000 });
  return points;
}

function dimensionKeys(params) {
  const group = params.GroupBy?.Group;
  if (group === "db.wait_event") {
    return {
      Keys: [
        { Dimensions: { "db.wait_event.name": "CPU", "db.wait_event.type": "CPU" }, Total: 1.25 },
        { Dimensions: { "db.wait_event.name": "IO:DataFileRead", "db.wait_event.type": "IO" }, Total: 2.5 },
        { Dimensions: { "db.wait_event.name": "Lock:tuple" }, Total: 0.25 },
        { Dimensions: { "db.wait_event.type": "Client" }, Total: 7 },
        { Total: 8 },
      ],
    };
  }
  const statements = STATEMENTS[group] || [];
  return {
    PartitionKeys: [
      { Dimensions: { "db.wait_event_type.name": "CPU" } },
      { Dimensions: { "db.wait_event_type.name": "IO" } },
      { Dimensions: {} },
    ],
    Keys: statements.map((s) => {
      const Dimensions = {};
      if (!s.noId) Dimensions[`${group}.id`] = s.id;
      if (s.text !== undefined) Dimensions[`${group}.statement`] = s.text;
      return { Dimensions, Total: s.total, Partitions: s.parts };
    }),
  };
}

export function createPiService() {
  return {
    keys: [],
    reset() {},
    handle({ operation, params }) {
      if (!["GetResourceMetrics", "DescribeDimensionKeys", "GetDimensionKeyDetails"].includes(operation)) return null;
      if (params.ServiceType !== "RDS") return invalid("ServiceType must be RDS.");
      if (params.Identifier !== BUSY && params.Identifier !== IDLE) {
        return invalid("This resource is not enabled for Performance Insights.");
      }
      const idle = params.Identifier === IDLE;
      if (operation === "GetResourceMetrics") {
        return ok({
          Identifier: params.Identifier,
          MetricList: [{ Key: { Metric: "db.load.avg" }, DataPoints: idle ? [] : loadPoints(params) }],
        });
      }
      if (operation === "DescribeDimensionKeys") return ok(idle ? { Keys: [], PartitionKeys: [] } : dimensionKeys(params));
      const id = params.GroupIdentifier;
      if (id === "EMPTY1") return ok({ Dimensions: [] });
      if (id === "AVAILABLE1") {
        return ok({ Dimensions: [{ Dimension: "db.sql.statement", Status: "AVAILABLE",
          Value: "SELECT * FROM orders WHERE id = 42 AND customer = 'acme-corporation-with-a-long-name'" }] });
      }
      if (id === "PROCESSING1") {
        return ok({ Dimensions: [{ Dimension: "db.sql.statement", Status: "PROCESSING", Value: "SELECT pg_sleep(1" }] });
      }
      return ok({ Dimensions: [{ Dimension: "db.sql.statement", Status: "UNAVAILABLE" }] });
    },
  };
}
