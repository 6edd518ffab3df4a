// An MSK broker front for tests: TLS and SASL AWS_MSK_IAM in front of librdkafka's mock
// cluster, written from the Kafka protocol description. One TLS listener per upstream broker.
// Until a connection has authenticated, the front reads its frames itself: ApiVersions goes to
// the broker and comes back with SaslHandshake (17) and SaslAuthenticate (36) added; the SASL
// requests are answered here, the IAM payload checked by recomputing its presigned signature
// with @smithy/signature-v4. After that the bytes pass through unchanged.
//
//   node front.mjs --cert C --key K --upstream 127.0.0.1:p1,127.0.0.1:p2 [--lifetime MS]
//                  [--auth-error CODE] [--mechanism-error] [--keys AKID:SECRET,...]
// prints "listening <port1>,<port2>,..." and runs until stdin closes.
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
const upstreams = option("--upstream", "").split(",").filter(Boolean).map((a) => {
  const at = a.lastIndexOf(":");
  return { host: a.slice(0, at), port: Number(a.slice(at + 1)) };
});
const lifetime = BigInt(option("--lifetime", "0"));
const authError = Number(option("--auth-error", "0"));
const mechanismError = args.includes("--mechanism-error");
const secrets = new Map(
  option("--keys", "AKIDEXAMPLE:wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY").split(",").map((k) => k.split(":")),
);

function frame(correlation, body) {
  const out = Buffer.alloc(8 + body.length);
  out.writeInt32BE(4 + body.length, 0);
  out.writeInt32BE(correlation, 4);
  body.copy(out, 8);
  return out;
}

// A compact or classic string at offset; answers [value, next offset].
function readString(buf, at, compact) {
  if (compact) {
    let n = 0, shift = 0, b;
    do {
      b = buf[at++];
      n |= (b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    return [buf.subarray(at, at + n - 1), at + n - 1];
  }
  const n = buf.readInt16BE(at);
  return [buf.subarray(at + 2, at + 2 + n), at + 2 + n];
}

function readBytes(buf, at, compact) {
  if (compact) return readString(buf, at, true);
  const n = buf.readInt32BE(at);
  return [buf.subarray(at + 4, at + 4 + n), at + 4 + n];
}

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
  const t = p["x-amz-date"];
  const when = new Date(`${t.slice(0, 4)}-${t.slice(4, 6)}-${t.slice(6, 8)}T${t.slice(9, 11)}:${t.slice(11, 13)}:${t.slice(13, 15)}Z`);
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

function serve(client, upstream) {
  let pending = Buffer.alloc(0);
  let authenticated = false;
  const broker = net.connect(upstream.port, upstream.host);
  broker.on("data", (data) => {
    if (authenticated) return client.write(data);
    // The ApiVersions answer (the only request forwarded before authentication).
    const correlation = data.readInt32BE(4);
    const body = data.subarray(8);
    const error = body.readInt16BE(0);
    const count = body.readInt32BE(2);
    const keys = Buffer.from(body.subarray(6, 6 + count * 6));
    // The mock's ListOffsets answers from version 4 on carry four stray bytes per partition.
    for (let i = 0; i < count; i += 1) if (keys.readInt16BE(6 * i) === 2) keys.writeInt16BE(Math.min(keys.readInt16BE(6 * i + 4), 3), 6 * i + 4);
    const extra = Buffer.alloc(12);
    extra.writeInt16BE(17, 0); extra.writeInt16BE(0, 2); extra.writeInt16BE(1, 4);
    extra.writeInt16BE(36, 6); extra.writeInt16BE(0, 8); extra.writeInt16BE(2, 10);
    const head = Buffer.alloc(6);
    head.writeInt16BE(error, 0);
    head.writeInt32BE(count + 2, 2);
    client.write(frame(correlation, Buffer.concat([head, keys, extra, body.subarray(6 + count * 6)])));
  });
  broker.on("error", () => client.destroy());
  broker.on("close", () => client.destroy());
  client.on("error", () => broker.destroy());
  client.on("close", () => broker.destroy());
  client.on("data", async (data) => {
    if (authenticated) return broker.write(data);
    pending = Buffer.concat([pending, data]);
    while (!authenticated && pending.length >= 4 && pending.length >= 4 + pending.readInt32BE(0)) {
      const size = pending.readInt32BE(0);
      const request = pending.subarray(0, 4 + size);
      pending = pending.subarray(4 + size);
      const apiKey = request.readInt16BE(4);
      const version = request.readInt16BE(6);
      const correlation = request.readInt32BE(8);
      const clientIdLength = request.readInt16BE(12);
      let at = 14 + Math.max(clientIdLength, 0);
      if (apiKey === 18) {
        broker.write(request);
      } else if (apiKey === 17) {
        const mechanism = readString(request, at, false)[0].toString();
        const ok = !mechanismError && mechanism === "AWS_MSK_IAM";
        const body = Buffer.alloc(2 + 4 + 2 + 11);
        body.writeInt16BE(ok ? 0 : 33, 0);
        body.writeInt32BE(1, 2);
        body.writeInt16BE(11, 6);
        body.write(mechanismError ? "SCRAM-SHA-5" : "AWS_MSK_IAM", 8);
        client.write(frame(correlation, body));
      } else if (apiKey === 36) {
        const flexible = version >= 2;
        if (flexible) at += 1;  // request header tagged fields
        const [payload] = readBytes(request, at, flexible);
        const good = authError === 0 && (await checkPayload(payload));
        const parts = [];
        const code = Buffer.alloc(2);
        code.writeInt16BE(good ? 0 : authError || 58, 0);
        parts.push(code);
        if (flexible) parts.push(Buffer.from([0x00, 0x01]));  // null message, empty bytes
        else parts.push(Buffer.from([0xff, 0xff, 0, 0, 0, 0]));
        if (version >= 1) {
          const life = Buffer.alloc(8);
          life.writeBigInt64BE(good ? lifetime : 0n, 0);
          parts.push(life);
        }
        if (flexible) parts.push(Buffer.from([0]));
        const body = Buffer.concat(parts);
        client.write(flexible ? frameFlexible(correlation, body) : frame(correlation, body));
        if (good) {
          authenticated = true;
          if (pending.length) broker.write(pending);
        }
      } else {
        client.destroy();  // anything else before authentication
      }
    }
  });
}

function frameFlexible(correlation, body) {
  const out = Buffer.alloc(9 + body.length);
  out.writeInt32BE(5 + body.length, 0);
  out.writeInt32BE(correlation, 4);
  out[8] = 0;  // response header tagged fields
  body.copy(out, 9);
  return out;
}

const ports = [];
for (const upstream of upstreams) {
  const server = tls.createServer({ cert, key }, (socket) => serve(socket, upstream));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  ports.push(server.address().port);
}
process.stdout.write(`listening ${ports.join(",")}\n`);
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
