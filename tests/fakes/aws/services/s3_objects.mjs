// S3 buckets and objects with state, for the secrets files: bucket locations (the legacy "EU"
// and the empty us-east-1 constraint included), HeadBucket naming the bucket's region in
// x-amz-bucket-region on its redirect (301) and refusal (403) as on its success, versioning, and conditional reads and writes (If-Match,
// If-None-Match "*") refused with 412 PreconditionFailed or, when a test asks, 409
// ConditionalRequestConflict; HeadObject, ListBuckets and ListObjectsV2 (prefix, delimiter,
// max-keys, continuation tokens), CopyObject within and across buckets, and DeleteObject in
// unversioned buckets. Only requests signed with this module's keys reach it:
// AKIDSECRETSS3 and AKIDSECRETSS3COPY may do everything (two profiles of one account, for a copy
// from one to the other), AKIDSECRETSS3DENY is refused what the header says.
//
// Control (under /__control/s3):
//   POST /buckets   {name, location?: "" | "EU" | region, versioning?: "Enabled" | "Suspended",
//                    denyLocation?: bool, denyVersioning?: bool,
//                    headRegion?: bool (false: HeadBucket answers without x-amz-bucket-region),
//                    headStatus?: number (HeadBucket answers this status whoever asks)}
//   POST /objects   {bucket, key, body}   another writer puts a new version (between requests)
//   POST /conflict  {count}               the next PutObjects answer 409
//   GET  /objects/<bucket>/<key>          {versions: [{versionId, etag, body}]}
//   GET  /buckets/<bucket>                {keys: {key: size}} of the current versions
//   DELETE /buckets/<bucket>              the bucket goes, with its objects (another client removed it)
import crypto from 'node:crypto';

const KEYS = [['AKIDSECRETSS3', 'fake-secret-key'], ['AKIDSECRETSS3COPY', 'fake-secret-key'], ['AKIDSECRETSS3DENY', 'fake-secret-key']];

const xmlEscape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function error(status, code, message, headers = {}) {
  return {
    status,
    headers: { 'content-type': 'application/xml', ...headers },
    body: `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${xmlEscape(message)}</Message></Error>`,
  };
}

const regionOf = (bucket) => (bucket.location === '' ? 'us-east-1' : bucket.location === 'EU' ? 'eu-west-1' : bucket.location);

export function createS3ObjectsService() {
  let buckets = new Map();
  let conflicts = 0;

  function put(bucket, key, body) {
    const versions = bucket.objects.get(key) ?? [];
    const etag = `"${crypto.createHash('md5').update(body).digest('hex')}"`;
    const versionId = bucket.versioning === 'Enabled' ? crypto.randomBytes(12).toString('hex') : 'null';
    const entry = { versionId, etag, body, lastModified: new Date(Math.floor(Date.now() / 1000) * 1000) };
    bucket.objects.set(key, bucket.versioning === 'Enabled' ? [...versions, entry] : [entry]);
    return entry;
  }

  function split(ctx) {
    const parts = ctx.path.split('/');
    return { bucket: decodeURIComponent(parts[1] || ''), key: parts.slice(2).map(decodeURIComponent).join('/') };
  }

  function handle(ctx) {
    if (!KEYS.some(([k]) => k === ctx.accessKeyId)) return null;
    const { bucket: name, key } = split(ctx);
    const bucket = buckets.get(name);
    const q = ctx.params || {};
    const denied = ctx.accessKeyId === 'AKIDSECRETSS3DENY';
    if (!name && ctx.method === 'GET') return listBuckets();
    if (!bucket) return error(404, 'NoSuchBucket', 'The specified bucket does not exist');
    if (!key && ctx.method === 'GET' && 'location' in q) {
      if (bucket.denyLocation || denied) return error(403, 'AccessDenied', 'Access Denied');
      const body = bucket.location === ''
        ? '<?xml version="1.0" encoding="UTF-8"?><LocationConstraint xmlns="http://s3.amazonaws.com/doc/2006-03-01/"/>'
        : `<?xml version="1.0" encoding="UTF-8"?><LocationConstraint xmlns="http://s3.amazonaws.com/doc/2006-03-01/">${bucket.location}</LocationConstraint>`;
      return { status: 200, headers: { 'content-type': 'application/xml' }, body };
    }
    if (!key && ctx.method === 'HEAD') {
      const region = regionOf(bucket);
      const status = bucket.headStatus || (denied ? 403 : ctx.region !== region ? 301 : 200);
      return { status, headers: bucket.headRegion ? { 'x-amz-bucket-region': region } : {}, body: '' };
    }
    if (!key && ctx.method === 'GET' && 'versioning' in q) {
      if (bucket.denyVersioning || denied) return error(403, 'AccessDenied', 'Access Denied');
      const status = bucket.versioning ? `<Status>${bucket.versioning}</Status>` : '';
      return { status: 200, headers: { 'content-type': 'application/xml' }, body: `<?xml version="1.0" encoding="UTF-8"?><VersioningConfiguration xmlns="http://s3.amazonaws.com/doc/2006-03-01/">${status}</VersioningConfiguration>` };
    }
    if (ctx.region !== regionOf(bucket))
      return error(301, 'PermanentRedirect', 'The bucket you are attempting to access must be addressed using the specified endpoint.', { 'x-amz-bucket-region': regionOf(bucket) });
    if (!key && ctx.method === 'GET' && q['list-type'] === '2') {
      if (denied) return error(403, 'AccessDenied', 'Access Denied');
      return listObjects(bucket, name, q);
    }
    const versions = bucket.objects.get(key) ?? [];
    const current = versions[versions.length - 1];
    if (ctx.method === 'HEAD' && key) {
      // A HEAD answer carries no body, whatever went wrong.
      if (!current) return { status: 404, headers: {}, body: '' };
      const headers = { etag: current.etag, 'last-modified': current.lastModified.toUTCString(), 'content-length': String(current.body.length) };
      if (bucket.versioning) headers['x-amz-version-id'] = current.versionId;
      return { status: 200, headers, body: '' };
    }
    const ifMatch = ctx.headers['if-match'];
    const ifNoneMatch = ctx.headers['if-none-match'];
    if (ctx.method === 'GET' && key) {
      let entry = current;
      if (q.versionId !== undefined) entry = versions.find((v) => v.versionId === q.versionId);
      if (!entry) return error(404, q.versionId !== undefined ? 'NoSuchVersion' : 'NoSuchKey', 'The specified key does not exist.');
      if (ifMatch !== undefined && ifMatch !== entry.etag) return error(412, 'PreconditionFailed', 'At least one of the pre-conditions you specified did not hold');
      const headers = { 'content-type': 'application/json', etag: entry.etag, 'last-modified': entry.lastModified.toUTCString(), 'content-length': String(entry.body.length) };
      if (bucket.versioning) headers['x-amz-version-id'] = entry.versionId;
      return { status: 200, headers, body: entry.body };
    }
    if (ctx.method === 'PUT' && key && ctx.headers['x-amz-copy-source'] !== undefined) return copy(bucket, key, ctx.headers['x-amz-copy-source']);
    if (ctx.method === 'DELETE' && key) {
      if (denied) return error(403, 'AccessDenied', 'Access Denied');
      // Delete markers are not modelled: a versioned bucket's objects are not deleted.
      if (bucket.versioning) return null;
      bucket.objects.delete(key);
      return { status: 204, headers: {}, body: '' };
    }
    if (ctx.method === 'PUT' && key) {
      if (conflicts > 0) {
        conflicts--;
        return error(409, 'ConditionalRequestConflict', 'A conflicting operation occurred.');
      }
      if (ifMatch !== undefined && (!current || ifMatch !== current.etag)) return error(412, 'PreconditionFailed', 'At least one of the pre-conditions you specified did not hold');
      if (ifNoneMatch === '*' && current) return error(412, 'PreconditionFailed', 'At least one of the pre-conditions you specified did not hold');
      const entry = put(bucket, key, Buffer.from(ctx.body));
      const headers = { etag: entry.etag };
      if (bucket.versioning) headers['x-amz-version-id'] = entry.versionId;
      return { status: 200, headers, body: '' };
    }
    return null;
  }

  // CopyObject: the current version of "bucket/key" (percent-encoded, a leading "/" and a
  // "?versionId=" allowed) becomes a new object at `key`.
  function copy(bucket, key, source) {
    const [path, query = ''] = source.split('?');
    const [fromName, ...rest] = decodeURIComponent(path).replace(/^\//, '').split('/');
    const from = buckets.get(fromName);
    if (!from) return error(404, 'NoSuchBucket', 'The specified bucket does not exist');
    const versions = from.objects.get(rest.join('/')) ?? [];
    const versionId = new URLSearchParams(query).get('versionId');
    const entry = versionId === null ? versions[versions.length - 1] : versions.find((v) => v.versionId === versionId);
    if (!entry) return error(404, versionId === null ? 'NoSuchKey' : 'NoSuchVersion', 'The specified key does not exist.');
    const made = put(bucket, key, entry.body);
    const headers = { 'content-type': 'application/xml' };
    if (bucket.versioning) headers['x-amz-version-id'] = made.versionId;
    return { status: 200, headers, body: `<?xml version="1.0" encoding="UTF-8"?><CopyObjectResult><ETag>${xmlEscape(made.etag)}</ETag><LastModified>${made.lastModified.toISOString()}</LastModified></CopyObjectResult>` };
  }

  function listBuckets() {
    const items = [...buckets.keys()].sort().map((n) => `<Bucket><Name>${xmlEscape(n)}</Name><CreationDate>2024-01-02T03:04:05.000Z</CreationDate></Bucket>`).join('');
    return { status: 200, headers: { 'content-type': 'application/xml' }, body: `<?xml version="1.0" encoding="UTF-8"?><ListAllMyBucketsResult><Owner><ID>fake</ID></Owner><Buckets>${items}</Buckets></ListAllMyBucketsResult>` };
  }

  // One page of a listing: keys in byte order, common prefixes folded in where they sort,
  // MaxKeys counting both; the token names the last entry given.
  function listObjects(bucket, name, q) {
    const prefix = q.prefix ?? '';
    const delimiter = q.delimiter ?? '';
    const max = Math.min(Number(q['max-keys'] ?? 1000), 1000);
    const after = q['continuation-token'] ? Buffer.from(q['continuation-token'], 'base64url').toString('utf8') : null;
    const keys = [...bucket.objects.keys()].filter((k) => k.startsWith(prefix) && bucket.objects.get(k).length > 0)
      .sort((a, b) => (Buffer.compare(Buffer.from(a), Buffer.from(b))));
    const entries = [];
    for (const k of keys) {
      const rest = k.slice(prefix.length);
      const cut = delimiter ? rest.indexOf(delimiter) : -1;
      if (cut >= 0) {
        const cp = prefix + rest.slice(0, cut + delimiter.length);
        if (entries.length && entries[entries.length - 1].prefix === cp) continue;
        entries.push({ prefix: cp, name: cp });
      } else {
        entries.push({ key: k, name: k });
      }
    }
    const start = after === null ? 0 : entries.findIndex((e) => e.name > after);
    const rest = start < 0 ? [] : entries.slice(start);
    const page = rest.slice(0, max);
    const truncated = rest.length > page.length;
    const parts = page.map((e) => {
      if (e.prefix !== undefined) return `<CommonPrefixes><Prefix>${xmlEscape(e.prefix)}</Prefix></CommonPrefixes>`;
      const versions = bucket.objects.get(e.key);
      const v = versions[versions.length - 1];
      return `<Contents><Key>${xmlEscape(e.key)}</Key><LastModified>${v.lastModified.toISOString()}</LastModified><ETag>${xmlEscape(v.etag)}</ETag><Size>${v.body.length}</Size><StorageClass>STANDARD</StorageClass></Contents>`;
    }).join('');
    const token = truncated ? `<NextContinuationToken>${Buffer.from(page[page.length - 1].name).toString('base64url')}</NextContinuationToken>` : '';
    const body = `<?xml version="1.0" encoding="UTF-8"?><ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>${xmlEscape(name)}</Name><Prefix>${xmlEscape(prefix)}</Prefix><KeyCount>${page.length}</KeyCount><MaxKeys>${max}</MaxKeys>${delimiter ? `<Delimiter>${xmlEscape(delimiter)}</Delimiter>` : ''}<IsTruncated>${truncated}</IsTruncated>${parts}${token}</ListBucketResult>`;
    return { status: 200, headers: { 'content-type': 'application/xml' }, body };
  }

  function control(path, method, doc) {
    if (path === '/buckets' && method === 'POST') {
      buckets.set(doc.name, {
        location: doc.location ?? '', versioning: doc.versioning ?? null, denyLocation: !!doc.denyLocation,
        denyVersioning: !!doc.denyVersioning, headRegion: doc.headRegion !== false, headStatus: doc.headStatus ?? 0, objects: buckets.get(doc.name)?.objects ?? new Map(),
      });
      return { ok: true };
    }
    if (path === '/objects' && method === 'POST') {
      const bucket = buckets.get(doc.bucket);
      if (!bucket) return { error: 'no such bucket' };
      const entry = put(bucket, doc.key, Buffer.from(doc.body, 'utf8'));
      return { etag: entry.etag, versionId: entry.versionId };
    }
    if (path.startsWith('/buckets/') && method === 'DELETE') {
      return { ok: buckets.delete(decodeURIComponent(path.slice('/buckets/'.length))) };
    }
    if (path.startsWith('/buckets/') && method === 'GET') {
      const bucket = buckets.get(decodeURIComponent(path.slice('/buckets/'.length)));
      if (!bucket) return { error: 'no such bucket' };
      const keys = {};
      for (const [k, versions] of bucket.objects) if (versions.length) keys[k] = versions[versions.length - 1].body.length;
      return { keys };
    }
    if (path.startsWith('/objects') && method === 'GET') {
      const [, , name, ...rest] = path.split('/');
      const bucket = buckets.get(name);
      const versions = bucket?.objects.get(rest.join('/')) ?? [];
      return { versions: versions.map((v) => ({ versionId: v.versionId, etag: v.etag, body: v.body.toString('utf8') })) };
    }
    if (path === '/conflict' && method === 'POST') {
      conflicts = doc.count ?? 1;
      return { ok: true };
    }
    return null;
  }

  return { keys: KEYS, handle, control, reset() { buckets = new Map(); conflicts = 0; } };
}
