// The CloudWatch world of the fake endpoint over JSON 1.0 (X-Amz-Target
// GraniteServiceVersion20100801.*): ListMetrics, GetMetricData (namespaces other than
// AWS/Lambda), ListDashboards, GetDashboard, DescribeAlarms and DescribeAlarmHistory.
//
// Per signing region:
//   eu-west-1   a handful of metrics over two pages (one listed twice, one without a namespace,
//               a dimension without a value, one inactive metric), dashboards over two pages in
//               mixed case, alarms of every kind (composite, metric math, extended statistic,
//               unknown and absent state, non-ASCII names, one without a name), a history.
//   us-west-2   25 pages of everything (2 metrics, 2 dashboards, 100 alarms a page).
//   us-east-2   exactly 20 pages of metrics.
//   ap-south-1  150 alarms whose second DescribeAlarms page is refused.
//   ca-central-1 20,000 alarms, every tenth in ALARM (2,000 firing).
//   sa-east-1   50,000 alarms; eu-south-1 50,001 (one more than the alarm list reads).
//   eu-north-1  nothing at all.
//   any other   the eu-west-1 world.
// GetMetricData answers from the metric name of the namespace "Test/Shapes":
//   TwoPages  half the points on a first page with a NextToken, the rest on the second
//   NonFinite NaN, Infinity and -Infinity among finite values
//   Unequal   ten timestamps and nine values
//   Message   a 300-character message on the second page, a short one on the first
//   Repeat    the same timestamps on both pages, newest first
//   Endless   every answer carries a NextToken
//   Empty     no points
// any other metric: one point per period in [StartTime, EndTime), newest first, value
// 50 + 10 * sin(minute / 10).
// Keys: AKIDFAKECW / fake-secret-key (allowed), AKIDDENIEDCW / fake-secret-key (every
// operation refused with AccessDenied).
// Controls (POST /__control/monitoring/...): /state {region, name, state, reason?, updatedMs?}
// sets an alarm's state (adding the alarm when new); /expire {accessKeyId, expired} makes every
// request of that key fail with ExpiredTokenException until taken back.

const JSON_TYPE = 'application/x-amz-json-1.0';
const BASE_MS = Date.UTC(2026, 0, 15, 12, 0, 0);

function answer(body) {
  return { status: 200, headers: { 'content-type': JSON_TYPE }, body: JSON.stringify(body) };
}

function error(status, code, message) {
  return {
    status,
    headers: { 'content-type': JSON_TYPE, 'x-amzn-query-error': `${code};Sender` },
    body: JSON.stringify({ __type: `com.amazonaws.cloudwatch#${code}`, message }),
  };
}

function page(list, token, size) {
  const start = token ? Number(String(token).replace('p', '')) : 0;
  const next = start + size < list.length ? `p${start + size}` : undefined;
  return { items: list.slice(start, start + size), next };
}

function metricWorld(region) {
  if (region === 'eu-north-1') return [];
  if (region === 'us-west-2' || region === 'us-east-2') {
    const pages = region === 'us-west-2' ? 25 : 20;
    const out = [];
    for (let i = 0; i < pages * 2; i += 1) out.push({ Namespace: 'Bulk', MetricName: `m${i}`, Dimensions: [] });
    return out;
  }
  const cpu = { Namespace: 'AWS/EC2', MetricName: 'CPUUtilization', Dimensions: [{ Name: 'InstanceId', Value: 'i-0123456789abcdef0' }] };
  return [
    cpu,
    { Namespace: 'AWS/EC2', MetricName: 'NetworkIn', Dimensions: [{ Name: 'InstanceId', Value: 'i-0123456789abcdef0' }, { Name: 'Broken' }] },
    { MetricName: 'NoNamespace', Dimensions: [] },
    { Namespace: 'Custom/App', MetricName: 'Latency' },
    { Namespace: ' Spaced ', MetricName: 'Padded', Dimensions: [] },
    cpu,
    { Namespace: 'Custom/App', MetricName: 'OldMetric', Dimensions: [], inactive: true },
  ];
}

function dashboardWorld(region) {
  if (region === 'eu-north-1') return [];
  if (region === 'us-west-2') {
    const out = [];
    for (let i = 0; i < 50; i += 1) out.push({ DashboardName: `board-${String(i).padStart(2, '0')}`, LastModified: BASE_MS / 1000, Size: 10 });
    return out;
  }
  return [
    { DashboardName: 'beta', DashboardArn: 'arn:aws:cloudwatch::123456789012:dashboard/beta', LastModified: BASE_MS / 1000 + 0.5, Size: 120 },
    { DashboardName: 'Alpha', LastModified: BASE_MS / 1000, Size: 2048 },
    { DashboardName: 'Cache' },
    { LastModified: BASE_MS / 1000, Size: 1 },
    { DashboardName: 'Beta', LastModified: BASE_MS / 1000 - 60, Size: 5 },
  ];
}

const ALPHA_BODY = JSON.stringify({
  widgets: [
    { type: 'metric', x: 0, y: 0, width: 12, height: 6, properties: { title: 'CPU', region: 'eu-west-1', stat: 'Average', period: 300, metrics: [['AWS/EC2', 'CPUUtilization', 'InstanceId', 'i-0123456789abcdef0', { color: '#ff7f0e' }]] } },
    { type: 'text', x: 12, y: 0, width: 12, height: 6, properties: { markdown: '# Runbook\nRestart the **web** tier first.' } },
    { type: 'alarm', x: 0, y: 6, width: 24, height: 4, properties: { title: 'Alarms', alarms: ['arn:aws:cloudwatch:eu-west-1:123456789012:alarm:A-cpu'] } },
  ],
});

function metricAlarm(name, extra = {}) {
  return {
    AlarmName: name,
    AlarmArn: `arn:aws:cloudwatch:eu-west-1:123456789012:alarm:${name}`,
    StateValue: 'OK',
    StateReason: 'Threshold Crossed: 1 datapoint was not greater than the threshold (80.0).',
    StateUpdatedTimestamp: BASE_MS / 1000,
    ActionsEnabled: true,
    AlarmActions: ['arn:aws:sns:eu-west-1:123456789012:ops'],
    Namespace: 'AWS/EC2',
    MetricName: 'CPUUtilization',
    Dimensions: [{ Name: 'InstanceId', Value: 'i-0123456789abcdef0' }],
    Statistic: 'Average',
    Period: 300,
    EvaluationPeriods: 3,
    DatapointsToAlarm: 2,
    Threshold: 80,
    ComparisonOperator: 'GreaterThanThreshold',
    Unit: 'Percent',
    ...extra,
  };
}

const NUMBERED_ALARMS = { 'us-west-2': 2500, 'ap-south-1': 150, 'ca-central-1': 20000, 'sa-east-1': 50000, 'eu-south-1': 50001 };
const numberedWorlds = new Map();  // region -> its alarms, made once (a big world is read page by page)

function alarmWorld(region) {
  if (region === 'eu-north-1') return [];
  const count = NUMBERED_ALARMS[region];
  if (count !== undefined) {
    if (!numberedWorlds.has(region)) {
      const width = Math.max(4, String(count - 1).length);
      const out = [];
      for (let i = 0; i < count; i += 1) out.push(metricAlarm(`alarm-${String(i).padStart(width, '0')}`, { StateValue: i % 10 === 0 ? 'ALARM' : 'OK' }));
      numberedWorlds.set(region, out);
    }
    return numberedWorlds.get(region);
  }
  return [
    metricAlarm('b-disk'),
    metricAlarm('A-cpu', { StateValue: 'ALARM', StateReason: 'Threshold Crossed: 3 datapoints were greater than the threshold (80.0).', StateUpdatedTimestamp: BASE_MS / 1000 + 0.1234 }),
    metricAlarm('a-cpu', { StateValue: 'ALARM', Dimensions: [{ Name: 'InstanceId', Value: 'i-0123456789abcdef0' }, { Name: 'NoValue' }] }),
    metricAlarm('p99-latency', { Statistic: undefined, ExtendedStatistic: 'p99', Unit: 'Milliseconds', Namespace: 'AWS/ApplicationELB', MetricName: 'TargetResponseTime' }),
    metricAlarm('math-errors', { Namespace: undefined, MetricName: undefined, Dimensions: undefined, Statistic: undefined, Period: undefined, Unit: undefined,
      Metrics: [{ Id: 'e1', Expression: 'm1 / m2 * 100', ReturnData: true }] }),
    metricAlarm('empty-math', { Metrics: [] }),
    metricAlarm('odd-state', { StateValue: 'PENDING', ActionsEnabled: undefined, AlarmActions: undefined, StateReason: undefined, Threshold: 'NaN', ComparisonOperator: 'LessThanLowerOrGreaterThanUpperThreshold' }),
    metricAlarm('no-state', { StateValue: undefined, StateUpdatedTimestamp: undefined, Statistic: 'Percentile', Unit: 'Terabits/Second', AlarmDescription: 'Raised when nothing reports.' }),
    metricAlarm('Ästhetik', { StateValue: 'INSUFFICIENT_DATA' }),
    metricAlarm('ärger'),
    { StateValue: 'ALARM', Namespace: 'AWS/EC2' },
    {
      composite: true,
      AlarmName: 'composite-web',
      AlarmArn: 'arn:aws:cloudwatch:eu-west-1:123456789012:alarm:composite-web',
      StateValue: 'ALARM',
      StateReason: 'arn:aws:cloudwatch:eu-west-1:123456789012:alarm:A-cpu transitioned to ALARM',
      StateUpdatedTimestamp: BASE_MS / 1000 + 60,
      ActionsEnabled: false,
      AlarmActions: [],
      AlarmRule: 'ALARM("A-cpu") OR ALARM("b-disk")',
    },
  ];
}

function historyOf(name) {
  if (name !== 'A-cpu') return [];
  const out = [];
  for (let i = 0; i < 60; i += 1) {
    out.push({ AlarmName: name, HistoryItemType: 'StateUpdate', Timestamp: BASE_MS / 1000 - i * 60, HistorySummary: `Alarm updated from OK to ALARM (${i})`, HistoryData: '{}' });
  }
  delete out[1].HistorySummary;
  delete out[2].Timestamp;
  return out;
}

// ---- GetMetricData ---------------------------------------------------------------------------

function shapeSeries(q, start, end) {
  const step = (q.MetricStat?.Period || q.Period || 60) * 1000;
  const times = [];
  for (let t = Math.ceil(start / step) * step; t < end && times.length < 2000; t += step) times.push(t);
  times.reverse();
  const value = (t) => 50 + 10 * Math.sin(Math.floor(t / 60000) / 10);
  return { times, values: times.map(value) };
}

function wire(v) {
  if (Number.isNaN(v)) return 'NaN';
  if (v === Infinity) return 'Infinity';
  if (v === -Infinity) return '-Infinity';
  return v;
}

function metricDataResult(q, second, start, end) {
  const metric = q.MetricStat?.Metric?.MetricName;
  const shapes = q.MetricStat?.Metric?.Namespace === 'Test/Shapes';
  const base = { Id: q.Id, Label: q.Label ?? metric ?? q.Id, StatusCode: 'Complete' };
  const t0 = Math.floor(start / 60000) * 60000 + 60000;
  const at = (i) => (t0 + i * 60000) / 1000;
  if (!shapes) {
    if (second) return null;
    const { times, values } = shapeSeries(q, start, end);
    return { ...base, Timestamps: times.map((t) => t / 1000), Values: values };
  }
  switch (metric) {
    case 'TwoPages':
      return second ? { ...base, Label: 'second page label', Timestamps: [at(3), at(2)], Values: [3, 2] } : { ...base, Timestamps: [at(1), at(0)], Values: [1, 0] };
    case 'NonFinite':
      return second ? null : { ...base, Timestamps: [at(0), at(1), at(2), at(3), at(4)], Values: [1, wire(NaN), wire(Infinity), wire(-Infinity), 5] };
    case 'Unequal':
      return second ? null : { ...base, Timestamps: [...Array(10).keys()].map(at), Values: [...Array(9).keys()] };
    case 'Message':
      return second
        ? { ...base, Timestamps: [], Values: [], Messages: [{ Code: 'MaxQueryTimeRangeExceed', Value: 'm'.repeat(299) + 'Z' }] }
        : { ...base, Timestamps: [at(0)], Values: [7], Messages: [{ Code: 'Info', Value: 'first page' }] };
    case 'Repeat':
      return second ? { ...base, Timestamps: [at(1), at(0)], Values: [11, 10] } : { ...base, Timestamps: [at(2), at(1), at(0)], Values: [2, 1, 0] };
    case 'Endless':
      return { ...base, Timestamps: [at(second ? 1 : 0)], Values: [1] };
    default:
      return second ? null : { ...base, Timestamps: [], Values: [] };
  }
}

function getMetricData(params) {
  const queries = params.MetricDataQueries || [];
  const start = Number(params.StartTime) * 1000;
  const end = Number(params.EndTime) * 1000;
  const token = params.NextToken;
  const endless = queries.some((q) => q.MetricStat?.Metric?.MetricName === 'Endless');
  const paged = queries.some((q) => ['TwoPages', 'Message', 'Repeat'].includes(q.MetricStat?.Metric?.MetricName));
  const second = Boolean(token);
  const results = queries.filter((q) => !q.Expression || !second).map((q) => {
    if (q.Expression) return { Id: q.Id, Label: q.Label ?? q.Id, StatusCode: 'Complete', Timestamps: [], Values: [] };
    return metricDataResult(q, second, start, end);
  }).filter(Boolean);
  const body = { MetricDataResults: results, Messages: [] };
  if (endless) body.NextToken = `endless-${Number(String(token || 'endless-0').split('-')[1]) + 1}`;
  else if (paged && !second) body.NextToken = 'second';
  return answer(body);
}

// ---- the service -----------------------------------------------------------------------------

export function createMonitoringWorld() {
  let states = new Map();   // "region/name" -> {state, reason, updatedMs}
  let expired = new Set();  // access keys whose requests fail as expired

  function alarmsOf(region) {
    const world = alarmWorld(region);
    if (![...states.keys()].some((k) => k.startsWith(`${region}/`))) return world;
    const list = world.map((a) => ({ ...a }));
    for (const [key, s] of states) {
      const [r, ...rest] = key.split('/');
      const name = rest.join('/');
      if (r !== region) continue;
      let alarm = list.find((a) => a.AlarmName === name);
      if (!alarm) {
        alarm = metricAlarm(name);
        list.push(alarm);
      }
      alarm.StateValue = s.state;
      if (s.reason !== undefined) alarm.StateReason = s.reason;
      if (s.updatedMs !== undefined) alarm.StateUpdatedTimestamp = s.updatedMs / 1000;
    }
    return list;
  }

  function describeAlarms(region, params) {
    const types = params.AlarmTypes || ['MetricAlarm'];
    let list = alarmsOf(region).filter((a) => types.includes(a.composite ? 'CompositeAlarm' : 'MetricAlarm'));
    if (Array.isArray(params.AlarmNames) && params.AlarmNames.length) list = list.filter((a) => params.AlarmNames.includes(a.AlarmName));
    if (params.StateValue) list = list.filter((a) => a.StateValue === params.StateValue);
    if (region === 'ap-south-1' && params.NextToken) return error(400, 'AccessDenied', 'User: arn:aws:iam::123456789012:user/test is not authorized to perform: cloudwatch:DescribeAlarms');
    const { items, next } = page(list, params.NextToken, Number(params.MaxRecords) || 50);
    const body = {
      MetricAlarms: items.filter((a) => !a.composite),
      CompositeAlarms: items.filter((a) => a.composite).map(({ composite, ...rest }) => rest),
    };
    if (next) body.NextToken = next;
    return answer(body);
  }

  return {
    keys: [['AKIDFAKECW', 'fake-secret-key'], ['AKIDDENIEDCW', 'fake-secret-key']],
    reset() {
      states = new Map();
      expired = new Set();
    },
    control(path, method, doc) {
      if (method !== 'POST') return null;
      if (path === '/state') {
        states.set(`${doc.region}/${doc.name}`, { state: doc.state, reason: doc.reason, updatedMs: doc.updatedMs });
        return { ok: true };
      }
      if (path === '/expire') {
        if (doc.expired === false) expired.delete(doc.accessKeyId);
        else expired.add(doc.accessKeyId);
        return { ok: true };
      }
      return null;
    },
    handle({ region, operation, params, accessKeyId }) {
      if (expired.has(accessKeyId)) return error(403, 'ExpiredToken', 'The security token included in the request is expired');
      if (accessKeyId === 'AKIDDENIEDCW') {
        return error(403, 'AccessDenied', `User: arn:aws:iam::123456789012:user/denied is not authorized to perform: cloudwatch:${operation}`);
      }
      switch (operation) {
        case 'ListMetrics': {
          let list = metricWorld(region);
          if (params.RecentlyActive !== 'PT3H' && params.RecentlyActive !== undefined) return error(400, 'InvalidParameterValue', 'RecentlyActive');
          if (params.RecentlyActive === 'PT3H') list = list.filter((m) => !m.inactive);
          if (params.Namespace !== undefined) list = list.filter((m) => m.Namespace === params.Namespace);
          const size = ['us-west-2', 'us-east-2'].includes(region) ? 2 : 4;
          const { items, next } = page(list, params.NextToken, size);
          const body = { Metrics: items.map(({ inactive, ...m }) => m) };
          if (next) body.NextToken = next;
          return answer(body);
        }
        case 'GetMetricData':
          return getMetricData(params);
        case 'ListDashboards': {
          const { items, next } = page(dashboardWorld(region), params.NextToken, region === 'us-west-2' ? 2 : 3);
          const body = { DashboardEntries: items };
          if (next) body.NextToken = next;
          return answer(body);
        }
        case 'GetDashboard': {
          const name = params.DashboardName;
          if (name === 'Alpha') return answer({ DashboardName: name, DashboardArn: `arn:aws:cloudwatch::123456789012:dashboard/${name}`, DashboardBody: ALPHA_BODY });
          if (name === 'Cache') return answer({ DashboardName: name });
          if (dashboardWorld(region).some((d) => d.DashboardName === name)) return answer({ DashboardName: name, DashboardBody: '{"widgets":[]}' });
          return error(404, 'ResourceNotFound', 'Dashboard does not exist');
        }
        case 'DescribeAlarms':
          return describeAlarms(region, params);
        case 'DescribeAlarmHistory': {
          const { items, next } = page(historyOf(params.AlarmName), params.NextToken, Number(params.MaxRecords) || 100);
          const body = { AlarmHistoryItems: items };
          if (next) body.NextToken = next;
          return answer(body);
        }
        default:
          return null;
      }
    },
  };
}
