// STS GetCallerIdentity for the fake AWS endpoint (server.mjs): callers of every kind the
// permission check meets, one access key each. Keys it does not list fall through to the
// server's built-in STS (an IAM user named after the access key).
//
// Keys (secret fake-secret-key for all), account 111122223333:
//   AKIDSTSUSER       arn:aws:iam::111122223333:user/team/bob        an IAM user with a path
//   AKIDSTSROLE       arn:aws:sts::111122223333:assumed-role/Admin/alice
//   AKIDSTSNOSIM      arn:aws:sts::111122223333:assumed-role/NoSimulator/carol
//   AKIDSTSCN         arn:aws-cn:sts::111122223333:assumed-role/Ops   no session part
//   AKIDSTSROOT       arn:aws:iam::111122223333:root
//   AKIDSTSIAMROLE    arn:aws:iam::111122223333:role/x                not a caller kind
//   AKIDSTSFEDERATED  arn:aws:sts::111122223333:federated-user/bob
//   AKIDSTSNONAME     arn:aws:sts::111122223333:assumed-role//x
//   AKIDSTSNOTARN     arn:aws:sts::1
//   AKIDSTSNOACCOUNT  an answer without Account and Arn
import { mappingsAnswer } from './mappings_world.mjs';
export const CALLERS = {
  AKIDSTSUSER: 'arn:aws:iam::111122223333:user/team/bob',
  AKIDSTSROLE: 'arn:aws:sts::111122223333:assumed-role/Admin/alice',
  AKIDSTSNOSIM: 'arn:aws:sts::111122223333:assumed-role/NoSimulator/carol',
  AKIDSTSCN: 'arn:aws-cn:sts::111122223333:assumed-role/Ops',
  AKIDSTSROOT: 'arn:aws:iam::111122223333:root',
  AKIDSTSIAMROLE: 'arn:aws:iam::111122223333:role/x',
  AKIDSTSFEDERATED: 'arn:aws:sts::111122223333:federated-user/bob',
  AKIDSTSNONAME: 'arn:aws:sts::111122223333:assumed-role//x',
  AKIDSTSNOTARN: 'arn:aws:sts::1',
  AKIDSTSNOACCOUNT: null,
};

const escapeXml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);

export function createStsService() {
  return {
    keys: Object.keys(CALLERS).map((k) => [k, 'fake-secret-key']),
    handle(ctx) {
      const mapped = mappingsAnswer('sts', ctx);
      if (mapped) return mapped;
      const { operation, accessKeyId } = ctx;
      if (operation !== 'GetCallerIdentity' || !(accessKeyId in CALLERS)) return null;
      const arn = CALLERS[accessKeyId];
      const fields = arn === null ? '<UserId>AIDAFAKE</UserId>'
        : `<Arn>${escapeXml(arn)}</Arn><UserId>AIDAFAKE</UserId><Account>111122223333</Account>`;
      return {
        status: 200,
        headers: { 'content-type': 'text/xml' },
        body: `<GetCallerIdentityResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><GetCallerIdentityResult>${fields}</GetCallerIdentityResult><ResponseMetadata><RequestId>fake-sts</RequestId></ResponseMetadata></GetCallerIdentityResponse>`,
      };
    },
    reset() {},
  };
}
