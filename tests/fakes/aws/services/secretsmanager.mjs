// Secrets Manager for the fake AWS endpoint (server.mjs), in the JSON 1.1 protocol (target prefix
// "secretsmanager"). One world per region, account 123456789012, empty at start.
//
// Modelled: CreateSecret, PutSecretValue, UpdateSecret, TagResource, UntagResource,
// DescribeSecret, GetSecretValue, ListSecrets, DeleteSecret, RestoreSecret.
// - Versions: every write of a value makes a version; AWSCURRENT moves to it and AWSPREVIOUS to
//   the one before. SecretString and SecretBinary (base64) are kept as given.
// - ClientRequestToken is the version id. The same token again with the same value changes
//   nothing and answers the same version; with another value it is refused
//   (ResourceExistsException). Tokens must be 32 to 64 characters.
// - DeleteSecret schedules deletion (DeletedDate; GetSecretValue and writes are then refused with
//   InvalidRequestException) or, with ForceDeleteWithoutRecovery, removes the secret.
// - ListSecrets: Filters "name" (name prefix), "tag-key", "tag-value", "description" (prefixes)
//   and "all"; IncludePlannedDeletion; pages of MaxResults (default 100) with NextToken.
// Keys: AKIDFAKESM / fake-secret-key (allowed); AKIDDENIEDSM / fake-secret-key (every write
// refused with AccessDeniedException, reads allowed). A secret whose name starts with
// "denied-write/" refuses PutSecretValue to every key.
// Controls (POST /__control/secretsmanager/...): "seed" {region, name, value?, binary?, tags?,
// description?, deleted?} creates or overwrites a secret directly (a new version when a value
// is given); "world" {region} answers the region's secrets with their versions.
import crypto from 'node:crypto';

const ACCOUNT = '123456789012';
const HEADERS = { 'content-type': 'application/x-amz-json-1.1' };
const DENIED = new Set(['AKIDDENIEDSM']);
const WRITES = new Set(['CreateSecret', 'PutSecretValue', 'UpdateSecret', 'TagResource', 'UntagResource',
  'DeleteSecret', 'RestoreSecret']);

const ok = (doc) => ({ status: 200, headers: { ...HEADERS, 'x-amzn-requestid': crypto.randomUUID() }, body: JSON.stringify(doc) });
const fail = (type, message, status = 400) => ({
  status,
  headers: { ...HEADERS, 'x-amzn-requestid': crypto.randomUUID() },
  body: JSON.stringify({ __type: type, Message: message }),
});
const notFound = () => fail('ResourceNotFoundException', "Secrets Manager can't find the specified secret.");
const markedForDeletion = () => fail('InvalidRequestException',
  "You can't perform this operation on the secret because it was marked for deletion.");
const epoch = (d) => d.getTime() / 1000;

export function createSecretsManagerService() {
  const regions = new Map();
  const world = (region) => {
    if (!regions.has(region)) regions.set(region, new Map());
    return regions.get(region);
  };
  const suffix = () => crypto.randomBytes(3).toString('hex');

  // The secret a SecretId (name or ARN) names.
  const find = (region, id) => {
    if (typeof id !== 'string') return null;
    for (const s of world(region).values()) {
      if (s.name === id || s.arn === id) return s;
    }
    return null;
  };

  const newSecret = (region, name) => ({
    name,
    arn: `arn:aws:secretsmanager:${region}:${ACCOUNT}:secret:${name}-${suffix()}`,
    description: undefined,
    tags: [],
    versions: new Map(), // id -> {id, string, binary, stages, created}
    created: new Date(),
    deleted: undefined,
  });

  const sameValue = (v, string, binary) => v.string === string && v.binary === binary;

  // Adds a version carrying AWSCURRENT; answers the version or an error answer.
  function putVersion(secret, token, string, binary) {
    if (token !== undefined && (typeof token !== 'string' || token.length < 32 || token.length > 64)) {
      return { error: fail('ValidationException', 'ClientRequestToken must be 32 to 64 characters.') };
    }
    const id = token ?? crypto.randomUUID();
    const existing = secret.versions.get(id);
    if (existing) {
      if (sameValue(existing, string, binary)) return { version: existing };
      return { error: fail('ResourceExistsException', 'A resource with the ID you requested already exists.') };
    }
    for (const v of secret.versions.values()) {
      v.stages = v.stages.filter((s) => s !== 'AWSPREVIOUS');
      if (v.stages.includes('AWSCURRENT')) v.stages = v.stages.filter((s) => s !== 'AWSCURRENT').concat('AWSPREVIOUS');
    }
    for (const [key, v] of secret.versions) if (v.stages.length === 0) secret.versions.delete(key);
    const version = { id, string, binary, stages: ['AWSCURRENT'], created: new Date() };
    secret.versions.set(id, version);
    return { version };
  }

  const current = (secret) => [...secret.versions.values()].find((v) => v.stages.includes('AWSCURRENT'));

  function setTags(secret, tags) {
    for (const t of tags ?? []) {
      const i = secret.tags.findIndex((x) => x.Key === t.Key);
      if (i >= 0) secret.tags[i] = { Key: t.Key, Value: t.Value };
      else secret.tags.push({ Key: t.Key, Value: t.Value });
    }
  }

  function describe(secret) {
    const doc = { ARN: secret.arn, Name: secret.name, CreatedDate: epoch(secret.created) };
    if (secret.description !== undefined) doc.Description = secret.description;
    if (secret.tags.length) doc.Tags = secret.tags.map((t) => ({ ...t }));
    if (secret.deleted) doc.DeletedDate = epoch(secret.deleted);
    doc.VersionIdsToStages = Object.fromEntries([...secret.versions.values()].map((v) => [v.id, v.stages]));
    return doc;
  }

  function matches(secret, filter) {
    const values = filter.Values ?? [];
    const any = (f) => values.some(f);
    switch (filter.Key) {
      case 'name': return any((v) => secret.name.startsWith(v));
      case 'tag-key': return any((v) => secret.tags.some((t) => t.Key.startsWith(v)));
      case 'tag-value': return any((v) => secret.tags.some((t) => (t.Value ?? '').startsWith(v)));
      case 'description': return any((v) => (secret.description ?? '').startsWith(v));
      case 'all': return any((v) => secret.name.startsWith(v) || secret.tags.some((t) => t.Key.startsWith(v) || (t.Value ?? '').startsWith(v)));
      default: return false;
    }
  }

  const handlers = {
    CreateSecret(region, p) {
      if (typeof p.Name !== 'string' || !p.Name) return fail('ValidationException', 'Name is required.');
      if (find(region, p.Name)) {
        return fail('ResourceExistsException', `The operation failed because the secret ${p.Name} already exists.`);
      }
      const secret = newSecret(region, p.Name);
      secret.description = p.Description;
      setTags(secret, p.Tags);
      let version;
      if (p.SecretString !== undefined || p.SecretBinary !== undefined) {
        const put = putVersion(secret, p.ClientRequestToken, p.SecretString, p.SecretBinary);
        if (put.error) return put.error;
        version = put.version;
      }
      world(region).set(secret.arn, secret);
      return ok({ ARN: secret.arn, Name: secret.name, ...(version ? { VersionId: version.id } : {}) });
    },
    PutSecretValue(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      if (secret.deleted) return markedForDeletion();
      if (secret.name.startsWith('denied-write/')) {
        return fail('AccessDeniedException', `User is not authorized to perform: secretsmanager:PutSecretValue on resource: ${secret.arn}`);
      }
      const put = putVersion(secret, p.ClientRequestToken, p.SecretString, p.SecretBinary);
      if (put.error) return put.error;
      return ok({ ARN: secret.arn, Name: secret.name, VersionId: put.version.id, VersionStages: put.version.stages });
    },
    UpdateSecret(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      if (secret.deleted) return markedForDeletion();
      if (p.Description !== undefined) secret.description = p.Description;
      let version;
      if (p.SecretString !== undefined || p.SecretBinary !== undefined) {
        const put = putVersion(secret, p.ClientRequestToken, p.SecretString, p.SecretBinary);
        if (put.error) return put.error;
        version = put.version;
      }
      return ok({ ARN: secret.arn, Name: secret.name, ...(version ? { VersionId: version.id } : {}) });
    },
    TagResource(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      setTags(secret, p.Tags);
      return ok({});
    },
    UntagResource(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      secret.tags = secret.tags.filter((t) => !(p.TagKeys ?? []).includes(t.Key));
      return ok({});
    },
    DescribeSecret(region, p) {
      const secret = find(region, p.SecretId);
      return secret ? ok(describe(secret)) : notFound();
    },
    GetSecretValue(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      if (secret.deleted) return markedForDeletion();
      const stage = p.VersionStage ?? (p.VersionId ? undefined : 'AWSCURRENT');
      const version = p.VersionId ? secret.versions.get(p.VersionId) : [...secret.versions.values()].find((v) => v.stages.includes(stage));
      if (!version) {
        return fail('ResourceNotFoundException', "Secrets Manager can't find the specified secret value for staging label: " + stage);
      }
      const doc = { ARN: secret.arn, Name: secret.name, VersionId: version.id, VersionStages: version.stages,
        CreatedDate: epoch(version.created) };
      if (version.string !== undefined) doc.SecretString = version.string;
      if (version.binary !== undefined) doc.SecretBinary = version.binary;
      return ok(doc);
    },
    ListSecrets(region, p) {
      const max = p.MaxResults ?? 100;
      if (max < 1 || max > 100) return fail('ValidationException', 'MaxResults must be between 1 and 100.');
      let all = [...world(region).values()].filter((s) => p.IncludePlannedDeletion || !s.deleted);
      for (const f of p.Filters ?? []) all = all.filter((s) => matches(s, f));
      all.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      const start = p.NextToken ? Number(Buffer.from(p.NextToken, 'base64').toString()) : 0;
      if (!Number.isInteger(start) || start < 0) return fail('InvalidNextTokenException', 'The NextToken value is invalid.');
      const page = all.slice(start, start + max);
      const doc = { SecretList: page.map(describe) };
      if (start + max < all.length) doc.NextToken = Buffer.from(String(start + max)).toString('base64');
      return ok(doc);
    },
    DeleteSecret(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      if (p.ForceDeleteWithoutRecovery) {
        world(region).delete(secret.arn);
        return ok({ ARN: secret.arn, Name: secret.name, DeletionDate: epoch(new Date()) });
      }
      secret.deleted = new Date();
      return ok({ ARN: secret.arn, Name: secret.name, DeletionDate: epoch(secret.deleted) + 30 * 86400 });
    },
    RestoreSecret(region, p) {
      const secret = find(region, p.SecretId);
      if (!secret) return notFound();
      secret.deleted = undefined;
      return ok({ ARN: secret.arn, Name: secret.name });
    },
  };

  function seed(doc) {
    const region = doc.region ?? 'eu-west-1';
    let secret = find(region, doc.name);
    if (!secret) {
      secret = newSecret(region, doc.name);
      world(region).set(secret.arn, secret);
    }
    if (doc.description !== undefined) secret.description = doc.description;
    if (doc.tags) setTags(secret, doc.tags);
    if (doc.value !== undefined || doc.binary !== undefined) putVersion(secret, undefined, doc.value, doc.binary);
    secret.deleted = doc.deleted ? new Date() : undefined;
    return { ARN: secret.arn, Name: secret.name, VersionId: current(secret)?.id ?? null };
  }

  return {
    keys: [['AKIDFAKESM', 'fake-secret-key'], ['AKIDDENIEDSM', 'fake-secret-key']],
    handle({ protocol, region, operation, params, accessKeyId }) {
      const handler = handlers[operation];
      if (!handler || protocol !== 'json') return null;
      if (DENIED.has(accessKeyId) && WRITES.has(operation)) {
        return fail('AccessDeniedException', `User is not authorized to perform: secretsmanager:${operation}`);
      }
      return handler(region, params ?? {});
    },
    control(path, method, doc) {
      if (method !== 'POST') return null;
      if (path === '/seed') return seed(doc ?? {});
      if (path === '/world') {
        const region = doc?.region ?? 'eu-west-1';
        return ({ secrets: [...world(region).values()].map((s) => ({ ...describe(s),
          versions: [...s.versions.values()].map((v) => ({ id: v.id, stages: v.stages, string: v.string, binary: v.binary })) })) });
      }
      return null;
    },
    reset() {
      regions.clear();
    },
  };
}
