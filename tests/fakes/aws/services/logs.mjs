// CloudWatch Logs for the fake AWS endpoint (server.mjs), JSON 1.1. A world per region of log
// groups, their streams and events; Logs Insights queries that move through a scripted status
// sequence; event search and reads with CloudWatch's own token semantics.
//
// The world (every region the same, times relative to the moment the fake started, rounded down
// to the minute and kept across resets; `base` below):
//   /aws/lambda/orders-api   streams "2026/01/01/[$LATEST]aaaa" (newest) and "2026/01/01/[$LATEST]bbbb"
//   /aws/lambda/payments     one stream, events of three invocations (START/END/REPORT lines), the
//                            first a cold start (Init Duration 150.5 ms)
// A Logs Insights query of the cold-start form (stats ... by bin(Nm)) answers those bins from
// the REPORT lines of its groups.
//   /ecs/web                 streams "web/app/1" and "web/app/2"
//   app-audit                class INFREQUENT_ACCESS, one stream "audit/long" of 250 events ending
//                            two hours before `base` (more than one GetLogEvents page)
//   busy/window              one stream "burst" with 5,000 events in the last second before
//                            `base`; FilterLogEvents pages of this group hold at most 100 events
// Events of a stream are one a second back from `base`, oldest first.
//
// Operations: DescribeLogGroups (logGroupNamePrefix, logGroupNamePattern: a substring,
// limit, nextToken), DescribeLogStreams (prefix or orderBy LastEventTime descending), StartQuery,
// GetQueryResults (each call moves a query one step along Scheduled, Running, Complete; a query
// string holding "fails" ends Failed; rows are the matching events, newest first, with @ptr),
// StopQuery, FilterLogEvents (startTime, endTime, filterPattern of plain terms or a "quoted
// phrase", logStreamNames, logStreamNamePrefix, limit, nextToken) and GetLogEvents
// (startFromHead, startTime, endTime, limit, nextToken "f/N" or "b/N").
//
// StartLiveTail answers an event stream (frames encoded with @smithy/eventstream-codec and
// written in pieces cut at random byte offsets): a sessionStart, then a sessionUpdate every
// tick (default 1,000 ms) with the lines written to the tailed groups since the last one
// (Lambda invocations, see `invoked`) and, unless a script runs, one made-up line per group
// ("<group> live line <n>" in stream "live"). More sessions than the limit (default 15) are
// refused with LimitExceededException; unknown groups with ResourceNotFoundException.
// Control (`POST /__control/logs/livetail`): {limit, tickMs, tickLines} change the settings,
// {script: [...]} queues a script for the next session, run instead of the made-up lines.
// Script steps (each after `afterMs`, default 0): {update: <sessionUpdate body>},
// {exception: "SessionTimeoutException", message}, {corrupt: true} (a frame with a bad CRC),
// {bulk: N} (about N bytes of updates at once), {end: true} (the body ends), {destroy: true}
// (the connection drops). After the last step the session stays open, ticking.
// `GET /__control/logs/livetail` lists the open sessions' parameters.
//
// Keys: AKIDDENIEDLOGS / fake-secret-key: every Logs action refused (AccessDeniedException).
import { networkWorld } from './network_world.mjs';
import crypto from 'node:crypto';
import { EventStreamCodec } from '@smithy/eventstream-codec';
import { fromUtf8, toUtf8 } from '@smithy/util-utf8';

const JSON_HEADERS = { 'content-type': 'application/x-amz-json-1.1' };
const ACCOUNT = '123456789012';
const TAIL_DEFAULTS = { limit: 15, tickMs: 1000, tickLines: true };

const codec = new EventStreamCodec(toUtf8, fromUtf8);
const headerText = (value) => ({ type: 'string', value });
function eventFrame(type, body) {
  return Buffer.from(codec.encode({
    headers: { ':message-type': headerText('event'), ':event-type': headerText(type), ':content-type': headerText('application/json') },
    body: fromUtf8(JSON.stringify(body)),
  }));
}
function exceptionFrame(type, message) {
  return Buffer.from(codec.encode({
    headers: { ':message-type': headerText('exception'), ':exception-type': headerText(type), ':content-type': headerText('application/json') },
    body: fromUtf8(JSON.stringify({ message })),
  }));
}
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const DENIED = new Set(['AKIDDENIEDLOGS']);
const STEPS = ['Scheduled', 'Running', 'Complete'];
const PAGE_LIMIT_DEFAULT = 50;
const FILTER_LIMIT_DEFAULT = 10000;
const FILTER_PAGE_MAX = 10000;

function ok(body) {
  return { status: 200, headers: JSON_HEADERS, body: JSON.stringify(body) };
}

function fail(code, message, status = 400) {
  return {
    status,
    headers: { ...JSON_HEADERS, 'x-amzn-errortype': `${code}:http://internal.amazon.com/coral/com.amazonaws.logs/` },
    body: JSON.stringify({ __type: `com.amazonaws.logs#${code}`, message }),
  };
}

const encodeToken = (obj) => Buffer.from(JSON.stringify(obj)).toString('base64url');
function decodeToken(text) {
  try { return JSON.parse(Buffer.from(String(text), 'base64url').toString('utf8')); } catch { return null; }
}

function invocationLines(requestId, seconds, initMs) {
  return [
    `START RequestId: ${requestId} Version: $LATEST`,
    `${new Date(seconds * 1000).toISOString()}\t${requestId}\tINFO\thandling order ${requestId.slice(0, 4)}`,
    `END RequestId: ${requestId}`,
    `REPORT RequestId: ${requestId}\tDuration: 12.34 ms\tBilled Duration: 13 ms\tMemory Size: 128 MB\tMax Memory Used: 70 MB${initMs ? `\tInit Duration: ${initMs} ms` : ''}`,
  ];
}

export function buildWorld(base) {
  const groups = [];
  const addGroup = (name, extra = {}) => {
    const g = { name, creationTime: base - 86_400_000 * 30, storedBytes: 1024 * (groups.length + 1), retentionInDays: 14, logGroupClass: 'STANDARD', streams: [], ...extra };
    groups.push(g);
    return g;
  };
  const addStream = (group, name, messages, endAt) => {
    const events = messages.map((message, i) => ({ timestamp: endAt - (messages.length - 1 - i) * 1000, message }));
    group.streams.push({ name, events, creationTime: events.length ? events[0].timestamp : base - 1000 });
  };
  const orders = addGroup('/aws/lambda/orders-api');
  addStream(orders, '2026/01/01/[$LATEST]aaaa', Array.from({ length: 40 }, (_, i) => `orders event ${i} ${i % 5 === 0 ? 'ERROR timeout' : 'INFO ok'}`), base);
  addStream(orders, '2026/01/01/[$LATEST]bbbb', Array.from({ length: 10 }, (_, i) => `orders old ${i}`), base - 3_600_000);
  const payments = addGroup('/aws/lambda/payments', { retentionInDays: undefined });
  const lines = [];
  for (const id of ['11111111-aaaa-4bbb-8ccc-000000000001', '11111111-aaaa-4bbb-8ccc-000000000002', '11111111-aaaa-4bbb-8ccc-000000000003']) {
    lines.push(...invocationLines(id, Math.floor(base / 1000), id.endsWith('1') ? 150.5 : 0));
  }
  addStream(payments, '2026/01/01/[$LATEST]cccc', lines, base - 5000);
  const web = addGroup('/ecs/web', { kmsKeyId: 'arn:aws:kms:eu-west-1:123456789012:key/abcd' });
  addStream(web, 'web/app/1', Array.from({ length: 20 }, (_, i) => `GET /items/${i} 200`), base - 2000);
  addStream(web, 'web/app/2', Array.from({ length: 5 }, (_, i) => `GET /health ${i} 200`), base - 10_000);
  const audit = addGroup('app-audit', { logGroupClass: 'INFREQUENT_ACCESS' });
  addStream(audit, 'audit/long', Array.from({ length: 250 }, (_, i) => `audit entry ${i}${i % 50 === 0 ? ' ERROR denied' : ''}`), base - 7_200_000);
  const busy = addGroup('busy/window', { pageCap: 100 });
  const burst = { name: 'burst', creationTime: base - 1000, events: [] };
  for (let i = 0; i < 5000; i += 1) burst.events.push({ timestamp: base - 1000 + Math.floor(i / 5), message: `burst match ${i}` });
  busy.streams.push(burst);
  for (const g of groups) {
    for (const s of g.streams) {
      s.events.forEach((e, i) => { e.ingestionTime = e.timestamp + 50; e.eventId = `${s.name}-${i}`; e.logStreamName = s.name; });
    }
  }
  return groups;
}

// A filter pattern of plain terms (all must occur) or one "quoted phrase"; empty matches all.
export function matchesPattern(pattern, message) {
  const p = String(pattern ?? '').trim();
  if (!p) return true;
  const quoted = /^"(.*)"$/.exec(p);
  if (quoted) return message.includes(quoted[1]);
  return p.split(/\s+/).every((term) => message.includes(term));
}

// The rows of the cold-start stats query: REPORT lines per bin, those with an Init Duration cold.
function coldStartRows(events, minutes) {
  const bins = new Map();
  for (const e of events) {
    if (!e.message.startsWith('REPORT RequestId:')) continue;
    const at = Math.floor(e.timestamp / (minutes * 60000)) * minutes * 60000;
    const b = bins.get(at) ?? { invocations: 0, coldStarts: 0, initSum: 0, initMax: null };
    b.invocations += 1;
    const init = /Init Duration: ([0-9.]+) ms/.exec(e.message);
    if (init) {
      b.coldStarts += 1;
      b.initSum += Number(init[1]);
      b.initMax = Math.max(b.initMax ?? 0, Number(init[1]));
    }
    bins.set(at, b);
  }
  return [...bins.entries()].map(([at, b]) => {
    const row = [
      { field: `bin(${minutes}m)`, value: new Date(at).toISOString().replace('T', ' ').replace('Z', '') },
      { field: 'invocations', value: String(b.invocations) },
      { field: 'coldStarts', value: String(b.coldStarts) },
      { field: 'initSum', value: String(b.initSum) },
    ];
    if (b.initMax !== null) row.push({ field: 'initMax', value: String(b.initMax) });
    return row;
  });
}

function groupInfo(region, g) {
  const arn = `arn:aws:logs:${region}:123456789012:log-group:${g.name}`;
  const out = { logGroupName: g.name, creationTime: g.creationTime, storedBytes: g.storedBytes, arn: `${arn}:*`, logGroupArn: arn, logGroupClass: g.logGroupClass };
  if (g.retentionInDays !== undefined) out.retentionInDays = g.retentionInDays;
  if (g.kmsKeyId) out.kmsKeyId = g.kmsKeyId;
  return out;
}

function streamInfo(s) {
  const out = { logStreamName: s.name, creationTime: s.creationTime };
  if (s.events.length) {
    out.firstEventTimestamp = s.events[0].timestamp;
    out.lastEventTimestamp = s.events[s.events.length - 1].timestamp;
    out.lastIngestionTime = s.events[s.events.length - 1].ingestionTime;
  }
  return out;
}

function pageOf(items, params, defaultLimit) {
  const limit = Number(params.limit ?? defaultLimit);
  let start = 0;
  if (params.nextToken !== undefined) {
    const t = decodeToken(params.nextToken);
    if (!t || typeof t.at !== 'number') return { error: fail('InvalidParameterException', 'The specified nextToken is invalid.') };
    start = t.at;
  }
  const page = items.slice(start, start + limit);
  const next = start + limit < items.length ? encodeToken({ at: start + limit }) : undefined;
  return { page, next };
}

export function createLogsService({ now = () => Date.now() } = {}) {
  const base = Math.floor(now() / 60000) * 60000;
  let regions;
  let queries;
  let tail = { ...TAIL_DEFAULTS, scripts: [], sessions: new Set() };
  const reset = () => {
    regions = new Map();
    queries = new Map();
    for (const session of tail.sessions) session.res.destroy();
    tail = { ...TAIL_DEFAULTS, scripts: [], sessions: new Set() };
  };
  reset();
  const world = (region) => {
    if (!regions.has(region)) regions.set(region, buildWorld(base));
    return regions.get(region);
  };
  const groupOf = (w, params) => {
    const name = params.logGroupName ?? params.logGroupIdentifier;
    return w.find((g) => g.name === name);
  };
  const notFound = () => fail('ResourceNotFoundException', 'The specified log group does not exist.');

  const tailWants = (session, result) => {
    if (!session.groups.includes(result.group)) return false;
    if (session.names?.length && !session.names.includes(result.logStreamName)) return false;
    if (session.prefixes?.length && !session.prefixes.some((p) => result.logStreamName.startsWith(p))) return false;
    return matchesPattern(session.pattern, result.message);
  };
  const tailResult = (r) => ({ logStreamName: r.logStreamName, logGroupIdentifier: `${ACCOUNT}:${r.group}`, message: r.message, timestamp: r.timestamp, ingestionTime: r.ingestionTime });

  // Writes frames in pieces cut at random offsets, one piece per turn of the event loop, so a
  // reader meets messages split anywhere.
  function writer(res) {
    let queue = [];
    let running = null;
    const pump = async () => {
      while (queue.length) {
        const bytes = Buffer.concat(queue);
        queue = [];
        for (let at = 0; at < bytes.length;) {
          const n = 1 + Math.floor(Math.random() * Math.min(bytes.length - at, 1500));
          if (res.destroyed) return;
          res.write(bytes.subarray(at, at + n));
          at += n;
          await new Promise((resolve) => { setImmediate(resolve); });
        }
      }
    };
    return {
      write(frame) {
        queue.push(frame);
        if (!running) running = pump().finally(() => { running = null; });
      },
      async flush() { while (running) await running; },
    };
  }

  async function runTail(res, session, script) {
    res.socket?.setNoDelay(true);
    const out = writer(res);
    let closed = false;
    res.on('close', () => { closed = true; tail.sessions.delete(session); });
    out.write(eventFrame('sessionStart', { requestId: crypto.randomUUID(), sessionId: session.id, logGroupIdentifiers: session.ids, logStreamNames: session.names, logStreamNamePrefixes: session.prefixes, logEventFilterPattern: session.pattern }));
    for (const step of script ?? []) {
      if (step.afterMs) await pause(step.afterMs);
      if (closed) return;
      if (step.update) out.write(eventFrame('sessionUpdate', step.update));
      if (step.exception) out.write(exceptionFrame(step.exception, step.message ?? 'The session ended.'));
      if (step.corrupt) {
        const frame = eventFrame('sessionUpdate', { sessionResults: [] });
        frame[frame.length - 1] ^= 0xff;
        out.write(frame);
      }
      if (step.bulk) {
        for (let total = 0, i = 0; total < step.bulk; i += 1) {
          const frame = eventFrame('sessionUpdate', { sessionResults: [{ logStreamName: 'bulk', logGroupIdentifier: `${ACCOUNT}:${session.groups[0]}`, message: `bulk line ${i} ${'x'.repeat(i % 300)}`, timestamp: Date.now(), ingestionTime: Date.now() }] });
          out.write(frame);
          total += frame.length;
        }
      }
      if (step.end || step.destroy) {
        await out.flush();
        if (step.end) res.end(); else res.destroy();
        return;
      }
    }
    const madeUp = !script && tail.tickLines;
    while (!closed) {
      await pause(tail.tickMs);
      if (closed) return;
      const results = session.pending.splice(0).map(tailResult);
      if (madeUp) {
        for (const group of session.groups) {
          session.n += 1;
          const now = Date.now();
          const line = { group, logStreamName: 'live', message: `${group} live line ${session.n}`, timestamp: now, ingestionTime: now };
          if (tailWants(session, line)) results.push(tailResult(line));
        }
      }
      out.write(eventFrame('sessionUpdate', { sessionMetadata: { sampled: false }, sessionResults: results }));
    }
  }

  const ops = {
    StartLiveTail(w, params, region) {
      const ids = params.logGroupIdentifiers;
      if (!Array.isArray(ids) || ids.length === 0 || ids.length > 10) return fail('InvalidParameterException', 'logGroupIdentifiers must hold 1 to 10 log groups.');
      const groups = [];
      for (const id of ids) {
        const name = String(id).includes(':log-group:') ? String(id).split(':log-group:')[1] : String(id);
        if (!w.some((g) => g.name === name)) return fail('ResourceNotFoundException', `The specified log group does not exist: ${id}`);
        groups.push(name);
      }
      if (tail.sessions.size >= tail.limit) return fail('LimitExceededException', 'Your account has reached the limit of concurrent Live Tail sessions.');
      const session = { id: crypto.randomUUID(), region, ids, groups, names: params.logStreamNames, prefixes: params.logStreamNamePrefixes, pattern: params.logEventFilterPattern, pending: [], n: 0, res: null };
      const script = tail.scripts.shift() ?? null;
      return {
        status: 200,
        headers: { 'content-type': 'application/vnd.amazon.eventstream', 'x-amzn-requestid': crypto.randomUUID() },
        stream: (res) => {
          session.res = res;
          tail.sessions.add(session);
          runTail(res, session, script).catch(() => res.destroy());
        },
      };
    },
    DescribeLogGroups(w, params, region) {
      let list = w;
      if (params.logGroupNamePrefix !== undefined) list = list.filter((g) => g.name.startsWith(params.logGroupNamePrefix));
      if (params.logGroupNamePattern !== undefined) {
        const needle = params.logGroupNamePattern.toLowerCase();
        list = list.filter((g) => g.name.toLowerCase().includes(needle));
      }
      const { page, next, error } = pageOf(list, params, PAGE_LIMIT_DEFAULT);
      if (error) return error;
      const body = { logGroups: page.map((g) => groupInfo(region, g)) };
      if (params.logGroupNamePattern !== undefined) {
        body.logGroups = body.logGroups.map((g) => ({ logGroupName: g.logGroupName, logGroupArn: g.logGroupArn }));
      }
      if (next) body.nextToken = next;
      return ok(body);
    },
    DescribeLogStreams(w, params) {
      const g = groupOf(w, params);
      if (!g) return notFound();
      let list = [...g.streams];
      if (params.logStreamNamePrefix !== undefined) {
        if (params.orderBy === 'LastEventTime') return fail('InvalidParameterException', 'Cannot order by LastEventTime with a logStreamNamePrefix.');
        list = list.filter((s) => s.name.startsWith(params.logStreamNamePrefix)).sort((a, b) => (a.name < b.name ? -1 : 1));
      } else if (params.orderBy === 'LastEventTime') {
        const last = (s) => (s.events.length ? s.events[s.events.length - 1].timestamp : 0);
        list.sort((a, b) => (params.descending ? last(b) - last(a) : last(a) - last(b)));
      }
      const { page, next, error } = pageOf(list, params, PAGE_LIMIT_DEFAULT);
      if (error) return error;
      const body = { logStreams: page.map(streamInfo) };
      if (next) body.nextToken = next;
      return ok(body);
    },
    StartQuery(w, params) {
      const names = params.logGroupNames ?? (params.logGroupName ? [params.logGroupName] : []);
      const groups = names.map((n) => w.find((g) => g.name === n));
      if (groups.some((g) => !g)) return fail('ResourceNotFoundException', 'Log group does not exist');
      if (String(params.queryString).includes('parse error')) {
        return fail('MalformedQueryException', 'unexpected symbol found\nat line 1');
      }
      const id = crypto.randomUUID();
      queries.set(id, { params, groups, step: 0, stopped: false });
      return ok({ queryId: id });
    },
    GetQueryResults(w, params) {
      const q = queries.get(params.queryId);
      if (!q) return fail('ResourceNotFoundException', 'Query does not exist');
      let status = q.stopped ? 'Cancelled' : STEPS[Math.min(q.step, STEPS.length - 1)];
      if (!q.stopped) q.step += 1;
      if (status === 'Complete' && String(q.params.queryString).includes('fails')) status = 'Failed';
      const start = Number(q.params.startTime) * 1000;
      const end = Number(q.params.endTime) * 1000;
      const term = /filter @message like \/(.*?)\//.exec(q.params.queryString)?.[1];
      const events = q.groups.flatMap((g) => g.streams.flatMap((s) => s.events))
        .filter((e) => e.timestamp >= start && e.timestamp <= end && (!term || e.message.includes(term)))
        .sort((a, b) => b.timestamp - a.timestamp);
      const bin = /stats count\(\*\) as invocations.* by bin\((\d+)m\)/.exec(q.params.queryString);
      if (bin) return ok({ status, results: status === 'Scheduled' ? [] : coldStartRows(events, Number(bin[1])), statistics: { recordsMatched: 3, recordsScanned: events.length, bytesScanned: events.length * 100 } });
      const shown = status === 'Scheduled' ? [] : events.slice(0, Number(q.params.limit ?? 1000));
      const results = shown.map((e) => [
        { field: '@timestamp', value: new Date(e.timestamp).toISOString().replace('T', ' ').replace('Z', '') },
        { field: '@message', value: e.message },
        { field: '@logStream', value: e.logStreamName },
        { field: '@ptr', value: `ptr-${e.eventId}` },
      ]);
      return ok({ status, results, statistics: { recordsMatched: shown.length, recordsScanned: events.length * 2, bytesScanned: events.length * 100 } });
    },
    StopQuery(w, params) {
      const q = queries.get(params.queryId);
      if (!q) return fail('ResourceNotFoundException', 'Query does not exist');
      if (q.stopped || q.step >= STEPS.length) return fail('InvalidParameterException', 'Query is not running');
      q.stopped = true;
      return ok({ success: true });
    },
    FilterLogEvents(w, params) {
      const g = groupOf(w, params);
      if (!g) return notFound();
      let streams = g.streams;
      if (params.logStreamNames) streams = streams.filter((s) => params.logStreamNames.includes(s.name));
      if (params.logStreamNamePrefix !== undefined) streams = streams.filter((s) => s.name.startsWith(params.logStreamNamePrefix));
      const start = params.startTime ?? -Infinity;
      const end = params.endTime ?? Infinity;
      const all = streams.flatMap((s) => s.events)
        .filter((e) => e.timestamp >= start && e.timestamp <= end && matchesPattern(params.filterPattern, e.message))
        .sort((a, b) => a.timestamp - b.timestamp || (a.eventId < b.eventId ? -1 : 1));
      const limit = Math.min(Number(params.limit ?? FILTER_LIMIT_DEFAULT), FILTER_PAGE_MAX, g.pageCap ?? FILTER_PAGE_MAX);
      const { page, next, error } = pageOf(all, { limit, nextToken: params.nextToken }, limit);
      if (error) return error;
      const body = {
        events: page.map((e) => ({ logStreamName: e.logStreamName, timestamp: e.timestamp, message: e.message, ingestionTime: e.ingestionTime, eventId: e.eventId })),
        searchedLogStreams: streams.map((s) => ({ logStreamName: s.name, searchedCompletely: true })),
      };
      if (next) body.nextToken = next;
      return ok(body);
    },
    GetLogEvents(w, params) {
      const g = groupOf(w, params);
      if (!g) return notFound();
      const s = g.streams.find((x) => x.name === params.logStreamName);
      if (!s) return fail('ResourceNotFoundException', 'The specified log stream does not exist.');
      const start = params.startTime ?? -Infinity;
      const end = params.endTime ?? Infinity;
      const events = s.events.filter((e) => e.timestamp >= start && e.timestamp < end);
      const limit = Number(params.limit ?? FILTER_LIMIT_DEFAULT);
      let from;
      let to;
      const token = params.nextToken !== undefined ? /^([fb])\/(\d+)$/.exec(params.nextToken) : null;
      if (params.nextToken !== undefined && !token) return fail('InvalidParameterException', 'The specified nextToken is invalid.');
      if (token && token[1] === 'f') { from = Number(token[2]); to = Math.min(events.length, from + limit); }
      else if (token) { to = Number(token[2]); from = Math.max(0, to - limit); }
      else if (params.startFromHead) { from = 0; to = Math.min(events.length, limit); }
      else { to = events.length; from = Math.max(0, to - limit); }
      return ok({
        events: events.slice(from, to).map((e) => ({ timestamp: e.timestamp, message: e.message, ingestionTime: e.ingestionTime })),
        nextForwardToken: `f/${to}`,
        nextBackwardToken: `b/${from}`,
      });
    },
  };

  return {
    keys: [['AKIDDENIEDLOGS', 'fake-secret-key']],
    reset,
    base: () => base,
    // A Lambda invocation writes its lines to the function's log group (created when missing)
    // and hands them to the Live Tail sessions of that group.
    invoked({ region, logGroup, failed }) {
      const w = world(region);
      let g = w.find((x) => x.name === logGroup);
      if (!g) {
        g = { name: logGroup, creationTime: Date.now(), storedBytes: 0, retentionInDays: 14, logGroupClass: 'STANDARD', streams: [] };
        w.push(g);
      }
      const streamName = `${new Date().toISOString().slice(0, 10).replace(/-/g, '/')}/[$LATEST]live`;
      let stream = g.streams.find((x) => x.name === streamName);
      if (!stream) {
        stream = { name: streamName, creationTime: Date.now(), events: [] };
        g.streams.unshift(stream);
      }
      const requestId = crypto.randomUUID();
      const lines = invocationLines(requestId, Math.floor(Date.now() / 1000), 0);
      if (failed) lines.splice(2, 0, `${new Date().toISOString()}\t${requestId}\tERROR\tInvoke Error {"errorType":"Error","errorMessage":"boom"}`);
      const now = Date.now();
      const written = lines.map((message, i) => ({ timestamp: now + i, ingestionTime: now + i + 50, message, logStreamName: streamName, eventId: `${streamName}-${stream.events.length + i}` }));
      stream.events.push(...written);
      for (const session of tail.sessions) {
        if (session.region !== region) continue;
        for (const e of written) {
          const result = { group: logGroup, logStreamName: e.logStreamName, message: e.message, timestamp: e.timestamp, ingestionTime: e.ingestionTime };
          if (tailWants(session, result)) session.pending.push(result);
        }
      }
    },
    control(path, method, doc) {
      if (path !== '/livetail') return null;
      if (method === 'GET') return { sessions: [...tail.sessions].map((x) => ({ ids: x.ids, names: x.names ?? null, prefixes: x.prefixes ?? null, pattern: x.pattern ?? null })) };
      for (const key of ['limit', 'tickMs', 'tickLines']) if (doc[key] !== undefined) tail[key] = doc[key];
      if (Array.isArray(doc.script)) tail.scripts.push(doc.script);
      return { ok: true, open: tail.sessions.size };
    },
    handle({ region, operation, params, accessKeyId }) {
      const network = networkWorld.answer('logs', { region, operation, params, accessKeyId });
      if (network) return network;
      const op = ops[operation];
      if (!op) return null;
      if (DENIED.has(accessKeyId)) {
        return fail('AccessDeniedException', `User: arn:aws:iam::123456789012:user/denied is not authorized to perform: logs:${operation}`);
      }
      return op(world(region ?? 'us-east-1'), params ?? {}, region ?? 'us-east-1');
    },
  };
}
