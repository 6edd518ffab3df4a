// Reference signatures from @smithy/signature-v4 for a table of requests.
//   node sign_reference.mjs table.json   ->  prints a JSON array, one entry per case:
//   {authorization} for signed requests, {query} (the presigned query object) for presigned ones.
// A case: {method, host, path, query: [[k, v]...], headers: {..}, body (text), bodyRepeat (n),
//          service, region, s3, accessKeyId, secretAccessKey, sessionToken, time (ms), presign (seconds)}
import fs from "node:fs";
import { SignatureV4 } from "@smithy/signature-v4";
import { Sha256 } from "@aws-crypto/sha256-js";

const cases = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const out = [];
for (const c of cases) {
  const query = {};
  for (const [k, v] of c.query || []) query[k] = k in query ? [].concat(query[k], v) : v;
  const body = c.body === undefined || c.body === "" ? undefined : c.body.repeat(c.bodyRepeat || 1);
  const signer = new SignatureV4({
    credentials: { accessKeyId: c.accessKeyId, secretAccessKey: c.secretAccessKey, sessionToken: c.sessionToken || undefined },
    region: c.region,
    service: c.service,
    sha256: Sha256,
    uriEscapePath: !c.s3,
    applyChecksum: !!c.s3,
  });
  const request = { method: c.method, protocol: "https:", hostname: c.host, path: c.path, query, headers: { ...(c.headers || {}) }, body };
  const signingDate = new Date(c.time);
  if (c.presign) {
    const options = { signingDate, expiresIn: c.presign };
    if (c.s3) {
      request.headers["x-amz-content-sha256"] = "UNSIGNED-PAYLOAD";
      options.unsignableHeaders = new Set(["x-amz-content-sha256"]);
      options.unhoistableHeaders = new Set(["x-amz-content-sha256"]);
    }
    const signed = await signer.presign(request, options);
    out.push({ query: signed.query });
  } else {
    const signed = await signer.sign(request, { signingDate });
    out.push({ authorization: signed.headers.authorization });
  }
}
process.stdout.write(JSON.stringify(out));
