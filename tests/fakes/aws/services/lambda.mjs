// Lambda for the fake AWS endpoint (server.mjs), rest-json: ListFunctions paged by Marker,
// GetFunctionConfiguration and Invoke. Every region holds the functions below; us-west-2 holds 120 more ("fn-000" ...) so
// that listings take several pages. Pages hold MaxItems or 50 functions.
//
// Invoke answers by function name (the last part of an ARN):
//   echo-ish default       {"echo": <payload>}
//   fails                  FunctionError "Unhandled" and an error document, status 200
//   big                    a text of {"size": N} bytes (default 300,000) of "a", with payload
//                          {"size": N, "tail": "é"} ending in a two-byte character
//   busy                   429 TooManyRequestsException
//   slow (never listed)    configured with a 1-second Timeout; answers {"slept": N} after
//                          {"sleepMs": N} of silence (nothing sent before, as Lambda does)
//   anything unknown       404 ResourceNotFoundException
// The payload of each Invoke is kept: GET /__control/requests shows it as the request body.
// Each Invoke that runs (not "busy") is reported to onInvoke, so the Logs module can write the
// invocation's log lines where a Live Tail sees them.
// Keys: AKIDDENIEDLAMBDA / fake-secret-key: every Lambda action refused (AccessDeniedException).
import { mappingsAnswer } from './mappings_world.mjs';
const JSON_HEADERS = { 'content-type': 'application/json' };
const DENIED = new Set(['AKIDDENIEDLAMBDA']);

function ok(body, headers = {}) {
  return { status: 200, headers: { ...JSON_HEADERS, ...headers }, body: typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body) };
}

function fail(status, code, message) {
  return { status, headers: { ...JSON_HEADERS, 'x-amzn-errortype': code }, body: JSON.stringify({ Type: 'User', message }) };
}

function fn(region, name, extra = {}) {
  return {
    FunctionName: name,
    FunctionArn: `arn:aws:lambda:${region}:123456789012:function:${name}`,
    Runtime: 'nodejs20.x',
    Handler: 'index.handler',
    Description: '',
    MemorySize: 128,
    Timeout: 30,
    LastModified: '2026-01-01T10:00:00.000+0000',
    Version: '$LATEST',
    PackageType: 'Zip',
    Architectures: ['x86_64'],
    CodeSize: 2048,
    ...extra,
  };
}

export function functionsOf(region) {
  const list = [
    fn(region, 'orders-api', { Description: 'Takes orders', MemorySize: 256 }),
    fn(region, 'payments', { Runtime: 'python3.12', Handler: 'app.handler' }),
    fn(region, 'image-fn', { Runtime: undefined, Handler: undefined, PackageType: 'Image', Architectures: ['arm64', 'riscv128'], LoggingConfig: { LogGroup: '/custom/images', LogFormat: 'Text' } }),
    fn(region, 'fails', { LoggingConfig: { LogGroup: '' } }),
    fn(region, 'big'),
    fn(region, 'busy'),
  ];
  if (region === 'us-west-2') {
    for (let i = 0; i < 120; i += 1) list.push(fn(region, `fn-${String(i).padStart(3, '0')}`));
  }
  return list.map((f) => JSON.parse(JSON.stringify(f)));
}

export function createLambdaService({ onInvoke = () => {} } = {}) {
  return {
    keys: [['AKIDDENIEDLAMBDA', 'fake-secret-key']],
    reset() {},
    async handle(ctx) {
      const mapped = mappingsAnswer('lambda', ctx);
      if (mapped) return mapped;
      const { region, method, path, params, accessKeyId, body } = ctx;
      const list = /^\/2015-03-31\/functions\/?$/.test(path ?? '') && method === 'GET';
      const invoke = /^\/2015-03-31\/functions\/([^/]+)\/invocations$/.exec(path ?? '');
      const configuration = /^\/2015-03-31\/functions\/([^/]+)\/configuration$/.exec(path ?? '');
      if (!list && !(invoke && method === 'POST') && !(configuration && method === 'GET')) return null;
      if (DENIED.has(accessKeyId)) {
        const action = list ? 'lambda:ListFunctions' : configuration ? 'lambda:GetFunctionConfiguration' : 'lambda:InvokeFunction';
        return fail(403, 'AccessDeniedException', `User: arn:aws:iam::123456789012:user/denied is not authorized to perform: ${action}`);
      }
      const functions = functionsOf(region ?? 'us-east-1');
      if (list) {
        const size = Number(params.MaxItems ?? 50);
        const start = params.Marker !== undefined ? Number(String(params.Marker).replace('marker-', '')) : 0;
        if (!Number.isInteger(start)) return fail(400, 'InvalidParameterValueException', 'Invalid marker');
        const page = { Functions: functions.slice(start, start + size) };
        if (start + size < functions.length) page.NextMarker = `marker-${start + size}`;
        return ok(page);
      }
      const named = decodeURIComponent((invoke ?? configuration)[1]);
      const name = named.split(':').filter(Boolean).slice(-1)[0];
      const found = [...functions, fn(region ?? 'us-east-1', 'slow', { Timeout: 1 })].find((f) => f.FunctionName === name || f.FunctionArn === named);
      if (!found) return fail(404, 'ResourceNotFoundException', `Function not found: ${named}`);
      if (configuration) return ok(found);
      const text = Buffer.from(body ?? '').toString('utf8');
      if (found.FunctionName !== 'busy') {
        const logGroup = found.LoggingConfig?.LogGroup || `/aws/lambda/${found.FunctionName}`;
        onInvoke({ region: region ?? 'us-east-1', functionName: found.FunctionName, logGroup, failed: found.FunctionName === 'fails' });
      }
      const version = { 'x-amz-executed-version': '$LATEST' };
      switch (found.FunctionName) {
        case 'fails':
          return ok({ errorMessage: 'boom', errorType: 'Error', trace: [] }, { ...version, 'x-amz-function-error': 'Unhandled' });
        case 'busy':
          return fail(429, 'TooManyRequestsException', 'Rate Exceeded.');
        case 'big': {
          let size = 300000;
          try { size = Number(JSON.parse(text).size ?? size); } catch { /* default size */ }
          const tail = Buffer.from('é');
          const bytes = Buffer.concat([Buffer.alloc(Math.max(0, size - tail.length), 'a'), tail]);
          return ok(bytes, version);
        }
        case 'slow': {
          let ms = 0;
          try { ms = Number(JSON.parse(text).sleepMs ?? 0); } catch { /* no wait */ }
          await new Promise((r) => setTimeout(r, ms));
          return ok({ slept: ms }, version);
        }
        default:
          return ok(`{"echo":${text || 'null'}}`, version);
      }
    },
  };
}
