// A fake Session Manager agent for tests: the far end of a port-forwarding session's data
// channel, written from the protocol description alone.
//
// It serves wss:// with a certificate of its own test CA (made with the openssl command at
// start; clients trust it through SSL_CERT_FILE). Per upgrade it checks the SigV4 signature
// (headers or presigned query, through the verify function it is given), then expects the
// opening text frame (ClientId, ClientVersion, MessageSchemaVersion, RequestId, TokenValue in
// that order, the session's current token), then agent messages: 120-byte big-endian headers
// with SHA-256 payload digests. It acknowledges the client's input_stream_data, delivers it in
// sequence order, expects acknowledgements of its own output, sends a handshake request (with
// a KMSEncryption request on demand) and handshake complete, and runs stream multiplexing:
// one TCP connection per stream to the session's destination, looked up in a table the test
// sets ("db.internal:5432" -> "127.0.0.1:<port>"). A failed connect sends a FIN frame or
// flag 3. On a resume it sends again what the client has not acknowledged.
//
// /v1/echo is a plain WebSocket echo on the same server (no signature, no protocol), for the
// benchmark that compares the channel with the WebSocket alone.
//
// Faults (set with faults(), one-shot ones cleared when used):
//   dropAcks, delayAcksMs, duplicateOutput, reorderOutput, unknownType, pause (pause_publication
//   now; startPublication() resumes), channelClosed {output}, silence (no pongs, nothing sent),
//   abruptClose, badDigest, smuxVersion3, closeFrame, kms (handshake asks for KMSEncryption),
//   connectFailure: "fin" | "flag", agentPayload (bytes per output message, default 1024),
//   skipSequence (n: the next output message after the handshake is numbered n higher),
//   deafWhileSending (n bytes: once a destination starts sending, nothing more is read from the
//   client until n bytes of that output have gone into the socket, as an agent blocked in a
//   write to the client reads nothing meanwhile).
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { WebSocketServer } from "ws";

const HEADER = 120;

// SHA-256 as bytes: the one-shot digest where this node has it (a hash object per message
// costs more than the digest).
const sha256 = crypto.hash
  ? (bytes) => crypto.hash("sha256", bytes, "buffer")
  : (bytes) => crypto.createHash("sha256").update(bytes).digest();

// ---- agent message codec -------------------------------------------------------------------
function uuidBytes(text) {
  const hex = text.replace(/-/g, "");
  return Buffer.from(hex, "hex");
}
function uuidText(bytes) {
  const h = bytes.toString("hex");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

// Random version 4 ids, cut from a block of random bytes filled a few hundred ids at a time.
const idPool = Buffer.alloc(4096);
let idUsed = idPool.length;
function newId() {
  if (idUsed === idPool.length) {
    crypto.randomFillSync(idPool);
    idUsed = 0;
  }
  const id = Buffer.from(idPool.subarray(idUsed, idUsed + 16));
  idUsed += 16;
  id[6] = (id[6] & 0x0f) | 0x40;
  id[8] = (id[8] & 0x3f) | 0x80;
  return id;
}

// A 64-bit big-endian field from a JavaScript number (safe integers and -1 .. -2^53).
function writeU64(out, value, at) {
  const high = Math.floor(value / 4294967296);
  out.writeInt32BE(high | 0, at);
  out.writeUInt32BE((value - high * 4294967296) >>> 0, at + 4);
}

export function encodeMessage({ type, seq, flags = 0, id, payloadType, payload, badDigest = false }) {
  const body = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
  // Every header byte is written below and the payload copied after it: no zero fill needed.
  const out = Buffer.allocUnsafe(HEADER + body.length);
  out.writeUInt32BE(116, 0);
  out.fill(0x20, 4, 36);
  out.write(type, 4, "utf8");
  out.writeUInt32BE(1, 36);
  writeU64(out, Date.now(), 40);
  writeU64(out, seq, 48);
  writeU64(out, Number(flags), 56);
  const idBytes = id === undefined ? newId() : uuidBytes(id);
  idBytes.copy(out, 64, 8, 16);
  idBytes.copy(out, 72, 0, 8);
  sha256(body).copy(out, 80);
  if (badDigest) out[80] ^= 0xff;
  out.writeUInt32BE(payloadType, 112);
  out.writeUInt32BE(body.length, 116);
  body.copy(out, 120);
  return out;
}

export function decodeMessage(buf) {
  if (buf.length < HEADER) throw new Error(`frame of ${buf.length} bytes`);
  const headerLength = buf.readUInt32BE(0);
  if (headerLength !== 116) throw new Error(`header length ${headerLength}`);
  const length = buf.readUInt32BE(116);
  if (HEADER + length !== buf.length) throw new Error(`payload length ${length} in a frame of ${buf.length}`);
  const payload = buf.subarray(HEADER);
  if (sha256(payload).compare(buf, 80, 112) !== 0) throw new Error("payload digest");
  const typeField = buf.subarray(4, 36).toString("utf8");
  if (!/^[a-z_]+ *$/.test(typeField)) throw new Error(`type field ${JSON.stringify(typeField)}`);
  if (buf.readUInt32BE(36) !== 1) throw new Error("schema version");
  const id = Buffer.concat([buf.subarray(72, 80), buf.subarray(64, 72)]);
  return {
    type: typeField.trim(),
    // Numbers, not BigInts: exact up to 2^53, and any flag bit set still reads as non-zero.
    seq: buf.readInt32BE(48) * 4294967296 + buf.readUInt32BE(52),
    flags: buf.readUInt32BE(56) * 4294967296 + buf.readUInt32BE(60),
    id: uuidText(id),
    payloadType: buf.readUInt32BE(112),
    payload,
  };
}

// ---- stream multiplexing frames --------------------------------------------------------------
function smuxFrame(version, cmd, streamId, data = Buffer.alloc(0)) {
  const h = Buffer.alloc(8);
  h[0] = version;
  h[1] = cmd;
  h.writeUInt16LE(data.length, 2);
  h.writeUInt32LE(streamId, 4);
  return Buffer.concat([h, data]);
}

// ---- the test CA and server certificate ------------------------------------------------------
function makeCertificates() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "fake-ssm-agent-"));
  const run = (args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Fake SSM test CA"]);
  run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"]);
  fs.writeFileSync(path.join(dir, "san.ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:*.calderix.test\nbasicConstraints=CA:FALSE\n");
  run(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext"]);
  process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
  return { dir, caFile: path.join(dir, "ca.pem"), key: fs.readFileSync(path.join(dir, "server.key")), cert: fs.readFileSync(path.join(dir, "server.pem")) };
}

// ---- the agent ---------------------------------------------------------------------------------
export function createAgent({ verify }) {
  const certs = makeCertificates();
  const sessions = new Map(); // id -> session
  const log = { errors: [], upgrades: [], openings: [], handshakeResponses: [], flags: [], pings: 0, acked: [] };
  let destinations = {};
  let faults = {};

  const server = https.createServer({ key: certs.key, cert: certs.cert });
  const wss = new WebSocketServer({ noServer: true, autoPong: false, maxPayload: 64 * 1024 * 1024 });
  const ready = new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

  const problem = (session, text) => log.errors.push(`${session?.id ?? "?"}: ${text}`);

  function addSession({ id, token, host, port }) {
    sessions.set(id, {
      id, token, host, port, outSeq: 0, unacked: new Map(), inExpected: 0, inEarly: new Map(),
      streams: new Map(), full: false, smux: Buffer.alloc(0), smuxParts: [], smuxLength: 0, handshake: "none", ws: null, terminated: false, held: null, out: null, deaf: null,
    });
  }

  // WebSocket frames as the server writes them: final, binary, unmasked.
  function frameHeader(length) {
    if (length < 126) return Buffer.from([0x82, length]);
    const h = Buffer.allocUnsafe(length < 65536 ? 4 : 10);
    h[0] = 0x82;
    if (length < 65536) {
      h[1] = 126;
      h.writeUInt16BE(length, 2);
    } else {
      h[1] = 127;
      writeU64(h, length, 2);
    }
    return h;
  }

  // What one turn of the event loop sends leaves in one socket write, framed here rather than
  // message by message in ws.
  function rawSend(session, buf) {
    const ws = session.ws;
    if (!ws || ws.readyState !== ws.OPEN || faults.silence) return;
    if (session.out?.ws !== ws) {
      flushOut(session);  // what was gathered for a replaced connection goes to its own socket
      session.out = { ws, parts: [], bytes: 0 };
      setImmediate(() => flushOut(session));
    }
    session.out.parts.push(frameHeader(buf.length), buf);
    session.out.bytes += buf.length + 10;
  }

  function flushOut(session) {
    const out = session.out;
    if (!out) return;
    session.out = null;
    if (!out.parts.length) return;
    if (out.ws.readyState === out.ws.OPEN) out.ws._socket.write(Buffer.concat(out.parts));
  }

  // Bytes waiting to leave towards the client.
  function backlog(session) {
    return (session.ws?.bufferedAmount ?? 0) + (session.out?.bytes ?? 0);
  }

  function sendOutput(session, payloadType, payload, type = "output_stream_data") {
    if (faults.skipSequence && session.handshake === "done") {
      // A jump in the output sequence: the numbers skipped are never sent, nor sent again.
      session.outSeq += faults.skipSequence;
      faults.skipSequence = 0;
    }
    const seq = session.outSeq++;
    const buf = encodeMessage({ type, seq, payloadType, payload });
    session.unacked.set(seq, buf);
    if (faults.reorderOutput && !session.held) {
      session.held = buf; // goes out after the next message
      return;
    }
    rawSend(session, buf);
    if (faults.duplicateOutput) rawSend(session, buf);
    if (session.held) {
      const held = session.held;
      session.held = null;
      rawSend(session, held);
      faults.reorderOutput = false;
    }
  }

  function sendControl(session, type, payload = "") {
    rawSend(session, encodeMessage({ type, seq: 0, payloadType: 0, payload }));
  }

  function sendStreamBytes(session, bytes) {
    const size = faults.agentPayload || 1024;
    for (let at = 0; at < bytes.length; at += size) sendOutput(session, 1, bytes.subarray(at, at + size));
  }

  function sendHandshake(session) {
    const actions = [{ ActionType: "SessionType", ActionParameters: { SessionType: "Port", Properties: { portNumber: String(session.port), host: session.host } } }];
    if (faults.kms) actions.unshift({ ActionType: "KMSEncryption", ActionParameters: { KMSKeyId: "arn:aws:kms:eu-west-1:123456789012:key/fake" } });
    session.handshake = "sent";
    sendOutput(session, 5, JSON.stringify({ AgentVersion: "3.3.0.0", RequestedClientActions: actions }));
  }

  // The channel's backlog is shared by every destination of the session. Past its bound they
  // all stop reading and all start again together once it is low: a destination paused on its
  // own would wait for the backlog to fall below the low mark, which it never does while
  // another one, still reading, keeps it between the two.
  function holdIfFull(session, stream) {
    const ws = session.ws;
    if (session.full) {
      stream.socket.pause();
      return;
    }
    if (!ws || backlog(session) <= 8 * 1024 * 1024) return;
    session.full = true;
    for (const s of session.streams.values()) s.socket.pause();
    const resume = () => {
      if (backlog(session) >= 1024 * 1024 && ws.readyState === ws.OPEN && session.ws === ws) return setTimeout(resume, 5);
      session.full = false;
      for (const s of session.streams.values()) s.socket.resume();
    };
    setTimeout(resume, 5);
  }

  function openStream(session, streamId) {
    const target = destinations[`${session.host}:${session.port}`];
    const fail = () => {
      if (faults.connectFailure === "flag") {
        const flag = Buffer.alloc(4);
        flag.writeUInt32BE(3);
        sendOutput(session, 10, flag);
      } else {
        sendStreamBytes(session, smuxFrame(1, 1, streamId));
      }
    };
    if (!target) return fail();
    const [host, port] = target.split(":");
    const socket = net.connect(Number(port), host);
    const stream = { socket, connected: false, pending: [] };
    session.streams.set(streamId, stream);
    socket.setNoDelay(true);
    socket.on("connect", () => {
      stream.connected = true;
      for (const b of stream.pending) socket.write(b);
      stream.pending = [];
    });
    socket.on("data", (data) => {
      if (faults.deafWhileSending && !session.deaf && session.ws) {
        const ws = session.ws;
        session.deaf = { left: faults.deafWhileSending };
        faults.deafWhileSending = 0;
        ws._socket.pause();
        const hear = () => {
          if (ws.readyState !== ws.OPEN || (session.deaf.left <= 0 && backlog(session) === 0)) {
            session.deaf = null;
            ws._socket.resume();
          } else {
            setTimeout(hear, 5);
          }
        };
        setTimeout(hear, 5);
      }
      if (session.deaf) session.deaf.left -= data.length;
      for (let at = 0; at < data.length; at += 32768) sendStreamBytes(session, smuxFrame(1, 2, streamId, data.subarray(at, at + 32768)));
      holdIfFull(session, stream);
    });
    socket.on("error", () => {
      if (!stream.connected) {
        session.streams.delete(streamId);
        fail();
      }
    });
    socket.on("close", () => {
      if (stream.connected && session.streams.get(streamId) === stream) {
        session.streams.delete(streamId);
        sendStreamBytes(session, smuxFrame(1, 1, streamId));
      }
    });
  }

  function onSmux(session, bytes) {
    // Pieces are joined only once a whole frame is there to parse.
    session.smuxParts.push(bytes);
    session.smuxLength += bytes.length;
    if (session.smuxLength < 8) return;
    const first = session.smuxParts[0].length >= 8 ? session.smuxParts[0] : Buffer.concat(session.smuxParts);
    if (session.smuxLength < 8 + first.readUInt16LE(2)) return;
    session.smux = session.smuxParts.length === 1 ? session.smuxParts[0] : Buffer.concat(session.smuxParts);
    session.smuxParts = [];
    session.smuxLength = 0;
    while (session.smux.length >= 8) {
      const version = session.smux[0];
      if (version !== 1) problem(session, `smux version ${version} from the client`);
      const length = session.smux.readUInt16LE(2);
      if (session.smux.length < 8 + length) break;
      const cmd = session.smux[1];
      const streamId = session.smux.readUInt32LE(4);
      const data = session.smux.subarray(8, 8 + length);
      session.smux = session.smux.subarray(8 + length);
      if (cmd === 0) openStream(session, streamId);
      else if (cmd === 2) {
        const stream = session.streams.get(streamId);
        if (!stream) continue;
        if (stream.connected) stream.socket.write(Buffer.from(data));
        else stream.pending.push(Buffer.from(data));
      } else if (cmd === 1) {
        const stream = session.streams.get(streamId);
        session.streams.delete(streamId);
        if (stream) stream.socket.end();
      }
    }
    if (session.smux.length) {
      session.smuxParts = [session.smux];
      session.smuxLength = session.smux.length;
    }
    session.smux = Buffer.alloc(0);
  }

  function deliver(session, m) {
    if (m.payloadType === 6) {
      log.handshakeResponses.push(m.payload.toString("utf8"));
      const answer = JSON.parse(m.payload.toString("utf8"));
      if (!answer.Errors?.length) {
        session.handshake = "done";
        sendOutput(session, 7, JSON.stringify({ HandshakeTimeToComplete: 1000000, CustomerMessage: "" }));
      }
    } else if (m.payloadType === 1) {
      onSmux(session, m.payload);
    } else if (m.payloadType === 10) {
      const value = m.payload.length >= 4 ? m.payload.readUInt32BE(0) : -1;
      log.flags.push(value);
      if (value === 2) endSession(session);
    } else {
      problem(session, `payload type ${m.payloadType} from the client`);
    }
  }

  function onInput(session, m) {
    if (m.flags !== 0) problem(session, `input_stream_data with flags ${m.flags}`);
    // The type passed the reader's [a-z_] check: it needs no escaping.
    const ack = () => sendControl(session, "acknowledge",
      `{"AcknowledgedMessageType":"${m.type}","AcknowledgedMessageId":"${m.id}","AcknowledgedMessageSequenceNumber":${m.seq},"IsSequentialMessage":true}`);
    if (!faults.dropAcks) {
      if (faults.delayAcksMs) setTimeout(ack, faults.delayAcksMs);
      else ack();
    }
    if (m.seq < session.inExpected) return; // a resend of what arrived before
    session.inEarly.set(m.seq, m);
    while (session.inEarly.has(session.inExpected)) {
      const next = session.inEarly.get(session.inExpected);
      session.inEarly.delete(session.inExpected);
      session.inExpected += 1;
      deliver(session, next);
    }
  }

  function onAcknowledge(session, m) {
    let body;
    try { body = JSON.parse(m.payload.toString("utf8")); } catch { return problem(session, "acknowledge that is not JSON"); }
    const keys = Object.keys(body).join(",");
    if (keys !== "AcknowledgedMessageId,AcknowledgedMessageSequenceNumber,AcknowledgedMessageType,IsSequentialMessage") problem(session, `acknowledge keys ${keys}`);
    if (m.seq !== 0 || m.flags !== 3 || m.payloadType !== 0) problem(session, "acknowledge header");
    const seq = body.AcknowledgedMessageSequenceNumber;
    log.acked.push(seq);
    session.unacked.delete(seq);
  }

  function endSession(session) {
    flushOut(session);
    session.terminated = true;
    for (const s of session.streams.values()) s.socket.destroy();
    session.streams.clear();
    if (session.ws) session.ws.close();
  }

  server.on("upgrade", async (req, socket, head) => {
    const url = new URL(req.url, "https://localhost");
    if (url.pathname === "/v1/echo") {
      // A plain WebSocket echo on the same server, the benchmark's peer for the channel itself.
      wss.handleUpgrade(req, socket, head, (ws) => ws.on("message", (data, isBinary) => ws.send(data, { binary: isBinary })));
      return;
    }
    const m = /^\/v1\/data-channel\/([^/]+)$/.exec(url.pathname);
    const session = m && sessions.get(m[1]);
    const check = await verify(req, Buffer.alloc(0), url);
    log.upgrades.push({ path: url.pathname, presigned: url.searchParams.has("X-Amz-Signature"), signed: check.ok, service: check.auth?.service, headers: req.headers });
    if (!check.ok || check.auth?.service !== "ssmmessages" || !session || session.terminated) {
      socket.end("HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => attach(session, ws));
  });

  function attach(session, ws) {
    if (session.ws && session.ws !== ws) session.ws.terminate();
    session.ws = ws;
    let opened = false;
    ws.on("ping", (data) => {
      log.pings += 1;
      if (!faults.silence) ws.pong(data);
    });
    ws.on("message", (data, isBinary) => {
      if (ws !== session.ws) return;
      if (!opened) {
        if (isBinary) return problem(session, "binary frame before the opening frame");
        const text = data.toString("utf8");
        let open;
        try { open = JSON.parse(text); } catch { return problem(session, "opening frame is not JSON"); }
        log.openings.push(text);
        if (Object.keys(open).join(",") !== "ClientId,ClientVersion,MessageSchemaVersion,RequestId,TokenValue") problem(session, `opening keys ${Object.keys(open)}`);
        if (open.TokenValue !== session.token) {
          problem(session, "opening frame with a stale token");
          return ws.close();
        }
        opened = true;
        if (session.handshake === "none") sendHandshake(session);
        else for (const buf of session.unacked.values()) rawSend(session, buf);
        return;
      }
      if (!isBinary) return problem(session, "text frame after the opening frame");
      let m;
      try { m = decodeMessage(data); } catch (e) { return problem(session, e.message); }
      if (m.type === "input_stream_data") onInput(session, m);
      else if (m.type === "acknowledge") onAcknowledge(session, m);
      else problem(session, `message type ${m.type} from the client`);
    });
    ws.on("close", () => {
      if (session.ws === ws) session.ws = null;
    });
    ws.on("error", () => {});
  }

  // The faults that act at once on every open session.
  function actNow(name, value) {
    for (const session of sessions.values()) {
      if (!session.ws) continue;
      if (name === "unknownType") sendControl(session, "mystery_message", "{}");
      if (name === "pause") sendControl(session, "pause_publication");
      if (name === "channelClosed") sendControl(session, "channel_closed", JSON.stringify({ Output: value.output ?? "", SessionId: session.id }));
      if (name === "abruptClose") session.ws._socket.destroy();
      if (name === "closeFrame") {
        flushOut(session);
        session.ws.close();
      }
      if (name === "badDigest") rawSend(session, encodeMessage({ type: "output_stream_data", seq: session.outSeq, payloadType: 1, payload: "x", badDigest: true }));
      if (name === "smuxVersion3") sendOutput(session, 1, smuxFrame(3, 2, 3, Buffer.from("x")));
    }
  }

  return {
    ready,
    port: () => server.address().port,
    caFile: certs.caFile,
    addSession,
    session: (id) => sessions.get(id),
    rotateToken(id, token) { sessions.get(id).token = token; },
    terminate(id) { const s = sessions.get(id); if (s) endSession(s); },
    setDestinations(table) { destinations = { ...table }; },
    faults(doc) {
      for (const [name, value] of Object.entries(doc)) {
        if (["unknownType", "pause", "channelClosed", "abruptClose", "closeFrame", "badDigest", "smuxVersion3"].includes(name)) actNow(name, value);
        else faults[name] = value;
      }
    },
    startPublication() { for (const s of sessions.values()) sendControl(s, "start_publication"); },
    state() {
      return {
        ...log,
        sessions: [...sessions.values()].map((s) => ({ id: s.id, handshake: s.handshake, terminated: s.terminated, unacked: s.unacked.size, inExpected: s.inExpected, streams: s.streams.size, connected: !!s.ws })),
      };
    },
    reset() {
      for (const s of sessions.values()) endSession(s);
      sessions.clear();
      Object.assign(log, { errors: [], upgrades: [], openings: [], handshakeResponses: [], flags: [], pings: 0, acked: [] });
      destinations = {};
      faults = {};
    },
  };
}
