// IAM SimulatePrincipalPolicy for the fake AWS endpoint (server.mjs), written from the IAM API
// reference: the evaluation results of the requested actions for one principal, paged by
// Marker (IsTruncated, at most `pageSize` results a page whatever MaxItems asks), in the query
// protocol's XML.
//
// What each principal may do (PolicySourceArn, matched on its last path part):
//   role Admin, any IAM user named after an access key     every action allowed
//   user bob                                               a mixed world, see BOB below
//   role NoSimulator                                       the simulator refuses (AccessDenied)
//   any other principal                                    every action implicitDeny
// The fake does not check the context entries; tests read them from the recorded request.
import { mappingsAnswer } from './mappings_world.mjs';

const XMLNS = 'https://iam.amazonaws.com/doc/2010-05-08/';

// bob: action -> how the simulator answers it. Actions not listed are allowed; OMITTED ones
// get no result at all.
const BOB = {
  's3:DeleteBucket': { decision: 'explicitDeny' },
  's3:ListAllMyBuckets': { decision: 'implicitDeny' },
  's3:GetObject': { decision: 'implicitDeny' },
  'kms:Decrypt': { decision: 'implicitDeny' },
  'kafka-cluster:ReadData': { decision: 'implicitDeny' },
  'sqs:ReceiveMessage': { decision: 'implicitDeny', organizations: false },
  'sqs:ListQueues': { decision: 'allowed', organizations: false },
  'ec2:StopInstances': { decision: 'implicitDeny', missing: ['ec2:ResourceTag/env'] },
  'dynamodb:ListTables': { decision: 'implicitDeny', missing: ['aws:SourceVpc'] },
  'ec2:RebootInstances': { decision: 'explicitDeny', organizations: false },
  'logs:StopQuery': { decision: 'somethingNew' },
  'ecs:UpdateService': { decision: 'explicitDeny' },
  'lambda:InvokeFunction': { decision: 'explicitDeny' },
  'states:StopExecution': { decision: 'explicitDeny' },
};
const OMITTED = new Set(['states:RedriveExecution']);

const escapeXml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);

function listParam(params, name) {
  const out = [];
  for (let i = 1; params[`${name}.member.${i}`] !== undefined; i += 1) out.push(params[`${name}.member.${i}`]);
  return out;
}

function iamError(status, code, message) {
  return {
    status,
    headers: { 'content-type': 'text/xml' },
    body: `<ErrorResponse xmlns="${XMLNS}"><Error><Type>Sender</Type><Code>${code}</Code><Message>${escapeXml(message)}</Message></Error><RequestId>fake-iam</RequestId></ErrorResponse>`,
  };
}

function verdict(principal, action) {
  const name = principal.split('/').pop();
  if (name === 'bob') return BOB[action] ?? { decision: 'allowed' };
  if (name === 'Admin' || /^:user\/[A-Z0-9]+$/.test(principal.slice(principal.lastIndexOf(':')))) return { decision: 'allowed' };
  return { decision: 'implicitDeny' };
}

function resultXml(action, v) {
  let xml = `<member><EvalActionName>${escapeXml(action)}</EvalActionName><EvalResourceName>*</EvalResourceName><EvalDecision>${v.decision}</EvalDecision>`;
  xml += '<MatchedStatements/>';
  xml += v.missing ? `<MissingContextValues>${v.missing.map((m) => `<member>${escapeXml(m)}</member>`).join('')}</MissingContextValues>` : '<MissingContextValues/>';
  if (v.organizations !== undefined) xml += `<OrganizationsDecisionDetail><AllowedByOrganizations>${v.organizations}</AllowedByOrganizations></OrganizationsDecisionDetail>`;
  return xml + '</member>';
}

export function createIamService({ pageSize = 60 } = {}) {
  return {
    keys: [],
    handle(ctx) {
      const mapped = mappingsAnswer('iam', ctx);
      if (mapped) return mapped;
      const { operation, params } = ctx;
      if (operation !== 'SimulatePrincipalPolicy') return null;
      const principal = params.PolicySourceArn;
      if (!principal) return iamError(400, 'ValidationError', 'PolicySourceArn is required');
      const actions = listParam(params, 'ActionNames');
      if (actions.length === 0) return iamError(400, 'ValidationError', 'ActionNames is required');
      if (principal.endsWith(':role/NoSimulator')) {
        return iamError(403, 'AccessDenied', `User: ${principal} is not authorized to perform: iam:SimulatePrincipalPolicy`);
      }
      const start = params.Marker ? Number(/^page-(\d+)$/.exec(params.Marker)?.[1] ?? NaN) : 0;
      if (!Number.isInteger(start)) return iamError(400, 'InvalidInput', 'The marker is not valid.');
      const limit = Math.min(pageSize, Number(params.MaxItems || 100));
      const answered = actions.filter((a) => !OMITTED.has(a));
      const page = answered.slice(start, start + limit);
      const more = start + limit < answered.length;
      const inner = `<EvaluationResults>${page.map((a) => resultXml(a, verdict(principal, a))).join('')}</EvaluationResults>`
        + `<IsTruncated>${more}</IsTruncated>${more ? `<Marker>page-${start + limit}</Marker>` : ''}`;
      return {
        status: 200,
        headers: { 'content-type': 'text/xml' },
        body: `<SimulatePrincipalPolicyResponse xmlns="${XMLNS}"><SimulatePrincipalPolicyResult>${inner}</SimulatePrincipalPolicyResult><ResponseMetadata><RequestId>fake-iam</RequestId></ResponseMetadata></SimulatePrincipalPolicyResponse>`,
      };
    },
    reset() {},
  };
}
