// A fake AWS endpoint for tests: one HTTP server that answers for every service.
//
//   node tests/fakes/aws/server.mjs --port 0 [--fixtures DIR] [--settle-after N]
// prints "listening <port>" on its first line of output.
//
// Every request must carry a valid SigV4 signature (header or presigned query), checked with
// @smithy/signature-v4 against the keys the fake knows; a bad one is refused with the error
// shape of the request's protocol. Requests are routed by the signing service of the
// credential scope and the operation: X-Amz-Target (JSON protocols), Action= (query, EC2) or
// method and path (REST). Answers come, in this order, from fixtures set through the control
// API, from a service module (services/<service>.mjs: a stateful world for the operations it
// models) and from fixture files (fixtures/<service>/<Operation>.json and
// fixtures/<service>/rest.json), with paging. --settle-after N: DescribeInstances calls before
// an EC2 instance that is stopping or pending settles (default 2).
//
// Control API (no signature), under /__control:
//   GET    /requests            recorded requests (newest last);  DELETE /requests clears them
//   POST   /reset               clears faults, recorded requests, runtime fixtures, clock offset
//                                and the service modules' state
//   POST   /fixture             {service, operation, fixture} or {service, route}
//   POST   /faults              {kind, service?, operation?, count?, delayMs?, status?, code?, message?, bodyBase64?}
//            kinds: accessDenied, accessDeniedNoCode, throttling, serverError, slow, cut,
//                   error200, expiredToken, error (code, message and status as given),
//                   raw (answers {status, contentType, body} as given);
//                   refusedBy and largeSecrets (refusals.mjs)
//   POST   /credentials         {accessKeyId, secretAccessKey} adds a key pair
//   POST   /sso                 {validTokens: [...]} bearer tokens the SSO portal accepts
//   POST   /clock               {offsetSeconds} moves the fake's clock (skew tests)
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { fileURLToPath } from "node:url";
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";
import { createEc2Service } from "./services/ec2.mjs";
import { refusalFaultAnswer } from "./refusals.mjs";
import { createIamService } from "./services/iam.mjs";
import { createStsService } from "./services/sts.mjs";
import { createSsmService } from "./services/ssm.mjs";
import { createEcsService } from "./services/ecs.mjs";
import { createLogsService } from "./services/logs.mjs";
import { createLambdaService } from "./services/lambda.mjs";
import { createMonitoringService } from "./services/monitoring.mjs";
import { createSqsService } from "./services/sqs.mjs";
import { createStatesService } from "./services/states.mjs";
import { createElasticLoadBalancingService } from "./services/elasticloadbalancing.mjs";
import { createElastiCacheService } from "./services/elasticache.mjs";
import { createKafkaService } from "./services/kafka.mjs";
import { createRdsService } from "./services/rds.mjs";
import { createPiService } from "./services/pi.mjs";
import { createSecretsManagerService } from "./services/secretsmanager.mjs";
import { createS3ObjectsService } from "./services/s3_objects.mjs";
import { createMappingsModule } from "./services/mappings_world.mjs";
import { createNetworkModule } from "./services/network_world.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const argValue = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const fixturesDir = argValue("--fixtures", path.join(here, "fixtures"));
const port = Number(argValue("--port", "0"));
const settleAfter = Number(argValue("--settle-after", "2"));

// Two modules answering one service: the first that answers (or controls) wins.
function chainModules(...modules) {
  return {
    keys: modules.flatMap((m) => m.keys ?? []),
    async handle(ctx) {
      for (const m of modules) {
        const answer = await m.handle(ctx);
        if (answer) return answer;
      }
      return null;
    },
    async control(path, method, doc) {
      for (const m of modules) {
        const answer = m.control ? await m.control(path, method, doc) : null;
        if (answer) return answer;
      }
      return null;
    },
    reset() { for (const m of modules) m.reset?.(); },
  };
}

// One module per service that the fake models beyond canned answers.
const services = {
  ec2: createEc2Service({ settleAfter }),
  iam: createIamService(),
  sts: createStsService(),
  ssm: createSsmService({ verify: (req, body, url) => verifySignature(req, body, url) }),
  ecs: createEcsService({ settleAfter }),
  logs: createLogsService(),
  lambda: createLambdaService({ onInvoke: (invocation) => services.logs.invoked(invocation) }),
  monitoring: createMonitoringService(),
  sqs: createSqsService(),
  states: createStatesService(),
  elasticloadbalancing: createElasticLoadBalancingService(),
  elasticache: createElastiCacheService(),
  kafka: createKafkaService(),
  rds: createRdsService(),
  pi: createPiService(),
  secretsmanager: createSecretsManagerService(),
  s3: chainModules(createMappingsModule("s3", true), createS3ObjectsService()),
  sns: createMappingsModule("sns"),
  events: createMappingsModule("events"),
  route53resolver: createNetworkModule("route53resolver"),
};

const XMLNS = {
  ec2: "http://ec2.amazonaws.com/doc/2016-11-15/",
  sts: "https://sts.amazonaws.com/doc/2011-06-15/",
  default: "https://fake.amazonaws.com/doc/",
};

// ---- state ----------------------------------------------------------------------------------
const state = {
  keys: new Map([
    ["AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"],
    ["AKIAFAKEFAKEFAKE", "fake/secret/key"],
  ]),
  requests: [],
  faults: [],
  fixtures: new Map(), // "service/operation" -> fixture
  routes: new Map(),   // service -> [route]
  ssoTokens: new Set(),
  clockOffsetSeconds: 0,
  issued: 0,
};
for (const service of Object.values(services)) {
  for (const [accessKeyId, secret] of service.keys ?? []) state.keys.set(accessKeyId, secret);
}

const now = () => new Date(Date.now() + state.clockOffsetSeconds * 1000);
const requestId = () => crypto.randomUUID();

// ---- helpers --------------------------------------------------------------------------------
const xmlEscape = (s) => String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

function protocolOf(service, req) {
  if (req.headers["x-amz-target"]) return "json";
  const ctype = req.headers["content-type"] || "";
  if (ctype.includes("x-www-form-urlencoded") && req.method === "POST") return service === "ec2" ? "ec2" : "query";
  if (["s3"].includes(service)) return "rest-xml";
  return "rest-json";
}

function parseAuthorization(value) {
  const m = /^AWS4-HMAC-SHA256 Credential=([^,\s]+),\s*SignedHeaders=([^,\s]+),\s*Signature=([0-9a-f]+)$/.exec(value || "");
  if (!m) return null;
  const scope = m[1].split("/");
  if (scope.length !== 5) return null;
  return { accessKeyId: scope[0], date: scope[1], region: scope[2], service: scope[3], signedHeaders: m[2].split(";"), signature: m[3] };
}

function parseAmzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || "");
  if (!m) return null;
  return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
}

// The query of the raw URL as smithy wants it: decoded names to a value or a list of values.
function queryObject(rawQuery) {
  const out = {};
  if (!rawQuery) return out;
  for (const piece of rawQuery.split("&")) {
    if (!piece) continue;
    const eq = piece.indexOf("=");
    const k = decodeURIComponent((eq < 0 ? piece : piece.slice(0, eq)).replace(/\+/g, "%20"));
    const v = eq < 0 ? "" : decodeURIComponent(piece.slice(eq + 1).replace(/\+/g, "%20"));
    if (k in out) out[k] = [].concat(out[k], v);
    else out[k] = v;
  }
  return out;
}

function formFields(body) {
  return queryObject(body.toString("utf8"));
}

// ---- errors ---------------------------------------------------------------------------------
function errorResponse(protocol, status, code, message, extraHeaders = {}) {
  const rid = requestId();
  const headers = { "x-amzn-requestid": rid, ...extraHeaders };
  let body;
  if (protocol === "json" || protocol === "rest-json") {
    headers["content-type"] = protocol === "json" ? "application/x-amz-json-1.1" : "application/json";
    const doc = { message };
    if (code) {
      headers["x-amzn-errortype"] = `${code}:http://internal.amazon.com/coral/com.amazonaws.fake/`;
      if (protocol === "json") doc.__type = `com.amazonaws.fake#${code}`;
    }
    body = JSON.stringify(doc);
  } else if (protocol === "ec2") {
    headers["content-type"] = "text/xml;charset=UTF-8";
    body = `<?xml version="1.0" encoding="UTF-8"?>\n<Response><Errors><Error>${code ? `<Code>${xmlEscape(code)}</Code>` : ""}<Message>${xmlEscape(message)}</Message></Error></Errors><RequestID>${rid}</RequestID></Response>`;
  } else if (protocol === "query") {
    headers["content-type"] = "text/xml";
    body = `<ErrorResponse xmlns="${XMLNS.default}"><Error><Type>Sender</Type>${code ? `<Code>${xmlEscape(code)}</Code>` : ""}<Message>${xmlEscape(message)}</Message></Error><RequestId>${rid}</RequestId></ErrorResponse>`;
  } else {
    headers["content-type"] = "application/xml";
    headers["x-amz-request-id"] = rid;
    body = `<?xml version="1.0" encoding="UTF-8"?>\n<Error>${code ? `<Code>${xmlEscape(code)}</Code>` : ""}<Message>${xmlEscape(message)}</Message><RequestId>${rid}</RequestId></Error>`;
  }
  return { status, headers, body };
}

const accessDeniedCode = { json: "AccessDeniedException", "rest-json": "AccessDeniedException", query: "AccessDenied", ec2: "UnauthorizedOperation", "rest-xml": "AccessDenied" };
const throttleCode = { json: "ThrottlingException", "rest-json": "TooManyRequestsException", query: "Throttling", ec2: "RequestLimitExceeded", "rest-xml": "SlowDown" };
const throttleStatus = { json: 400, "rest-json": 429, query: 400, ec2: 503, "rest-xml": 503 };

// ---- signature check ------------------------------------------------------------------------
async function verifySignature(req, body, url) {
  const rawQuery = url.search ? url.search.slice(1) : "";
  const query = queryObject(rawQuery);
  const presigned = "X-Amz-Signature" in query;
  let auth;
  if (presigned) {
    const scope = String(query["X-Amz-Credential"] || "").split("/");
    if (scope.length !== 5) return { ok: false, code: "AuthorizationQueryParametersError", message: "bad X-Amz-Credential" };
    auth = { accessKeyId: scope[0], region: scope[2], service: scope[3], signedHeaders: String(query["X-Amz-SignedHeaders"] || "").split(";"), signature: query["X-Amz-Signature"] };
  } else {
    auth = parseAuthorization(req.headers.authorization);
    if (!auth) return { ok: false, unsigned: true };
  }
  const secret = state.keys.get(auth.accessKeyId);
  if (!secret) return { ok: false, auth, code: "InvalidClientTokenId", message: "The security token included in the request is invalid." };
  const dateText = presigned ? query["X-Amz-Date"] : req.headers["x-amz-date"];
  const date = parseAmzDate(dateText);
  if (!date) return { ok: false, auth, code: "IncompleteSignature", message: "missing or bad X-Amz-Date" };

  const headers = {};
  for (const name of auth.signedHeaders) {
    if (req.headers[name] !== undefined) headers[name] = Array.isArray(req.headers[name]) ? req.headers[name].join(",") : req.headers[name];
  }
  const hostHeader = req.headers.host || "";
  const [hostname] = hostHeader.split(":");
  const sessionToken = presigned ? query["X-Amz-Security-Token"] : req.headers["x-amz-security-token"];
  const signer = new SignatureV4({
    credentials: { accessKeyId: auth.accessKeyId, secretAccessKey: secret, sessionToken },
    region: auth.region,
    service: auth.service,
    sha256: Sha256,
    uriEscapePath: auth.service !== "s3",
    applyChecksum: false,
  });
  const rawPath = req.url.split("?")[0];
  if (presigned) {
    const q = { ...query };
    for (const k of ["X-Amz-Signature", "X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Date", "X-Amz-Expires", "X-Amz-SignedHeaders", "X-Amz-Security-Token"]) delete q[k];
    const expires = Number(query["X-Amz-Expires"] || "0");
    const signed = await signer.presign(
      { method: req.method, protocol: "http:", hostname, path: rawPath, query: q, headers: { ...headers, "x-amz-content-sha256": "UNSIGNED-PAYLOAD" }, body: undefined },
      { signingDate: date, expiresIn: expires, unsignableHeaders: new Set(["x-amz-content-sha256"]), unhoistableHeaders: new Set(["x-amz-content-sha256"]) },
    );
    if (signed.query["X-Amz-Signature"] !== auth.signature) return { ok: false, auth, code: "SignatureDoesNotMatch", message: "The request signature we calculated does not match the signature you provided." };
    if (date.getTime() + expires * 1000 < now().getTime()) return { ok: false, auth, code: "AccessDenied", message: "Request has expired", status: 403 };
    return { ok: true, auth };
  }
  const payloadHash = req.headers["x-amz-content-sha256"];
  if (payloadHash && payloadHash !== "UNSIGNED-PAYLOAD" && !payloadHash.startsWith("STREAMING-")) {
    const actual = crypto.createHash("sha256").update(body).digest("hex");
    if (actual !== payloadHash) return { ok: false, auth, code: "XAmzContentSHA256Mismatch", message: "The provided 'x-amz-content-sha256' header does not match what was computed." };
  }
  const signed = await signer.sign(
    { method: req.method, protocol: "http:", hostname, path: rawPath, query, headers, body: body.length ? body : undefined },
    { signingDate: date },
  );
  const expected = parseAuthorization(signed.headers.authorization);
  if (!expected || expected.signature !== auth.signature || expected.signedHeaders.join(";") !== auth.signedHeaders.join(";")) {
    return { ok: false, auth, code: "SignatureDoesNotMatch", message: "The request signature we calculated does not match the signature you provided. Check your AWS Secret Access Key and signing method." };
  }
  if (Math.abs(date.getTime() - now().getTime()) > 15 * 60 * 1000) {
    return { ok: false, auth, code: "RequestTimeTooSkewed", message: "The difference between the request time and the current time is too large.", status: 403 };
  }
  return { ok: true, auth };
}

// ---- fixtures -------------------------------------------------------------------------------
function loadFixture(service, operation) {
  const key = `${service}/${operation}`;
  if (state.fixtures.has(key)) return state.fixtures.get(key);
  const file = path.join(fixturesDir, service, `${operation}.json`);
  if (!file.startsWith(fixturesDir) || !fs.existsSync(file)) return null;
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

function loadRoutes(service) {
  const routes = [...(state.routes.get(service) || [])];
  const file = path.join(fixturesDir, service, "rest.json");
  if (fs.existsSync(file)) routes.push(...JSON.parse(fs.readFileSync(file, "utf8")));
  return routes;
}

// Picks the page a token asks for: tokens are "token-<index>".
function pageOf(fixture, token) {
  const pages = fixture.pages || [fixture.response ?? {}];
  let index = 0;
  if (token) {
    const m = /^token-(\d+)$/.exec(token);
    if (!m || +m[1] >= pages.length) return { error: true };
    index = +m[1];
  }
  return { page: pages[index], next: index + 1 < pages.length ? `token-${index + 1}` : null };
}

function rpcAnswer(protocol, service, operation, params) {
  const fixture = loadFixture(service, operation);
  if (!fixture) return null;
  if (fixture.error) return errorResponse(protocol, fixture.error.status || 400, fixture.error.code, fixture.error.message || "");
  const tokenParam = fixture.tokenParam || "NextToken";
  const tokenField = fixture.tokenField || (protocol === "ec2" ? "nextToken" : "NextToken");
  const { page, next, error } = pageOf(fixture, params[tokenParam]);
  const rid = requestId();
  if (error) return errorResponse(protocol, 400, protocol === "json" ? "InvalidNextTokenException" : "InvalidNextToken", "The token is not valid.");
  if (protocol === "json") {
    const doc = { ...(page || {}) };
    if (next) doc[tokenField] = next;
    return { status: 200, headers: { "content-type": "application/x-amz-json-1.1", "x-amzn-requestid": rid }, body: JSON.stringify(doc) };
  }
  const inner = String(page || "") + (next ? `<${tokenField}>${next}</${tokenField}>` : "");
  if (protocol === "ec2") {
    return { status: 200, headers: { "content-type": "text/xml;charset=UTF-8" }, body: `<?xml version="1.0" encoding="UTF-8"?>\n<${operation}Response xmlns="${XMLNS.ec2}"><requestId>${rid}</requestId>${inner}</${operation}Response>` };
  }
  return { status: 200, headers: { "content-type": "text/xml", "x-amzn-requestid": rid }, body: `<${operation}Response xmlns="${XMLNS[service] || XMLNS.default}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>${rid}</RequestId></ResponseMetadata></${operation}Response>` };
}

function restAnswer(protocol, service, method, rawPath, query) {
  for (const route of loadRoutes(service)) {
    if (route.method && route.method !== method) continue;
    if (!new RegExp(route.path).test(decodeURIComponent(rawPath))) continue;
    if (route.error) return { route, answer: errorResponse(protocol, route.error.status || 400, route.error.code, route.error.message || "") };
    const rid = requestId();
    const headers = { "x-amzn-requestid": rid, "x-amz-request-id": rid, ...(route.headers || {}) };
    let body = route.body ?? "";
    if (route.pages) {
      const { page, next, error } = pageOf(route, query[route.tokenParam || "NextToken"]);
      if (error) return { route, answer: errorResponse(protocol, 400, "InvalidArgument", "The token is not valid.") };
      body = page;
      const field = route.tokenField || "NextToken";
      if (typeof body === "object") body = { ...body, ...(next ? { [field]: next } : {}) };
      else body = String(body).replace("{{token}}", next ? `<${field}>${next}</${field}>` : "");
    }
    if (typeof body === "object") {
      body = JSON.stringify(body);
      headers["content-type"] ??= "application/json";
    } else if (protocol === "rest-xml") {
      headers["content-type"] ??= "application/xml";
    }
    return { route, answer: { status: route.status || 200, headers, body } };
  }
  return null;
}

// ---- built-in services: STS, SSO portal, SSO OIDC -------------------------------------------
function issueKeys(hours = 1) {
  state.issued += 1;
  const accessKeyId = `ASIAFAKE${String(state.issued).padStart(8, "0")}`;
  const secretAccessKey = crypto.randomBytes(20).toString("base64");
  const sessionToken = `FakeSessionToken${state.issued}${crypto.randomBytes(8).toString("hex")}`;
  state.keys.set(accessKeyId, secretAccessKey);
  return { accessKeyId, secretAccessKey, sessionToken, expiration: new Date(now().getTime() + hours * 3600 * 1000) };
}

function stsAnswer(operation, fields, signedBy) {
  const rid = requestId();
  const wrap = (inner) => ({ status: 200, headers: { "content-type": "text/xml" }, body: `<${operation}Response xmlns="${XMLNS.sts}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>${rid}</RequestId></ResponseMetadata></${operation}Response>` });
  if (operation === "GetCallerIdentity") {
    return wrap(`<Arn>arn:aws:iam::123456789012:user/${xmlEscape(signedBy || "anonymous")}</Arn><UserId>AIDAFAKE</UserId><Account>123456789012</Account>`);
  }
  if (operation === "AssumeRole" || operation === "AssumeRoleWithWebIdentity") {
    if (!fields.RoleArn || !fields.RoleSessionName) return errorResponse("query", 400, "ValidationError", "RoleArn and RoleSessionName are required");
    if (operation === "AssumeRoleWithWebIdentity" && !fields.WebIdentityToken) return errorResponse("query", 400, "ValidationError", "WebIdentityToken is required");
    if (/denied/.test(fields.RoleArn)) return errorResponse("query", 403, "AccessDenied", `User: ${signedBy} is not authorized to perform: sts:AssumeRole on resource: ${fields.RoleArn}`);
    const k = issueKeys(Number(fields.DurationSeconds || 3600) / 3600);
    return wrap(`<Credentials><AccessKeyId>${k.accessKeyId}</AccessKeyId><SecretAccessKey>${xmlEscape(k.secretAccessKey)}</SecretAccessKey><SessionToken>${k.sessionToken}</SessionToken><Expiration>${k.expiration.toISOString()}</Expiration></Credentials><AssumedRoleUser><Arn>${xmlEscape(fields.RoleArn)}/${xmlEscape(fields.RoleSessionName)}</Arn><AssumedRoleId>AROAFAKE:${xmlEscape(fields.RoleSessionName)}</AssumedRoleId></AssumedRoleUser>`);
  }
  return null;
}

function ssoPortalAnswer(req, query) {
  const token = req.headers["x-amz-sso_bearer_token"];
  if (!token || !state.ssoTokens.has(token)) return errorResponse("rest-json", 401, "UnauthorizedException", "Session token not found or invalid");
  if (!query.account_id || !query.role_name) return errorResponse("rest-json", 400, "InvalidRequestException", "account_id and role_name are required");
  const k = issueKeys();
  return { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify({ roleCredentials: { accessKeyId: k.accessKeyId, secretAccessKey: k.secretAccessKey, sessionToken: k.sessionToken, expiration: k.expiration.getTime() } }) };
}

function oidcTokenAnswer(body) {
  let doc;
  try { doc = JSON.parse(body.toString("utf8")); } catch { return errorResponse("rest-json", 400, "InvalidRequestException", "body is not JSON"); }
  if (doc.grantType !== "refresh_token" || !doc.clientId || !doc.clientSecret || !doc.refreshToken) return errorResponse("rest-json", 400, "InvalidRequestException", "missing fields");
  if (doc.refreshToken === "revoked") return errorResponse("rest-json", 400, "InvalidGrantException", "refresh token revoked");
  state.issued += 1;
  const accessToken = `oidc-token-${state.issued}`;
  state.ssoTokens.add(accessToken);
  return { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify({ accessToken, tokenType: "Bearer", expiresIn: 28800, refreshToken: `refresh-${state.issued}` }) };
}

// ---- control API ----------------------------------------------------------------------------
function control(req, body, url) {
  const p = url.pathname.slice("/__control".length);
  const json = (status, doc) => ({ status, headers: { "content-type": "application/json" }, body: JSON.stringify(doc) });
  let doc = {};
  if (body.length) {
    try { doc = JSON.parse(body.toString("utf8")); } catch { return json(400, { error: "body is not JSON" }); }
  }
  if (p === "/requests" && req.method === "GET") return json(200, state.requests);
  if (p === "/requests" && req.method === "DELETE") { state.requests = []; return json(200, {}); }
  if (p === "/reset") {
    Object.assign(state, { requests: [], faults: [], fixtures: new Map(), routes: new Map(), clockOffsetSeconds: 0 });
    state.ssoTokens.clear();
    for (const service of Object.values(services)) service.reset();
    return json(200, {});
  }
  if (p === "/fixture" && req.method === "POST") {
    if (doc.route) state.routes.set(doc.service, [doc.route, ...(state.routes.get(doc.service) || [])]);
    else state.fixtures.set(`${doc.service}/${doc.operation}`, doc.fixture);
    return json(200, {});
  }
  if (p === "/faults" && req.method === "POST") { state.faults.push({ count: Infinity, ...doc }); return json(200, {}); }
  if (p === "/faults" && req.method === "DELETE") { state.faults = []; return json(200, {}); }
  if (p === "/credentials" && req.method === "POST") { state.keys.set(doc.accessKeyId, doc.secretAccessKey); return json(200, {}); }
  if (p === "/sso" && req.method === "POST") { for (const t of doc.validTokens || []) state.ssoTokens.add(t); return json(200, {}); }
  if (p === "/clock" && req.method === "POST") { state.clockOffsetSeconds = Number(doc.offsetSeconds || 0); return json(200, {}); }
  return json(404, { error: "unknown control path" });
}

// /__control/<service>/... goes to that service module's own control, when it has one.
async function serviceControl(req, body, url) {
  const m = /^\/__control\/([a-z0-9-]+)(\/.*)$/.exec(url.pathname);
  const module = m && services[m[1]];
  if (!module?.control) return null;
  let doc = {};
  try { doc = body.length ? JSON.parse(body.toString("utf8")) : {}; } catch { doc = {}; }
  const answer = await module.control(m[2], req.method, doc);
  return answer && { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify(answer) };
}

function takeFault(service, operation) {
  for (const f of state.faults) {
    if (f.count <= 0) continue;
    if (f.service && f.service !== service) continue;
    if (f.operation && f.operation !== operation) continue;
    // `skip`: that many matching requests pass before the fault takes effect.
    if (f.skip > 0) { f.skip -= 1; continue; }
    f.count -= 1;
    return f;
  }
  return null;
}

function faultAnswer(fault, protocol, service, operation) {
  switch (fault.kind) {
    case "accessDenied":
      return errorResponse(protocol, 403, accessDeniedCode[protocol], `User: arn:aws:iam::123456789012:user/test is not authorized to perform: ${service}:${operation}`);
    case "accessDeniedNoCode":
      return errorResponse(protocol, 403, null, `User: arn:aws:iam::123456789012:user/test is not authorized to perform: ${service}:${operation}`);
    case "throttling":
      return errorResponse(protocol, throttleStatus[protocol], throttleCode[protocol], "Rate exceeded");
    case "serverError":
      return errorResponse(protocol, fault.status || 503, (fault.status || 503) === 500 ? "InternalError" : "ServiceUnavailable", "Service is unavailable");
    case "expiredToken":
      return errorResponse(protocol, 400, protocol === "json" ? "ExpiredTokenException" : "ExpiredToken", "The security token included in the request is expired");
    case "raw":
      return { status: fault.status || 200, headers: { "content-type": fault.contentType || "text/html" }, body: fault.body ?? "" };
    case "error":
      return errorResponse(protocol, fault.status || 400, fault.code, fault.message || "Injected failure.");
    case "error200":
      return { status: 200, headers: { "content-type": "application/xml" }, body: `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>InternalError</Code><Message>We encountered an internal error. Please try again.</Message><RequestId>${requestId()}</RequestId></Error>` };
    default:
      return refusalFaultAnswer(fault);
  }
}

// ---- the server -----------------------------------------------------------------------------
function send(res, answer) {
  if (typeof answer.stream === "function") {
    // A streamed answer (an event stream): the module writes the body itself.
    res.writeHead(answer.status, { date: now().toUTCString(), ...answer.headers });
    answer.stream(res);
    return;
  }
  const body = Buffer.isBuffer(answer.body) ? answer.body : Buffer.from(answer.body ?? "", "utf8");
  res.writeHead(answer.status, { date: now().toUTCString(), "content-length": body.length, ...answer.headers });
  res.end(body);
}

function inferUnsignedService(req, url, body) {
  if (url.pathname === "/federation/credentials") return "awsssoportal";
  if (url.pathname === "/token" && req.method === "POST") return "sso-oauth";
  const ctype = req.headers["content-type"] || "";
  if (ctype.includes("x-www-form-urlencoded") && formFields(body).Action === "AssumeRoleWithWebIdentity") return "sts";
  return null;
}

async function handle(req, res, body) {
  const url = new URL(req.url, "http://fake");
  if (url.pathname.startsWith("/__control")) return send(res, (await serviceControl(req, body, url)) ?? control(req, body, url));

  const check = await verifySignature(req, body, url);
  let service = check.auth?.service;
  const unsignedService = check.unsigned ? inferUnsignedService(req, url, body) : null;
  if (unsignedService) service = unsignedService;
  const protocol = protocolOf(service, req);
  const query = queryObject(url.search.slice(1));
  let operation;
  let params = {};
  if (protocol === "json") {
    operation = String(req.headers["x-amz-target"]).split(".").pop();
    try { params = body.length ? JSON.parse(body.toString("utf8")) : {}; } catch { params = {}; }
  } else if (protocol === "query" || protocol === "ec2") {
    params = formFields(body);
    operation = params.Action;
  } else {
    operation = `${req.method} ${url.pathname}`;
    params = query;
  }

  const record = {
    method: req.method, path: req.url.split("?")[0], query: url.search.slice(1), headers: req.headers,
    body: body.toString("utf8"), service: service || null, operation: operation || null, protocol,
    params, region: check.auth?.region || null, accessKey: check.auth?.accessKeyId || null,
    signed: !!check.ok, time: now().toISOString(),
  };
  state.requests.push(record);

  if (!check.ok && !unsignedService) {
    if (check.unsigned) return send(res, errorResponse(protocol, 403, "MissingAuthenticationToken", "Request is missing Authentication Token"));
    return send(res, errorResponse(protocol, check.status || (check.code === "InvalidClientTokenId" ? 403 : 403), check.code, check.message));
  }

  const fault = takeFault(service, operation);
  if (fault?.kind === "slow") await new Promise((r) => setTimeout(r, fault.delayMs ?? 2000));
  if (fault?.kind === "cut") {
    res.writeHead(200, { "content-length": 1000, "content-type": "application/json", date: now().toUTCString() });
    // `bodyBase64` gives the bytes sent before the cut (a gzip object's start, say).
    res.write(fault.bodyBase64 ? Buffer.from(fault.bodyBase64, "base64") : '{"partial": "');
    setTimeout(() => res.destroy(), 20);
    return;
  }
  const failure = fault && faultAnswer(fault, protocol, service, operation);
  if (failure) return send(res, failure);

  const module = services[service];
  // Fixtures and REST routes set through the control API win over the service's module.
  const routed = (protocol === "rest-json" || protocol === "rest-xml") && (state.routes.get(service) || [])
    .some((r) => (!r.method || r.method === req.method) && new RegExp(r.path).test(decodeURIComponent(url.pathname)));
  let answer = null;
  if (module && !state.fixtures.has(`${service}/${operation}`) && !routed) {
    answer = await module.handle({ protocol, region: check.auth?.region, operation, params, accessKeyId: check.auth?.accessKeyId, body, headers: req.headers, path: url.pathname, method: req.method });
  }
  if (!answer && service === "sts") answer = stsAnswer(operation, params, check.auth?.accessKeyId);
  else if (service === "awsssoportal" && url.pathname === "/federation/credentials") answer = ssoPortalAnswer(req, query);
  else if (service === "sso-oauth" && url.pathname === "/token") answer = oidcTokenAnswer(body);
  if (!answer && (protocol === "json" || protocol === "query" || protocol === "ec2")) answer = rpcAnswer(protocol, service, operation, params);
  if (!answer && (protocol === "rest-json" || protocol === "rest-xml")) answer = restAnswer(protocol, service, req.method, url.pathname, query)?.answer;
  if (!answer) {
    answer = errorResponse(protocol, protocol === "ec2" ? 400 : 400, protocol === "ec2" ? "InvalidAction" : "UnknownOperationException", `The fake has no answer for ${service} ${operation}`);
  }
  return send(res, answer);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    handle(req, res, Buffer.concat(chunks)).catch((e) => {
      send(res, { status: 500, headers: { "content-type": "text/plain" }, body: `fake failed: ${e?.stack || e}` });
    });
  });
});
server.keepAliveTimeout = 30000;
server.listen(port, "127.0.0.1", () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
process.on("SIGTERM", () => {
  server.close(() => process.exit(0));
  // Streamed answers (Live Tail) stay open until their client goes: end them too.
  server.closeAllConnections();
});
