// Session Manager for the fake AWS endpoint (server.mjs): StartSession, ResumeSession,
// TerminateSession and GetDocument, with the fake agent (tests/fakes/ssm-agent) behind the
// stream URLs it hands out. StartSession takes the destination from the "host" and
// "portNumber" parameters (or the document's fixed ones) and answers a wss:// stream URL on
// the agent and a token; ResumeSession issues a new token for a live session; TerminateSession
// ends it at the agent too. Errors use the JSON 1.1 shape.
//
// Control (under /__control/ssm, no signature):
//   GET  /agent          {port, caFile, ...state}: what the agent saw (errors, openings,
//                        handshake responses, flags, acknowledgements, sessions)
//   POST /destinations   {"db.internal:5432": "127.0.0.1:<port>"}
//   POST /faults         agent faults (agent.mjs), and for the API: noStreamUrl, presign
//                        (stream URLs come presigned), streamUrl (a fixed URL to hand out),
//                        streamHost (the host:port stream URLs name instead of the agent's own,
//                        one that only a test proxy maps to the agent: "ssmmessages.calderix.test")
//   POST /publication    sends start_publication after a pause
//   POST /documents      {name: content}
//   POST /presigned      {sessionId?} a fresh session with a presigned URL: {SessionId, TokenValue, StreamUrl}
import crypto from "node:crypto";
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";
import { createAgent } from "../../ssm-agent/agent.mjs";

const PRESIGN_KEY = { accessKeyId: "AKIDEXAMPLE", secretAccessKey: "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY" };

function jsonAnswer(doc) {
  return { status: 200, headers: { "content-type": "application/x-amz-json-1.1" }, body: JSON.stringify(doc) };
}
function jsonError(code, message, status = 400) {
  return { status, headers: { "content-type": "application/x-amz-json-1.1", "x-amzn-errortype": code }, body: JSON.stringify({ __type: code, message }) };
}

export function createSsmService({ verify }) {
  const agent = createAgent({ verify });
  let counter = 0;
  let options = {};
  let documents = {};

  async function streamUrl(id, region) {
    if (options.streamUrl) return options.streamUrl;
    await agent.ready;
    const host = options.streamHost || `localhost:${agent.port()}`;
    const [hostname, port] = host.split(":");
    const base = { protocol: "https:", hostname, port: port ? Number(port) : 443, path: `/v1/data-channel/${id}`, query: { role: "publish_subscribe" }, headers: { host } };
    if (!options.presign) return `wss://${host}${base.path}?role=publish_subscribe`;
    const signer = new SignatureV4({ credentials: PRESIGN_KEY, region: region || "us-east-1", service: "ssmmessages", sha256: Sha256 });
    // Signed as the endpoint checks presigned requests: the payload as UNSIGNED-PAYLOAD.
    const signed = await signer.presign(
      { method: "GET", ...base, headers: { ...base.headers, "x-amz-content-sha256": "UNSIGNED-PAYLOAD" } },
      { expiresIn: 300, unsignableHeaders: new Set(["x-amz-content-sha256"]), unhoistableHeaders: new Set(["x-amz-content-sha256"]) },
    );
    const q = Object.entries(signed.query).map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`).join("&");
    return `wss://${host}${base.path}?${q}`;
  }

  function newSession(host, port) {
    counter += 1;
    const id = `calderix-${counter}-${crypto.randomBytes(6).toString("hex")}`;
    const token = `token-${crypto.randomBytes(12).toString("hex")}`;
    agent.addSession({ id, token, host, port: Number(port) });
    return { id, token };
  }

  return {
    keys: [],
    async handle({ operation, params, region }) {
      if (operation === "StartSession") {
        const p = params.Parameters || {};
        const host = (p.host || [])[0] || "localhost";
        const port = (p.portNumber || [])[0] || "0";
        if (!params.Target || !params.DocumentName) return jsonError("ValidationException", "Target and DocumentName are required");
        const { id, token } = newSession(host, port);
        const doc = { SessionId: id, TokenValue: token };
        if (!options.noStreamUrl) doc.StreamUrl = await streamUrl(id, region);
        return jsonAnswer(doc);
      }
      if (operation === "ResumeSession") {
        const session = agent.session(params.SessionId);
        if (!session || session.terminated) return jsonError("DoesNotExistException", `Session ${params.SessionId} does not exist`);
        const token = `token-${crypto.randomBytes(12).toString("hex")}`;
        agent.rotateToken(params.SessionId, token);
        return jsonAnswer({ SessionId: params.SessionId, TokenValue: token, StreamUrl: await streamUrl(params.SessionId, region) });
      }
      if (operation === "TerminateSession") {
        agent.terminate(params.SessionId);
        return jsonAnswer({ SessionId: params.SessionId });
      }
      if (operation === "GetDocument") {
        const content = documents[params.Name];
        if (content === undefined) return jsonError("InvalidDocument", `Document ${params.Name} does not exist`);
        return jsonAnswer({ Name: params.Name, Content: content, DocumentType: "Session", DocumentFormat: "JSON" });
      }
      return null;
    },
    async control(path, method, doc) {
      if (path === "/agent" && method === "GET") {
        await agent.ready;
        return { port: agent.port(), caFile: agent.caFile, ...agent.state() };
      }
      if (path === "/destinations") { agent.setDestinations(doc); return {}; }
      if (path === "/faults") {
        const { noStreamUrl, presign, streamUrl: fixed, streamHost, ...rest } = doc;
        for (const [k, v] of Object.entries({ noStreamUrl, presign, streamUrl: fixed, streamHost })) if (v !== undefined) options[k] = v;
        agent.faults(rest);
        return {};
      }
      if (path === "/publication") { agent.startPublication(); return {}; }
      if (path === "/documents") { documents = { ...documents, ...doc }; return {}; }
      if (path === "/presigned") {
        const saved = options.presign;
        options.presign = true;
        const { id, token } = newSession(doc.host || "db.internal", doc.port || "5432");
        const url = await streamUrl(id, doc.region || "eu-west-1");
        options.presign = saved;
        return { SessionId: id, TokenValue: token, StreamUrl: url };
      }
      return null;
    },
    reset() {
      agent.reset();
      options = {};
      documents = {};
    },
  };
}
