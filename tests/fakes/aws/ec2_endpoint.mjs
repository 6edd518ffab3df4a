#!/usr/bin/env node
// A fake EC2 endpoint on 127.0.0.1 for the program's tests. Every request must carry a valid
// AWS Signature Version 4 (checked with @smithy/signature-v4 against the known test keys);
// answers come from fixtures/ec2. Prints "FAKE_AWS_URL=http://127.0.0.1:PORT" once listening.
//
// Keys (access key id -> secret):  AKIDFAKEEC2 / fake-secret-key   everything allowed
//                                   AKIDDENIEDEC2 / fake-secret-key every EC2 action refused
// Control (no signature):
//   POST /__control/fault   {"operation","code","message"?,"status"?,"times"?}  next calls fail
//   POST /__control/reset   forget faults, recorded requests and instance state
//   GET  /__control/requests  the recorded requests [{service, region, accessKey, params}]
// Options: --port N (default 0: any free port), --settle-after N (DescribeInstances calls
// before a stopping or pending instance settles; default 2).
import http from 'node:http';
import { Sha256 } from '@aws-crypto/sha256-js';
import { SignatureV4 } from '@smithy/signature-v4';
import { createEc2Service, ec2Error } from './fixtures/ec2/service.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const port = Number(option('--port', '0'));
const settleAfter = Number(option('--settle-after', '2'));

const KEYS = { AKIDFAKEEC2: 'fake-secret-key', AKIDDENIEDEC2: 'fake-secret-key' };
const DENIED = new Set(['AKIDDENIEDEC2']);

const ec2 = createEc2Service({ settleAfter });
let faults = [];
let requests = [];

function parseAuthorization(header) {
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/([^/]+)\/aws4_request, ?SignedHeaders=([^,]+), ?Signature=([0-9a-f]{64})$/.exec(header ?? '');
  if (!m) return null;
  return { accessKey: m[1], date: m[2], region: m[3], service: m[4], signedHeaders: m[5].split(';'), signature: m[6] };
}

function amzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text ?? '');
  return m ? new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6])) : null;
}

async function signatureMatches(req, url, body, auth) {
  const secret = KEYS[auth.accessKey];
  const date = amzDate(req.headers['x-amz-date']);
  if (!secret || !date) return false;
  const headers = {};
  for (const name of auth.signedHeaders) {
    const value = req.headers[name];
    if (value === undefined) return false;
    headers[name] = Array.isArray(value) ? value.join(',') : value;
  }
  const query = {};
  for (const [k, v] of url.searchParams) query[k] = v;
  const signer = new SignatureV4({
    service: auth.service,
    region: auth.region,
    credentials: { accessKeyId: auth.accessKey, secretAccessKey: secret, sessionToken: req.headers['x-amz-security-token'] },
    sha256: Sha256,
    applyChecksum: false,
  });
  const signed = await signer.sign(
    { method: req.method, protocol: 'http:', hostname: url.hostname, port: Number(url.port), path: url.pathname, query, headers, body },
    { signingDate: date, signableHeaders: new Set(auth.signedHeaders) },
  );
  const got = parseAuthorization(signed.headers.authorization ?? signed.headers.Authorization);
  return got !== null && got.signature === auth.signature;
}

function send(res, { status, body }, type = 'text/xml;charset=UTF-8') {
  res.writeHead(status, { 'content-type': type, 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    const body = Buffer.concat(chunks).toString('utf8');
    const url = new URL(req.url, `http://${req.headers.host}`);
    try {
      if (url.pathname.startsWith('/__control/')) {
        const what = url.pathname.slice('/__control/'.length);
        if (what === 'requests') return send(res, { status: 200, body: JSON.stringify(requests) }, 'application/json');
        if (what === 'reset') {
          faults = [];
          requests = [];
          ec2.reset();
          return send(res, { status: 200, body: '{}' }, 'application/json');
        }
        if (what === 'fault') {
          const f = JSON.parse(body);
          faults.push({ times: Infinity, status: 400, message: 'Injected failure.', ...f });
          return send(res, { status: 200, body: '{}' }, 'application/json');
        }
        return send(res, { status: 404, body: '{}' }, 'application/json');
      }

      const auth = parseAuthorization(req.headers.authorization);
      if (!auth) return send(res, ec2Error('MissingAuthenticationToken', 'Request is missing Authentication Token', 401));
      if (!KEYS[auth.accessKey]) return send(res, ec2Error('AuthFailure', 'AWS was not able to validate the provided access credentials', 401));
      if (!(await signatureMatches(req, url, body, auth))) {
        return send(res, ec2Error('SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided.', 403));
      }
      if (auth.service !== 'ec2') return send(res, ec2Error('UnknownService', `No fixtures for ${auth.service}`, 400));

      const params = Object.fromEntries(new URLSearchParams(req.method === 'POST' ? body : url.search));
      requests.push({ service: auth.service, region: auth.region, accessKey: auth.accessKey, params });

      const fault = faults.find((f) => f.operation === params.Action && f.times > 0);
      if (fault) {
        fault.times -= 1;
        return send(res, ec2Error(fault.code, fault.message, fault.status));
      }
      if (DENIED.has(auth.accessKey)) {
        return send(res, ec2Error('UnauthorizedOperation', 'You are not authorized to perform this operation.', 403));
      }
      return send(res, ec2.handle(auth.region, params));
    } catch (e) {
      return send(res, ec2Error('InternalError', String(e?.message ?? e), 500));
    }
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`FAKE_AWS_URL=http://127.0.0.1:${server.address().port}\n`);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
