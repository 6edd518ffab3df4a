// Elastic Load Balancing (version 2) for the fake AWS endpoint (server.mjs), written from the
// ELBv2 API reference: DescribeLoadBalancers paged by Marker (PageSize, at most 400) and
// DescribeLoadBalancerAttributes, in the query protocol's XML.
//
// Regions:
//   eu-west-1    beta (application, logging on, prefix "/logs/alb/"), Alpha and alpha (network,
//                gateway), one without an ARN, and locked (attributes refused: AccessDenied)
//   us-east-1    1,001 load balancers (lb-0000 .. lb-1000), full pages of 400
//   other        none
// Control: POST /__control/elasticloadbalancing/attributes {arn, attributes: {key: value}} sets the
// attributes answered for that ARN until the next reset, also for an ARN the world does not hold (an
// access-log test points a load balancer at its own bucket). The S3RVER key pair is known too, so one profile reaches this fake and s3rver.
const XMLNS = 'http://elasticloadbalancing.amazonaws.com/doc/2015-12-01/';
const ACCOUNT = '123456789012';

const escapeXml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
const arnOf = (region, type, name, id) => `arn:aws:elasticloadbalancing:${region}:${ACCOUNT}:loadbalancer/${type === 'network' ? 'net' : type === 'gateway' ? 'gwy' : 'app'}/${name}/${id}`;

function world(region) {
  const lb = (name, type, id, extra = {}) => ({ name, type, arn: arnOf(region, type, name, id), scheme: 'internet-facing', state: 'active', vpc: 'vpc-0a1b2c3d', created: '2024-03-01T10:00:00.000Z', ...extra });
  if (region === 'eu-west-1') {
    return [
      lb('beta', 'application', 'b1', { attributes: { 'access_logs.s3.enabled': ' true ', 'access_logs.s3.bucket': ' logs-bucket ', 'access_logs.s3.prefix': '/logs/alb/' } }),
      lb('alpha', 'gateway', 'a2', { scheme: undefined, state: 'provisioning', attributes: { 'access_logs.s3.enabled': 'True' } }),
      lb('Alpha', 'network', 'a1', { scheme: 'internal', attributes: { 'access_logs.s3.enabled': 'true', 'access_logs.s3.bucket': 'nlb-logs', 'access_logs.s3.prefix': '/' } }),
      lb('nameless', 'application', '', { arn: '' }),
      lb('locked', 'application', 'l1', { locked: true }),
    ];
  }
  if (region === 'us-east-1') return Array.from({ length: 1001 }, (_, i) => lb(`lb-${String(i).padStart(4, '0')}`, 'application', `x${i}`, { attributes: {} }));
  return [];
}

const reply = (operation, inner) => ({
  status: 200,
  headers: { 'content-type': 'text/xml' },
  body: `<${operation}Response xmlns="${XMLNS}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>fake-elb</RequestId></ResponseMetadata></${operation}Response>`,
});
const fault = (status, code, message) => ({
  status,
  headers: { 'content-type': 'text/xml' },
  body: `<ErrorResponse xmlns="${XMLNS}"><Error><Type>Sender</Type><Code>${code}</Code><Message>${escapeXml(message)}</Message></Error><RequestId>fake-elb</RequestId></ErrorResponse>`,
});

function lbXml(lb) {
  const opt = (tag, v) => (v === undefined ? '' : `<${tag}>${escapeXml(v)}</${tag}>`);
  return `<member>${lb.arn ? opt('LoadBalancerArn', lb.arn) : ''}${opt('LoadBalancerName', lb.name)}${opt('Type', lb.type)}${opt('Scheme', lb.scheme)}`
    + `<State>${opt('Code', lb.state)}</State>${opt('DNSName', `${lb.name}-1.elb.amazonaws.com`)}${opt('VpcId', lb.vpc)}${opt('CreatedTime', lb.created)}</member>`;
}

export function createElasticLoadBalancingService() {
  const overrides = new Map(); // arn -> attributes
  return {
    keys: [['AKIDFAKEELB', 'fake-secret-key'], ['S3RVER', 'S3RVER']],
    reset() { overrides.clear(); },
    control(path, method, doc) {
      if (method !== 'POST' || path !== '/attributes' || !doc.arn) return null;
      overrides.set(doc.arn, doc.attributes ?? {});
      return { ok: true };
    },
    handle({ region, operation, params }) {
      const all = world(region).map((lb) => (overrides.has(lb.arn) ? { ...lb, attributes: overrides.get(lb.arn) } : lb));
      if (operation === 'DescribeLoadBalancers') {
        const size = Math.min(400, Number(params.PageSize || 400));
        const start = params.Marker ? Number(params.Marker.replace('m-', '')) : 0;
        const page = all.slice(start, start + size);
        const more = start + size < all.length;
        return reply(operation, `<LoadBalancers>${page.map(lbXml).join('')}</LoadBalancers>${more ? `<NextMarker>m-${start + size}</NextMarker>` : ''}`);
      }
      if (operation === 'DescribeLoadBalancerAttributes') {
        if (overrides.has(params.LoadBalancerArn)) {
          const attrs = Object.entries(overrides.get(params.LoadBalancerArn)).map(([k, v]) => `<member><Key>${k}</Key><Value>${escapeXml(v)}</Value></member>`).join('');
          return reply(operation, `<Attributes>${attrs}</Attributes>`);
        }
        const found = all.find((lb) => lb.arn && lb.arn === params.LoadBalancerArn);
        if (!found) return fault(400, 'LoadBalancerNotFound', `Load balancers '[${params.LoadBalancerArn}]' not found`);
        if (found.locked) return fault(403, 'AccessDenied', `User: arn:aws:sts::${ACCOUNT}:assumed-role/AWSReservedSSO_ReadOnly_1/ann is not authorized to perform: elasticloadbalancing:DescribeLoadBalancerAttributes`);
        const attrs = Object.entries(found.attributes ?? {}).map(([k, v]) => `<member><Key>${k}</Key><Value>${escapeXml(v)}</Value></member>`).join('');
        return reply(operation, `<Attributes>${attrs}</Attributes>`);
      }
      return null;
    },
  };
}
