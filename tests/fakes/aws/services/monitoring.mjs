// CloudWatch GetMetricData for the fake AWS endpoint (server.mjs), query protocol, for the
// AWS/Lambda namespace only (other operations fall through to fixtures). Every function has a
// point at each period boundary inside [StartTime, EndTime), newest first, made from the
// minute of the point's time m (minutes since the epoch):
//   Invocations Sum  (10 + m % 7) per minute       Errors Sum  1 per minute when m % 5 == 0
//   Throttles Sum    0                             Duration    Average 100 + m % 50, pN N + 10
//   ConcurrentExecutions Maximum  2 + m % 3
// except "idle" (no points at all) and "endless" (its answers always carry a NextToken).
// Everything else over JSON 1.0 (the CloudWatch feature's own client) is the world of
// monitoring_world.mjs.
import { createMonitoringWorld } from './monitoring_world.mjs';
import { isRdsMetricData, rdsMetricData } from './rds_metrics.mjs';

const XMLNS = 'http://monitoring.amazonaws.com/doc/2010-08-01/';
const MAX_POINTS = 2000;

function queriesOf(params) {
  if (Array.isArray(params.MetricDataQueries)) {
    return params.MetricDataQueries.map((q) => ({
      id: q.Id,
      namespace: q.MetricStat?.Metric?.Namespace,
      metric: q.MetricStat?.Metric?.MetricName,
      fn: q.MetricStat?.Metric?.Dimensions?.[0]?.Value,
      period: Number(q.MetricStat?.Period),
      stat: q.MetricStat?.Stat,
    }));
  }
  const out = [];
  for (let i = 1; params[`MetricDataQueries.member.${i}.Id`] !== undefined; i += 1) {
    const p = `MetricDataQueries.member.${i}`;
    out.push({
      id: params[`${p}.Id`],
      namespace: params[`${p}.MetricStat.Metric.Namespace`],
      metric: params[`${p}.MetricStat.Metric.MetricName`],
      fn: params[`${p}.MetricStat.Metric.Dimensions.member.1.Value`],
      period: Number(params[`${p}.MetricStat.Period`]),
      stat: params[`${p}.MetricStat.Stat`],
    });
  }
  return out;
}

function valueAt(q, t) {
  const m = Math.floor(t / 60000);
  const minutes = q.period / 60;
  switch (q.metric) {
    case 'Invocations': return (10 + (m % 7)) * minutes;
    case 'Errors': return (m % 5 === 0 ? 1 : 0) * Math.max(1, Math.floor(minutes / 5));
    case 'Throttles': return 0;
    case 'Duration': return q.stat === 'Average' ? 100 + (m % 50) : Number(String(q.stat).slice(1)) + 10;
    case 'ConcurrentExecutions': return 2 + (m % 3);
    default: return 0;
  }
}

export function createMonitoringService() {
  const world = createMonitoringWorld();
  return {
    keys: world.keys,
    reset() { world.reset(); },
    control(path, method, doc) { return world.control(path, method, doc); },
    handle(request) {
      const { protocol, operation, params } = request;
      if (protocol === 'query' && operation === 'GetMetricData' && isRdsMetricData(params)) return rdsMetricData(params);
      const queries = operation === 'GetMetricData' ? queriesOf(params) : [];
      const lambda = queries.length > 0 && queries.every((q) => q.namespace === 'AWS/Lambda');
      if (protocol === 'json' && !lambda) return world.handle(request);
      if (operation !== 'GetMetricData' || !lambda) return null;
      const time = (v) => (typeof v === 'number' ? v * 1000 : Date.parse(v));
      const start = time(params.StartTime);
      const end = time(params.EndTime);
      const series = queries.map((q) => {
        const times = [];
        if (q.fn !== 'idle') {
          const step = q.period * 1000;
          for (let t = Math.ceil(start / step) * step; t < end && times.length < MAX_POINTS; t += step) times.push(t);
          times.reverse();
        }
        return { q, times };
      });
      const endless = queries.some((q) => q.fn === 'endless');
      if (protocol === 'json') {
        const body = {
          MetricDataResults: series.map(({ q, times }) => ({ Id: q.id, Label: q.metric, StatusCode: 'Complete', Timestamps: times.map((t) => t / 1000), Values: times.map((t) => valueAt(q, t)) })),
          Messages: [],
        };
        if (endless) body.NextToken = `more-${Math.random().toString(16).slice(2)}`;
        return { status: 200, headers: { 'content-type': 'application/x-amz-json-1.0' }, body: JSON.stringify(body) };
      }
      const results = series.map(({ q, times }) => {
        const ts = times.map((t) => `<member>${new Date(t).toISOString().replace('.000Z', 'Z')}</member>`).join('');
        const vs = times.map((t) => `<member>${valueAt(q, t)}</member>`).join('');
        return `<member><Id>${q.id}</Id><Label>${q.metric}</Label><StatusCode>Complete</StatusCode><Timestamps>${ts}</Timestamps><Values>${vs}</Values></member>`;
      });
      const next = endless ? `<NextToken>more-${Math.random().toString(16).slice(2)}</NextToken>` : '';
      return {
        status: 200,
        headers: { 'content-type': 'text/xml' },
        body: `<GetMetricDataResponse xmlns="${XMLNS}"><GetMetricDataResult><MetricDataResults>${results.join('')}</MetricDataResults>${next}<Messages/></GetMetricDataResult><ResponseMetadata><RequestId>fake-metrics</RequestId></ResponseMetadata></GetMetricDataResponse>`,
      };
    },
  };
}
