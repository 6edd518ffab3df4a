// CloudWatch GetMetricData for the AWS/RDS namespace (query protocol), used by monitoring.mjs.
// Every query gets a point at each period boundary inside [StartTime, EndTime), oldest first,
// with the value (m % 60) + i / 10 for the i-th query (m: minutes since the epoch), except:
//   identifier "quiet"      no points for any metric
//   metric "SwapUsage"      every third value "NaN"
//   identifier "paged"      two pages: the first carries the older half and a NextToken, the second
//                           the newer half plus the first page's oldest time again with the value -1
//   identifier "endless"    every answer carries a NextToken
// Each answer echoes the query's Id, Label and StatusCode only.

const XMLNS = "http://monitoring.amazonaws.com/doc/2010-08-01/";
const MAX_POINTS = 2000;

function queriesOf(params) {
  const out = [];
  for (let i = 1; params[`MetricDataQueries.member.${i}.Id`] !== undefined; i += 1) {
    const p = `MetricDataQueries.member.${i}`;
    out.push({
      id: params[`${p}.Id`],
      metric: params[`${p}.MetricStat.Metric.MetricName`],
      dimension: params[`${p}.MetricStat.Metric.Dimensions.member.1.Name`],
      identifier: params[`${p}.MetricStat.Metric.Dimensions.member.1.Value`],
      period: Number(params[`${p}.MetricStat.Period`]),
      stat: params[`${p}.MetricStat.Stat`],
      index: i - 1,
    });
  }
  return out;
}

const iso = (t) => new Date(t).toISOString().replace(".000Z", "Z");

function pointsOf(q, start, end) {
  if (q.identifier === "quiet") return [];
  const step = q.period * 1000;
  const out = [];
  for (let t = Math.ceil(start / step) * step; t < end && out.length < MAX_POINTS; t += step) {
    const n = out.length;
    const value = q.metric === "SwapUsage" && n % 3 === 2 ? "NaN" : String((Math.floor(t / 60000) % 60) + q.index / 10);
    out.push([t, value]);
  }
  return out;
}

export function isRdsMetricData(params) {
  return params["MetricDataQueries.member.1.MetricStat.Metric.Namespace"] === "AWS/RDS";
}

export function rdsMetricData(params) {
  const queries = queriesOf(params);
  const start = Date.parse(params.StartTime);
  const end = Date.parse(params.EndTime);
  const paged = queries.some((q) => q.identifier === "paged");
  const second = params.NextToken === "page-2";
  const results = queries.map((q) => {
    let points = pointsOf(q, start, end);
    if (paged) {
      const half = Math.floor(points.length / 2);
      points = second ? [...points.slice(half), [points[0][0], "-1"]] : points.slice(0, half);
    }
    const ts = points.map(([t]) => `<member>${iso(t)}</member>`).join("");
    const vs = points.map(([, v]) => `<member>${v}</member>`).join("");
    return `<member><Id>${q.id}</Id><Label>${q.metric}</Label><StatusCode>Complete</StatusCode><Timestamps>${ts}</Timestamps><Values>${vs}</Values></member>`;
  });
  let next = "";
  if (paged && !second) next = "<NextToken>page-2</NextToken>";
  if (queries.some((q) => q.identifier === "endless")) next = `<NextToken>more-${Math.random().toString(16).slice(2)}</NextToken>`;
  return {
    status: 200,
    headers: { "content-type": "text/xml" },
    body: `<GetMetricDataResponse xmlns="${XMLNS}"><GetMetricDataResult><MetricDataResults>${results.join("")}</MetricDataResults>${next}<Messages/></GetMetricDataResult><ResponseMetadata><RequestId>fake-rds-metrics</RequestId></ResponseMetadata></GetMetricDataResponse>`,
  };
}
