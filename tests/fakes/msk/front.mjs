// An MSK broker front for tests: TLS and SASL AWS_MSK_IAM in front of librdkafka's mock
// cluster, written from the Kafka protocol description. One TLS listener per upstream broker.
// The front reads the frames of both directions. Until a connection has authenticated,
// ApiVersions goes to the broker and comes back with SaslHandshake (17) and SaslAuthenticate
// (36) added (and the keys the fixtures answer); the SASL requests are answered here, the IAM
// payload checked by recomputing its presigned signature with @smithy/signature-v4. After that
// requests go to the broker, but for the admin calls the mock lacks, which the fixtures answer
// here; answers pass back unchanged except for the broker addresses of Metadata and
// FindCoordinator when --advertise names the addresses clients are to see.
//
//   node front.mjs --cert C --key K --upstream 127.0.0.1:p1,127.0.0.1:p2 [--lifetime MS]
//                  [--auth-error CODE] [--mechanism-error] [--keys AKID:SECRET,...]
//                  [--advertise HOST:PORT,...|self] [--tls-only] [--fixtures FILE]
//                  [--frame-fault KIND[:API_KEY]] [--versions-fault FAULT] [--request-log FILE]
//                  [--fetch-records KIND]
// prints "listening <port1>,<port2>,..." and runs until stdin closes.
//
// --advertise: the address clients see for each upstream broker, in upstream order; "self"
//   advertises the front's own listeners (127.0.0.1 and their ports).
// --tls-only: SASL is optional (a client that sends anything else first is let through), for
//   clients such as kcat that speak TLS without AWS_MSK_IAM.
// --fixtures: a JSON file answering DescribeConfigs (32, v0-1), ListGroups (16, v0-2),
//   DescribeGroups (15, v0-2) and DescribeLogDirs (35, v0-1):
//   { "brokerConfigs": [{name, value, source, readOnly, sensitive}], "topicConfigs": {topic: [...]},
//     "groups": [{groupId, protocolType, state, protocol, members: [{memberId, clientId, host,
//                 assignment: {topic: [partition, ...]}}]}],
//     "logDirs": {topic: [bytes of partition 0, 1, ...]} or "refused",
//     "committedTopics": {topic: partitions} }
//   The mock answers an OffsetFetch for every topic (a null topic list) with nothing; with
//   committedTopics the front asks it for those topics instead.
//   A group is listed by one broker only, as a cluster lists each group at its coordinator: the
//   upstream at index `broker` of the group (default 0).
// --frame-fault: on every connection, the first answer to API_KEY (default 18, ApiVersions) that
//   the front writes itself (ApiVersions, Metadata, FindCoordinator, SASL and fixture answers) is
//   spoiled: "length-zero" (a frame announcing 0 bytes), "oversize" (announcing 64 MiB + 1),
//   "top-bit" (a length with its top bit set), "wrong-correlation" (the id plus 5), "cut" (half
//   the frame, then the end of the stream) or "silence" (no answer, the connection kept open).
// --versions-fault: the ApiVersions answer "missing:KEY" (without KEY), "twice:KEY:MAX" (KEY
//   listed again after its own entry, with the range min..MAX) or "error:CODE" (that error code).
// --request-log: every client request's "apiKey version" appended to FILE as a line.
// --fetch-records: Fetch (v4-11) is answered here with records the mock cannot make, for
//   partition 0 of any topic from offset 0 to 4 (the high watermark; other partitions get none):
//   "aborted" (producer 7's transactional records 0 and 1, its abort marker at 2 in a control
//   batch, an aborted transaction announced from 0, then "kept" at 3), "magic1" (an old-format
//   message), "bad-crc", "codec6" (compression attribute 6) or "truncated" (records 0 to 3 in
//   one batch, then the first 30 bytes of the next).
import fs from "node:fs";
import net from "node:net";
import tls from "node:tls";
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const cert = fs.readFileSync(option("--cert"));
const key = fs.readFileSync(option("--key"));
const parseAddress = (a) => {
  const at = a.lastIndexOf(":");
  return { host: a.slice(0, at), port: Number(a.slice(at + 1)) };
};
const upstreams = option("--upstream", "").split(",").filter(Boolean).map(parseAddress);
const lifetime = BigInt(option("--lifetime", "0"));
const authError = Number(option("--auth-error", "0"));
const mechanismError = args.includes("--mechanism-error");
const tlsOnly = args.includes("--tls-only");
const advertiseOption = option("--advertise", "");
const fixturesFile = option("--fixtures", "");
const fixtures = fixturesFile ? JSON.parse(fs.readFileSync(fixturesFile, "utf8")) : null;
const [frameFault, frameFaultKey] = option("--frame-fault", "").split(":");
const faultKey = Number(frameFaultKey ?? 18);
const versionsFault = option("--versions-fault", "").split(":");
const requestLog = option("--request-log", "");
const fetchRecords = option("--fetch-records", "");
const secrets = new Map(
  option("--keys", "AKIDEXAMPLE:wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY").split(",").map((k) => k.split(":")),
);

// The versions this front offers in place of (or beside) the broker's: SASL always; the
// fixture keys with fixtures; and caps that keep the answers it reads in their classic form.
const ADDED = [
  [17, 0, 1],
  [36, 0, 2],
];
const FIXTURE_KEYS = [
  [32, 0, 1],
  [16, 0, 2],
  [15, 0, 2],
  [35, 0, 1],
];
const CAPS = new Map([
  [2, 3], // the mock's ListOffsets answers from version 4 on carry four stray bytes per partition
  [3, 8], // Metadata: classic encoding
  [10, 2], // FindCoordinator: classic encoding
  [9, 5], // OffsetFetch: classic encoding
]);

// ---- encoding ---------------------------------------------------------------------------

class Out {
  constructor() {
    this.parts = [];
  }
  int8(v) { const b = Buffer.alloc(1); b.writeInt8(v); this.parts.push(b); return this; }
  int16(v) { const b = Buffer.alloc(2); b.writeInt16BE(v); this.parts.push(b); return this; }
  int32(v) { const b = Buffer.alloc(4); b.writeInt32BE(v); this.parts.push(b); return this; }
  int64(v) { const b = Buffer.alloc(8); b.writeBigInt64BE(BigInt(v)); this.parts.push(b); return this; }
  bool(v) { return this.int8(v ? 1 : 0); }
  string(s) {
    if (s === null || s === undefined) return this.int16(-1);
    const b = Buffer.from(String(s), "utf8");
    this.int16(b.length);
    this.parts.push(b);
    return this;
  }
  bytes(b) {
    if (b === null || b === undefined) return this.int32(-1);
    this.int32(b.length);
    this.parts.push(b);
    return this;
  }
  array(list, each) {
    this.int32(list.length);
    for (const item of list) each(this, item);
    return this;
  }
  raw(b) { this.parts.push(b); return this; }
  buffer() { return Buffer.concat(this.parts); }
}

class In {
  constructor(buf, at = 0) {
    this.buf = buf;
    this.at = at;
  }
  int8() { const v = this.buf.readInt8(this.at); this.at += 1; return v; }
  int16() { const v = this.buf.readInt16BE(this.at); this.at += 2; return v; }
  int32() { const v = this.buf.readInt32BE(this.at); this.at += 4; return v; }
  string() {
    const n = this.int16();
    if (n < 0) return null;
    const s = this.buf.toString("utf8", this.at, this.at + n);
    this.at += n;
    return s;
  }
  compactBytes() {
    let n = 0, shift = 0, b;
    do {
      b = this.buf[this.at++];
      n |= (b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    const out = this.buf.subarray(this.at, this.at + n - 1);
    this.at += Math.max(n - 1, 0);
    return out;
  }
  bytes() {
    const n = this.int32();
    const out = this.buf.subarray(this.at, this.at + Math.max(n, 0));
    this.at += Math.max(n, 0);
    return out;
  }
  array(each) {
    const n = this.int32();
    const out = [];
    for (let i = 0; i < n; i++) out.push(each(this));
    return n < 0 ? null : out;
  }
}

function frame(correlation, body, flexible = false) {
  const head = Buffer.alloc(flexible ? 9 : 8);
  head.writeInt32BE(head.length - 4 + body.length, 0);
  head.writeInt32BE(correlation, 4);
  return Buffer.concat([head, body]);
}

// ---- IAM ----------------------------------------------------------------------------------

async function checkPayload(payload) {
  let p;
  try {
    p = JSON.parse(payload.toString("utf8"));
  } catch {
    return false;
  }
  if (p.version !== "2020_10_22" || p.action !== "kafka-cluster:Connect") return false;
  const [accessKeyId, date, region, service] = String(p["x-amz-credential"] || "").split("/");
  const secret = secrets.get(accessKeyId);
  if (!secret || service !== "kafka-cluster") return false;
  const t = String(p["x-amz-date"] || "");
  const when = new Date(`${t.slice(0, 4)}-${t.slice(4, 6)}-${t.slice(6, 8)}T${t.slice(9, 11)}:${t.slice(11, 13)}:${t.slice(13, 15)}Z`);
  if (Number.isNaN(when.getTime())) return false;
  const signer = new SignatureV4({
    credentials: { accessKeyId, secretAccessKey: secret, sessionToken: p["x-amz-security-token"] },
    region,
    service: "kafka-cluster",
    sha256: Sha256,
  });
  const signed = await signer.presign(
    { method: "GET", protocol: "https:", hostname: p.host, path: "/", query: { Action: "kafka-cluster:Connect" }, headers: { host: p.host } },
    { signingDate: when, expiresIn: Number(p["x-amz-expires"]) },
  );
  return date === t.slice(0, 8) && signed.query["X-Amz-Signature"] === p["x-amz-signature"];
}

// ---- answers the front makes ------------------------------------------------------------

function saslHandshake(request) {
  const mechanism = request.string();
  const ok = !mechanismError && mechanism === "AWS_MSK_IAM";
  return new Out().int16(ok ? 0 : 33).array([mechanismError ? "SCRAM-SHA-512" : "AWS_MSK_IAM"], (o, m) => o.string(m)).buffer();
}

async function saslAuthenticate(request, version) {
  const flexible = version >= 2;
  if (flexible) request.at += 1; // request header tagged fields
  const payload = flexible ? request.compactBytes() : request.bytes();
  const good = authError === 0 && (await checkPayload(payload));
  const parts = [];
  const code = Buffer.alloc(2);
  code.writeInt16BE(good ? 0 : authError || 58, 0);
  parts.push(code);
  if (flexible) parts.push(Buffer.from([0x00, 0x01])); // null message, empty bytes
  else parts.push(Buffer.from([0xff, 0xff, 0, 0, 0, 0]));
  if (version >= 1) {
    const life = Buffer.alloc(8);
    life.writeBigInt64BE(good ? lifetime : 0n, 0);
    parts.push(life);
  }
  if (flexible) parts.push(Buffer.from([0]));
  return { good, body: Buffer.concat(parts), flexible };
}

const SOURCES = { topic: 1, broker: 2, cluster: 3, default: 5 };

function describeConfigs(request, version) {
  const resources = request.array((r) => {
    const type = r.int8();
    const name = r.string();
    r.array((k) => k.string());
    return { type, name };
  });
  const out = new Out().int32(0);
  out.array(resources, (o, res) => {
    const list = res.type === 2 ? fixtures.topicConfigs?.[res.name] : res.type === 4 ? fixtures.brokerConfigs : null;
    o.int16(list ? 0 : res.type === 2 ? 3 : 42).string(list ? null : "unknown resource").int8(res.type).string(res.name);
    o.array(list ?? [], (c, e) => {
      c.string(e.name).string(e.sensitive ? null : e.value ?? null).bool(!!e.readOnly);
      if (version === 0) c.bool(e.source === "default");
      else c.int8(SOURCES[e.source] ?? 0);
      c.bool(!!e.sensitive);
      if (version >= 1) c.int32(0);
    });
  });
  return out.buffer();
}

function listGroups(version, index) {
  const groups = (fixtures.groups ?? []).filter((g) => (g.broker ?? 0) === index);
  const out = new Out();
  if (version >= 1) out.int32(0);
  out.int16(0).array(groups, (o, g) => o.string(g.groupId).string(g.protocolType ?? "consumer"));
  return out.buffer();
}

function assignmentBytes(assignment) {
  const topics = Object.entries(assignment ?? {});
  return new Out()
    .int16(0)
    .array(topics, (o, [topic, partitions]) => o.string(topic).array(partitions, (p, n) => p.int32(n)))
    .bytes(null)
    .buffer();
}

function describeGroups(request, version) {
  const ids = request.array((r) => r.string());
  const out = new Out();
  if (version >= 1) out.int32(0);
  out.array(ids, (o, id) => {
    const g = (fixtures.groups ?? []).find((x) => x.groupId === id);
    if (!g) {
      o.int16(0).string(id).string("Dead").string("").string("").array([], () => {});
      return;
    }
    o.int16(0).string(id).string(g.state ?? "Empty").string(g.protocolType ?? "consumer").string(g.protocol ?? "");
    o.array(g.members ?? [], (mo, mem) => {
      mo.string(mem.memberId).string(mem.clientId ?? "").string(mem.host ?? "").bytes(Buffer.alloc(0)).bytes(assignmentBytes(mem.assignment));
    });
  });
  return out.buffer();
}

function describeLogDirs(request) {
  const wanted = request.array((t) => ({ topic: t.string(), partitions: t.array((p) => p.int32()) })) ?? [];
  const out = new Out().int32(0);
  if (fixtures.logDirs === "refused" || !fixtures.logDirs) {
    out.array([0], (o) => o.int16(31).string("/kafka/data").array([], () => {}));
    return out.buffer();
  }
  out.array([0], (o) => {
    o.int16(0).string("/kafka/data");
    o.array(wanted, (t, w) => {
      const sizes = fixtures.logDirs[w.topic] ?? [];
      t.string(w.topic).array(w.partitions.filter((p) => sizes[p] !== undefined), (p, n) => p.int32(n).int64(sizes[n]).int64(0).bool(false));
    });
  });
  return out.buffer();
}

// ---- record batches the mock cannot make -------------------------------------------------

const CRC32C = (() => {
  const t = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    let c = i;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0x82f63b78 : c >>> 1;
    t[i] = c >>> 0;
  }
  return t;
})();
function crc32c(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC32C[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function varint(n) {
  let z = (n << 1) ^ (n >> 31);
  const out = [];
  do {
    let b = z & 0x7f;
    z >>>= 7;
    if (z) b |= 0x80;
    out.push(b);
  } while (z);
  return Buffer.from(out);
}
const FIXED_TIME = 1700000000000n;
function record(offsetDelta, key, value) {
  const part = (b) => (b === null ? varint(-1) : Buffer.concat([varint(b.length), b]));
  const body = Buffer.concat([Buffer.from([0]), varint(0), varint(offsetDelta), part(key), part(value), varint(0)]);
  return Buffer.concat([varint(body.length), body]);
}
// A magic 2 batch; `crcDelta` spoils the checksum.
function batch({ base, records, attributes = 0, producerId = -1n, crcDelta = 0 }) {
  const tail = new Out()
    .int16(attributes)
    .int32(records.length - 1)
    .int64(FIXED_TIME)
    .int64(FIXED_TIME)
    .int64(producerId)
    .int16(producerId < 0n ? -1 : 0)
    .int32(-1)
    .int32(records.length)
    .raw(Buffer.concat(records.map((r, i) => record(i, r.key ?? null, r.value))))
    .buffer();
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE((crc32c(tail) + crcDelta) >>> 0, 0);
  return new Out().int64(base).int32(4 + 1 + 4 + tail.length).int32(0).int8(2).raw(crc).raw(tail).buffer();
}
const text = (s) => Buffer.from(s, "utf8");
// The partition-0 records of each --fetch-records kind, with its aborted transactions.
function fixtureRecords(kind) {
  const four = [0, 1, 2, 3].map((i) => ({ value: text(`value-${i}`) }));
  if (kind === "aborted") {
    const marker = { key: Buffer.from([0, 0, 0, 0]), value: Buffer.from([0, 0, 0, 0, 0, 0]) };
    return {
      records: Buffer.concat([
        batch({ base: 0n, records: [{ value: text("aborted-0") }, { value: text("aborted-1") }], attributes: 0x10, producerId: 7n }),
        batch({ base: 2n, records: [marker], attributes: 0x30, producerId: 7n }),
        batch({ base: 3n, records: [{ value: text("kept") }] }),
      ]),
      aborted: [[7n, 0n]],
    };
  }
  if (kind === "magic1") {
    const message = new Out().int8(1).int8(0).int64(FIXED_TIME).bytes(null).bytes(text("old")).buffer();
    return { records: new Out().int64(0n).int32(4 + message.length).int32(0).raw(message).buffer(), aborted: [] };
  }
  if (kind === "bad-crc") return { records: batch({ base: 0n, records: four, crcDelta: 1 }), aborted: [] };
  if (kind === "codec6") return { records: batch({ base: 0n, records: four, attributes: 6 }), aborted: [] };
  const next = batch({ base: 4n, records: [{ value: text("value-4") }] });
  return { records: Buffer.concat([batch({ base: 0n, records: four }), next.subarray(0, 30)]), aborted: [] };
}

function fetchAnswer(request, version) {
  request.int32(); // replica
  request.int32(); // max wait
  request.int32(); // min bytes
  if (version >= 3) request.int32();
  if (version >= 4) request.int8();
  if (version >= 7) {
    request.int32();
    request.int32();
  }
  const topics = request.array((t) => ({
    topic: t.string(),
    partitions: t.array((p) => {
      const partition = p.int32();
      if (version >= 9) p.int32();
      const offset = p.buf.readBigInt64BE(p.at);
      p.at += 8;
      if (version >= 5) p.at += 8;
      p.int32();
      return { partition, offset };
    }),
  }));
  const fixture = fixtureRecords(fetchRecords);
  const out = new Out();
  if (version >= 1) out.int32(0);
  if (version >= 7) out.int16(0).int32(0);
  out.array(topics, (o, t) => {
    o.string(t.topic).array(t.partitions, (q, { partition, offset }) => {
      const ours = partition === 0 && offset < 4n;
      q.int32(partition).int16(0).int64(partition === 0 ? 4n : offset);
      if (version >= 4) q.int64(partition === 0 ? 4n : offset);
      if (version >= 5) q.int64(0n);
      if (version >= 4) q.array(ours ? fixture.aborted : [], (a, [producer, first]) => a.int64(producer).int64(first));
      if (version >= 11) q.int32(-1);
      q.bytes(ours ? fixture.records : Buffer.alloc(0));
    });
  });
  return out.buffer();
}

// ---- answers the front rewrites ---------------------------------------------------------

function apiVersions(body) {
  const r = new In(body);
  const error = r.int16();
  const keys = r.array((k) => [k.int16(), k.int16(), k.int16()]);
  const rest = body.subarray(r.at);
  const added = [...ADDED, ...(fixtures ? FIXTURE_KEYS : [])];
  const own = new Set(added.map((k) => k[0]));
  let list = keys.filter((k) => !own.has(k[0])).map(([k, lo, hi]) => [k, lo, CAPS.has(k) ? Math.min(hi, CAPS.get(k)) : hi]);
  list = [...list, ...added];
  let code = error;
  const [fault, a, b] = versionsFault;
  if (fault === "missing") list = list.filter(([k]) => k !== Number(a));
  if (fault === "twice") {
    const at = list.findIndex(([k]) => k === Number(a));
    if (at >= 0) list.splice(at + 1, 0, [Number(a), list[at][1], Number(b)]);
  }
  if (fault === "error") code = Number(a);
  return new Out().int16(code).array(list, (o, [k, lo, hi]) => o.int16(k).int16(lo).int16(hi)).raw(rest).buffer();
}

function advertised(host, port) {
  if (!advertiseOption) return null;
  const at = upstreams.findIndex((u) => u.host === host && u.port === port);
  if (at < 0) return null;
  if (advertiseOption === "self") return { host: "127.0.0.1", port: ports[at] };
  const list = advertiseOption.split(",").map(parseAddress);
  return list[at] ?? null;
}

function metadata(body, version) {
  const r = new In(body);
  const out = new Out();
  if (version >= 3) out.int32(r.int32());
  const brokers = r.array((b) => ({ id: b.int32(), host: b.string(), port: b.int32(), rack: version >= 1 ? b.string() : undefined }));
  out.array(brokers, (o, b) => {
    const a = advertised(b.host, b.port) ?? b;
    o.int32(b.id).string(a.host).int32(a.port);
    if (version >= 1) o.string(b.rack);
  });
  return out.raw(body.subarray(r.at)).buffer();
}

function findCoordinator(body, version) {
  const r = new In(body);
  const out = new Out();
  if (version >= 1) out.int32(r.int32());
  out.int16(r.int16());
  if (version >= 1) out.string(r.string());
  const id = r.int32();
  const host = r.string();
  const port = r.int32();
  const a = advertised(host, port) ?? { host, port };
  return out.int32(id).string(a.host).int32(a.port).raw(body.subarray(r.at)).buffer();
}

// Only classic (non-flexible) answers are rewritten; a client that asked for a flexible one gets
// the broker's as it is.
function rewritten({ apiKey, version }) {
  if (apiKey === 18) return version < 3;
  if (apiKey === 3) return version <= 8;
  if (apiKey === 10) return version <= 2;
  return false;
}

// An OffsetFetch for every topic becomes one for the fixture's topics and all their partitions.
function everyTopic(request, at) {
  const r = new In(request, at);
  r.string();
  if (request.readInt32BE(r.at) !== -1) return request;
  const topics = Object.entries(fixtures.committedTopics);
  const rest = new Out()
    .array(topics, (o, [topic, count]) => o.string(topic).array([...Array(count).keys()], (p, n) => p.int32(n)))
    .buffer();
  const out = Buffer.concat([request.subarray(0, r.at), rest, request.subarray(r.at + 4)]);
  out.writeInt32BE(out.length - 4, 0);
  return out;
}

// ---- one client connection --------------------------------------------------------------

function serve(client, upstream, index) {
  let authenticated = false;
  let faulted = false;
  // Writes an answer the front made or rewrote, spoiled once when --frame-fault names its key.
  const send = (apiKey, correlation, body, flexible = false) => {
    const whole = frame(correlation, body, flexible);
    if (!frameFault || faulted || apiKey !== faultKey) return client.write(whole);
    faulted = true;
    const length = (n) => {
      const b = Buffer.alloc(4);
      b.writeUInt32BE(n >>> 0, 0);
      return b;
    };
    if (frameFault === "length-zero") client.write(length(0));
    else if (frameFault === "oversize") client.write(length(64 * 1024 * 1024 + 1));
    else if (frameFault === "top-bit") client.write(length(0x80000010));
    else if (frameFault === "wrong-correlation") {
      whole.writeInt32BE(correlation + 5, 4);
      client.write(whole);
    } else if (frameFault === "cut") client.end(whole.subarray(0, Math.floor(whole.length / 2)));
    // "silence": nothing at all
  };
  const pending = []; // requests forwarded to the broker: {apiKey, version}
  let queue = Promise.resolve();
  const broker = net.connect(upstream.port, upstream.host);
  broker.setNoDelay(true);

  // Broker answers: streamed through unless the front rewrites them.
  let held = [];
  let heldBytes = 0;
  let passRemaining = 0;
  let current = null;
  broker.on("data", (chunk) => {
    while (chunk.length) {
      if (passRemaining > 0) {
        const n = Math.min(passRemaining, chunk.length);
        client.write(chunk.subarray(0, n));
        passRemaining -= n;
        chunk = chunk.subarray(n);
        continue;
      }
      held.push(chunk);
      heldBytes += chunk.length;
      chunk = Buffer.alloc(0);
      if (heldBytes < 4) break;
      const buf = held.length === 1 ? held[0] : Buffer.concat(held);
      held = [buf];
      const size = buf.readInt32BE(0);
      current ??= pending.shift() ?? { apiKey: -1, version: 0 };
      if (!rewritten(current)) {
        // Pass this frame through as it arrives.
        const n = Math.min(buf.length, 4 + size);
        client.write(buf.subarray(0, n));
        passRemaining = 4 + size - n;
        chunk = buf.subarray(n);
        held = [];
        heldBytes = 0;
        current = null;
        continue;
      }
      if (buf.length < 4 + size) break;
      const correlation = buf.readInt32BE(4);
      const body = buf.subarray(8, 4 + size);
      let answer = body;
      try {
        if (current.apiKey === 18) answer = apiVersions(body);
        else if (current.apiKey === 3) answer = metadata(body, current.version);
        else if (current.apiKey === 10) answer = findCoordinator(body, current.version);
      } catch {
        answer = body;
      }
      send(current.apiKey, correlation, answer);
      chunk = buf.subarray(4 + size);
      held = [];
      heldBytes = 0;
      current = null;
    }
  });
  broker.on("error", () => client.destroy());
  broker.on("close", () => client.destroy());
  client.on("error", () => broker.destroy());
  client.on("close", () => broker.destroy());

  const handle = async (frameBytes) => {
    let request = frameBytes;
    const apiKey = request.readInt16BE(4);
    const version = request.readInt16BE(6);
    const correlation = request.readInt32BE(8);
    const clientIdLength = request.readInt16BE(12);
    const at = 14 + Math.max(clientIdLength, 0);
    if (requestLog) fs.appendFileSync(requestLog, `${apiKey} ${version}\n`);
    if (!authenticated && apiKey !== 18 && apiKey !== 17 && apiKey !== 36) {
      if (!tlsOnly) return client.destroy(); // anything else before authentication
      authenticated = true;
    }
    if (apiKey === 17) return send(17, correlation, saslHandshake(new In(request, at)));
    if (apiKey === 36) {
      const { good, body, flexible } = await saslAuthenticate(new In(request, at), version);
      send(36, correlation, body, flexible);
      if (good) authenticated = true;
      return;
    }
    if (fixtures && authenticated) {
      const r = new In(request, at);
      if (apiKey === 32) return send(32, correlation, describeConfigs(r, version));
      if (apiKey === 16) return send(16, correlation, listGroups(version, index));
      if (apiKey === 15) return send(15, correlation, describeGroups(r, version));
      if (apiKey === 35) return send(35, correlation, describeLogDirs(r));
    }
    if (fetchRecords && authenticated && apiKey === 1 && version >= 4 && version <= 11)
      return send(1, correlation, fetchAnswer(new In(request, at), version));
    if (apiKey === 9 && version >= 2 && version <= 5 && fixtures?.committedTopics) request = everyTopic(request, at);
    pending.push({ apiKey, version });
    broker.write(request);
  };

  // Client requests: whole frames, handled in order.
  let buffered = Buffer.alloc(0);
  client.on("data", (data) => {
    buffered = buffered.length ? Buffer.concat([buffered, data]) : data;
    while (buffered.length >= 4 && buffered.length >= 4 + buffered.readInt32BE(0)) {
      const size = buffered.readInt32BE(0);
      const request = buffered.subarray(0, 4 + size);
      buffered = buffered.subarray(4 + size);
      queue = queue.then(() => handle(request)).catch(() => client.destroy());
    }
  });
}

const ports = [];
for (const [index, upstream] of upstreams.entries()) {
  const server = tls.createServer({ cert, key }, (socket) => serve(socket, upstream, index));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  ports.push(server.address().port);
}
process.stdout.write(`listening ${ports.join(",")}\n`);
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
