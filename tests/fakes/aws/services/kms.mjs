// KMS ListAliases for the fake AWS endpoint (server.mjs), paged by Marker, one world per access
// key (secret fake-secret-key for all). Alias ARNs carry the request's region.
//   AKIDKMSALIASES  three pages (two aliases a page, whatever the Limit): customer aliases out of
//                   order, two of AWS managed keys ("alias/aws/..."), "alias/awsome" (a customer
//                   alias despite its name) and one alias that points at no key
//   AKIDKMSMANAGED  one page holding only aliases of AWS managed keys
//   AKIDKMSNOMARKER a truncated first page without NextMarker, then a page nobody should ask for
//   AKIDKMSDENIED   the first page answers, the second is refused with AccessDeniedException
// Every ListAliases request's Limit and Marker are kept; GET /__control/kms/calls answers them.
const ACCOUNT = '444455556666';

const alias = (region, name, target) => ({
  AliasName: name,
  AliasArn: `arn:aws:kms:${region}:${ACCOUNT}:${name}`,
  ...(target ? { TargetKeyId: target } : {}),
});

const WORLDS = {
  AKIDKMSALIASES: (r) => [
    alias(r, 'alias/zeta', 'key-z'), alias(r, 'alias/aws/ebs', 'key-ebs'),
    alias(r, 'alias/Beta', 'key-B'), alias(r, 'alias/awsome', 'key-awsome'),
    alias(r, 'alias/pending', null), alias(r, 'alias/aws/s3', 'key-s3'),
    alias(r, 'alias/alpha', 'key-a'),
  ],
  AKIDKMSMANAGED: (r) => [alias(r, 'alias/aws/ebs', 'key-ebs'), alias(r, 'alias/aws/rds', 'key-rds')],
  AKIDKMSNOMARKER: (r) => [alias(r, 'alias/first', 'key-1'), alias(r, 'alias/second', 'key-2'), alias(r, 'alias/never', 'key-3')],
  AKIDKMSDENIED: (r) => [alias(r, 'alias/one', 'key-1'), alias(r, 'alias/two', 'key-2'), alias(r, 'alias/three', 'key-3')],
};
const PAGE = 2;

const answer = (status, doc) => ({ status, headers: { 'content-type': 'application/x-amz-json-1.1' }, body: JSON.stringify(doc) });

export function createKmsService() {
  let calls = [];
  return {
    keys: Object.keys(WORLDS).map((k) => [k, 'fake-secret-key']),
    reset() {
      calls = [];
    },
    control(path, method) {
      if (path === '/calls' && method === 'GET') return { calls };
      return null;
    },
    handle({ protocol, region, operation, params, accessKeyId }) {
      if (protocol !== 'json' || operation !== 'ListAliases' || !(accessKeyId in WORLDS)) return null;
      calls.push({ key: accessKeyId, region, limit: params?.Limit ?? null, marker: params?.Marker ?? null });
      const all = WORLDS[accessKeyId](region);
      const start = params?.Marker ? Number(params.Marker.replace(/^m-/, '')) : 0;
      if (accessKeyId === 'AKIDKMSDENIED' && start > 0) {
        return answer(400, { __type: 'AccessDeniedException', message: `User is not authorized to perform: kms:ListAliases` });
      }
      const aliases = all.slice(start, start + PAGE);
      const more = start + PAGE < all.length;
      if (accessKeyId === 'AKIDKMSMANAGED') return answer(200, { Aliases: all, Truncated: false });
      if (accessKeyId === 'AKIDKMSNOMARKER') return answer(200, { Aliases: aliases, Truncated: more });
      return answer(200, { Aliases: aliases, Truncated: more, ...(more ? { NextMarker: `m-${start + PAGE}` } : {}) });
    },
  };
}
