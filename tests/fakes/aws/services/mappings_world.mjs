// The world of the S3 event mappings for the fake AWS endpoint (server.mjs): a bucket whose
// events fan out through SNS, SQS, Lambda and EventBridge, written from the service API
// references. Only requests signed with the keys below reach it; every other key goes on to
// the service modules as before. The thin modules sns.mjs, events.mjs and s3.mjs answer from
// here; sts.mjs, sqs.mjs, lambda.mjs and iam.mjs ask it first.
//
// Keys (secret fake-secret-key), and the account GetCallerIdentity names:
//   AKIDMAPDEV     111111111111
//   AKIDMAPDEV2    111111111111   (a second profile of the same account)
//   AKIDMAPOPS     222222222222
//   AKIDMAPHANG    GetCallerIdentity answers only after 10 s
//
// Account 111111111111, region eu-west-1:
//   bucket media-bucket (location EU): notifications
//     topic  uploads (prefix images/, s3:ObjectCreated:*)
//     topic  arn:aws:sns:eu-west-1:333333333333:foreign (no local profile signs in there)
//     queue  ingest (suffix .csv, s3:ObjectCreated:Put)
//     lambda thumbnail (s3:ObjectRemoved:*)
//     EventBridge on
//   bucket plain-bucket (no location constraint): no notifications
//   ListBuckets lists both; ListObjectsV2 gives one level of data.csv, images/cat.jpg,
//     notes.txt and raw/in.csv (media-bucket), a.txt (plain-bucket)
//   topic uploads: 250 subscriptions in pages of 100
//     0  sqs ingest, raw delivery, filter on the key prefix images/thumbs/
//     1  email, pending confirmation
//     2  https with user information, a path and a query
//     3  lambda resize, filter policy on message attributes
//     4  sqs ingest, filter on the key prefix docs/ (excludes the notification's images/)
//     5- https://h<n>.example.com/hook, no filter
//   queue ingest: event source mappings loader (Enabled, batch 10), auditor (Disabled, no
//     batch size) and one without FunctionArn; RedrivePolicy to dlq after "5" receives
//   function thumbnail: role role/service/thumb-role, dead-letter queue dlq, destinations,
//     environment (a queue ARN, a queue URL, a password, an s3 URI), event source ingest
//   function image-fn: a container image, no invoke configuration
//   role thumb-role: managed SendResults, Refused (GetPolicy denied), Publish; inline inline-put
//   EventBridge default bus: on-upload (bucket media-bucket, key prefix raw/; targets
//     thumbnail and a state machine), any-bucket (DISABLED, every bucket, no targets),
//     nightly (schedule, no pattern), ec2-only, other-bucket (media-archive), broken-targets
//     (prefix media; ListTargetsByRule refused)
export const KEYS = {
  AKIDMAPDEV: '111111111111',
  AKIDMAPDEV2: '111111111111',
  AKIDMAPOPS: '222222222222',
  AKIDMAPHANG: null,
};

const ACCOUNT = '111111111111';
const REGION = 'eu-west-1';
const arn = (service, resource, account = ACCOUNT) => `arn:aws:${service}:${REGION}:${account}:${resource}`;
const INGEST = arn('sqs', 'ingest');
const DLQ = arn('sqs', 'dlq');
const RESULTS = arn('sqs', 'results');
const UPLOADS = arn('sns', 'uploads');
const THUMBNAIL = arn('lambda', 'function:thumbnail');
const ROLE = `arn:aws:iam::${ACCOUNT}:role/service/thumb-role`;

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);

function queryOk(operation, inner, xmlns = 'https://fake.amazonaws.com/doc/') {
  return {
    status: 200,
    headers: { 'content-type': 'text/xml' },
    body: `<${operation}Response xmlns="${xmlns}"><${operation}Result>${inner}</${operation}Result><ResponseMetadata><RequestId>fake-map</RequestId></ResponseMetadata></${operation}Response>`,
  };
}
function queryError(status, code, message) {
  return { status, headers: { 'content-type': 'text/xml' }, body: `<ErrorResponse><Error><Type>Sender</Type><Code>${esc(code)}</Code><Message>${esc(message)}</Message></Error><RequestId>fake-map</RequestId></ErrorResponse>` };
}
function jsonOk(doc, version) {
  return { status: 200, headers: { 'content-type': `application/x-amz-json-${version}` }, body: JSON.stringify(doc) };
}
function jsonError(status, code, message, version, headers = {}) {
  return { status, headers: { 'content-type': `application/x-amz-json-${version}`, ...headers }, body: JSON.stringify({ __type: `com.amazonaws.fake#${code}`, message }) };
}
// SQS names a missing queue by its query-protocol code as well.
const noQueue = () => jsonError(400, 'QueueDoesNotExist', 'The specified queue does not exist.', '1.0', { 'x-amzn-query-error': 'AWS.SimpleQueueService.NonExistentQueue;Sender' });
function restOk(doc) {
  return { status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(doc) };
}
function restError(status, code, message) {
  return { status, headers: { 'content-type': 'application/json', 'x-amzn-errortype': code }, body: JSON.stringify({ Type: 'User', message }) };
}
function xmlOk(body) {
  return { status: 200, headers: { 'content-type': 'application/xml' }, body: `<?xml version="1.0" encoding="UTF-8"?>\n${body}` };
}
function xmlError(status, code, message) {
  return { status, headers: { 'content-type': 'application/xml' }, body: `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${esc(message)}</Message></Error>` };
}

// ---- S3 -----------------------------------------------------------------------------------
const filterXml = (rules) => rules.length
  ? `<Filter><S3Key>${rules.map(([n, v]) => `<FilterRule><Name>${n}</Name><Value>${esc(v)}</Value></FilterRule>`).join('')}</S3Key></Filter>`
  : '';
const BUCKETS = {
  'media-bucket': {
    location: 'EU',
    notification: [
      `<TopicConfiguration><Id>t1</Id><Topic>${UPLOADS}</Topic><Event>s3:ObjectCreated:*</Event>${filterXml([['Prefix', 'images/']])}</TopicConfiguration>`,
      `<TopicConfiguration><Id>t2</Id><Topic>${arn('sns', 'foreign', '333333333333')}</Topic><Event>s3:ObjectCreated:*</Event></TopicConfiguration>`,
      `<QueueConfiguration><Id>q1</Id><Queue>${INGEST}</Queue><Event>s3:ObjectCreated:Put</Event>${filterXml([['suffix', '.csv']])}</QueueConfiguration>`,
      `<CloudFunctionConfiguration><Id>f1</Id><CloudFunction>${THUMBNAIL}</CloudFunction><Event>s3:ObjectRemoved:*</Event></CloudFunctionConfiguration>`,
      '<EventBridgeConfiguration></EventBridgeConfiguration>',
    ].join(''),
  },
  'plain-bucket': { location: '', notification: '' },
};

const OBJECTS = { 'media-bucket': ['data.csv', 'images/cat.jpg', 'notes.txt', 'raw/in.csv'], 'plain-bucket': ['a.txt'] };

// ListBuckets and one level of ListObjectsV2, for the page flows.
function listings(ctx, name) {
  if (!name) {
    const buckets = Object.keys(BUCKETS).map((b) => `<Bucket><Name>${b}</Name><CreationDate>2026-01-01T00:00:00.000Z</CreationDate></Bucket>`).join('');
    return xmlOk(`<ListAllMyBucketsResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Owner><ID>me</ID></Owner><Buckets>${buckets}</Buckets></ListAllMyBucketsResult>`);
  }
  const prefix = ctx.params.prefix ?? '';
  const keys = OBJECTS[name].filter((k) => k.startsWith(prefix));
  const files = keys.filter((k) => !k.slice(prefix.length).includes('/'));
  const folders = [...new Set(keys.filter((k) => k.slice(prefix.length).includes('/')).map((k) => prefix + k.slice(prefix.length).split('/')[0] + '/'))];
  const contents = files.map((k) => `<Contents><Key>${k}</Key><LastModified>2026-01-01T00:00:00.000Z</LastModified><Size>4</Size><StorageClass>STANDARD</StorageClass></Contents>`).join('');
  const common = folders.map((f) => `<CommonPrefixes><Prefix>${f}</Prefix></CommonPrefixes>`).join('');
  return xmlOk(`<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>${name}</Name><Prefix>${prefix}</Prefix><KeyCount>${files.length + folders.length}</KeyCount><IsTruncated>false</IsTruncated>${contents}${common}</ListBucketResult>`);
}

function s3(ctx) {
  const name = (ctx.path || '').split('/')[1];
  if (ctx.method === 'GET' && (ctx.path === '/' || (BUCKETS[name] && ctx.params['list-type'] === '2'))) return listings(ctx, name);
  const bucket = BUCKETS[name];
  if (ctx.method !== 'GET' || !bucket) return null;
  if ('location' in ctx.params) {
    return xmlOk(bucket.location ? `<LocationConstraint xmlns="http://s3.amazonaws.com/doc/2006-03-01/">${bucket.location}</LocationConstraint>` : '<LocationConstraint xmlns="http://s3.amazonaws.com/doc/2006-03-01/"/>');
  }
  if ('notification' in ctx.params) {
    return xmlOk(`<NotificationConfiguration xmlns="http://s3.amazonaws.com/doc/2006-03-01/">${bucket.notification}</NotificationConfiguration>`);
  }
  return null;
}

// ---- SNS ----------------------------------------------------------------------------------
function subscriptions() {
  const list = [];
  const sub = (protocol, endpoint, attributes = {}, pending = false) => {
    const n = list.length;
    list.push({ arn: pending ? 'PendingConfirmation' : `${UPLOADS}:sub-${n}`, protocol, endpoint, attributes });
  };
  const keyPolicy = (prefix) => JSON.stringify({ Records: { s3: { object: { key: [{ prefix }] } } } });
  sub('sqs', INGEST, { RawMessageDelivery: 'true', FilterPolicy: keyPolicy('images/thumbs/'), FilterPolicyScope: 'MessageBody' });
  sub('email', 'someone@example.com', {}, true);
  sub('https', 'https://user:secret@hooks.example.com/path/in?token=abc');
  sub('lambda', arn('lambda', 'function:resize'), { FilterPolicy: '{"kind":["x"]}', FilterPolicyScope: 'MessageAttributes' });
  sub('sqs', INGEST, { FilterPolicy: keyPolicy('docs/'), FilterPolicyScope: 'MessageBody' });
  while (list.length < 250) sub('https', `https://h${list.length}.example.com/hook`);
  return list;
}
const SUBSCRIPTIONS = subscriptions();

function sns({ operation, params }) {
  switch (operation) {
    case 'ListSubscriptionsByTopic': {
      if (params.TopicArn !== UPLOADS) return queryError(404, 'NotFound', 'Topic does not exist');
      const start = params.NextToken ? Number(params.NextToken.replace('page-', '')) : 0;
      const page = SUBSCRIPTIONS.slice(start, start + 100);
      const members = page.map((s) => `<member><TopicArn>${UPLOADS}</TopicArn><Protocol>${s.protocol}</Protocol><SubscriptionArn>${esc(s.arn)}</SubscriptionArn><Owner>${ACCOUNT}</Owner><Endpoint>${esc(s.endpoint)}</Endpoint></member>`).join('');
      const next = start + 100 < SUBSCRIPTIONS.length ? `<NextToken>page-${start + 100}</NextToken>` : '';
      return queryOk(operation, `<Subscriptions>${members}</Subscriptions>${next}`);
    }
    case 'GetSubscriptionAttributes': {
      const s = SUBSCRIPTIONS.find((x) => x.arn === params.SubscriptionArn);
      if (!s) return queryError(404, 'NotFound', 'Subscription does not exist');
      const attrs = { SubscriptionArn: s.arn, Protocol: s.protocol, Endpoint: s.endpoint, ...s.attributes };
      return queryOk(operation, `<Attributes>${Object.entries(attrs).map(([k, v]) => `<entry><key>${k}</key><value>${esc(v)}</value></entry>`).join('')}</Attributes>`);
    }
    case 'GetTopicAttributes': {
      if (params.TopicArn !== UPLOADS) return queryError(404, 'NotFound', 'Topic does not exist');
      const attrs = { TopicArn: UPLOADS, DisplayName: 'Uploads', SubscriptionsConfirmed: '249', SubscriptionsPending: '1' };
      return queryOk(operation, `<Attributes>${Object.entries(attrs).map(([k, v]) => `<entry><key>${k}</key><value>${esc(v)}</value></entry>`).join('')}</Attributes>`);
    }
    default:
      return null;
  }
}

// ---- EventBridge --------------------------------------------------------------------------
const RULES = [
  { Name: 'on-upload', State: 'ENABLED', Description: 'Raw uploads', EventPattern: JSON.stringify({ source: ['aws.s3'], 'detail-type': ['Object Created'], detail: { bucket: { name: ['media-bucket'] }, object: { key: [{ prefix: 'raw/' }] } } }), targets: [THUMBNAIL, arn('states', 'stateMachine:Ingest')] },
  { Name: 'any-bucket', State: 'DISABLED', EventPattern: JSON.stringify({ source: 'aws.s3' }), targets: [] },
  { Name: 'nightly', State: 'ENABLED', ScheduleExpression: 'rate(1 day)', targets: [THUMBNAIL] },
  { Name: 'ec2-only', State: 'ENABLED', EventPattern: JSON.stringify({ source: ['aws.ec2'] }), targets: [] },
  { Name: 'other-bucket', State: 'ENABLED', EventPattern: JSON.stringify({ source: ['aws.s3'], detail: { bucket: { name: ['media-archive'] } } }), targets: [] },
  { Name: 'broken-targets', State: 'ENABLED', EventPattern: JSON.stringify({ source: ['aws.s3'], detail: { bucket: { name: [{ prefix: 'media' }] } } }), targets: null },
].map((r) => ({ ...r, Arn: arn('events', `rule/${r.Name}`), EventBusName: 'default' }));

function events({ operation, params }) {
  const strip = ({ targets, ...rule }) => rule;
  switch (operation) {
    case 'ListRules': {
      const start = params.NextToken ? Number(params.NextToken) : 0;
      const page = { Rules: RULES.slice(start, start + 4).map(strip) };
      if (start + 4 < RULES.length) page.NextToken = String(start + 4);
      return jsonOk(page, '1.1');
    }
    case 'ListTargetsByRule': {
      const rule = RULES.find((r) => r.Name === params.Rule && (params.EventBusName ?? 'default') === 'default');
      if (!rule) return jsonError(400, 'ResourceNotFoundException', 'Rule does not exist', '1.1');
      if (rule.targets === null) return jsonError(400, 'AccessDeniedException', 'User is not authorized to perform: events:ListTargetsByRule', '1.1');
      return jsonOk({ Targets: rule.targets.map((a, i) => ({ Id: `t${i + 1}`, Arn: a })) }, '1.1');
    }
    case 'DescribeRule': {
      const rule = RULES.find((r) => r.Name === params.Name && (params.EventBusName ?? 'default') === 'default');
      if (!rule) return jsonError(400, 'ResourceNotFoundException', 'Rule does not exist', '1.1');
      return jsonOk(strip(rule), '1.1');
    }
    default:
      return null;
  }
}

// ---- SQS ----------------------------------------------------------------------------------
function sqs({ operation, params }) {
  const url = `https://sqs.${REGION}.amazonaws.com/${ACCOUNT}/ingest`;
  switch (operation) {
    case 'GetQueueUrl':
      if (params.QueueName !== 'ingest' || params.QueueOwnerAWSAccountId !== ACCOUNT) {
        return noQueue();
      }
      return jsonOk({ QueueUrl: url }, '1.0');
    case 'GetQueueAttributes':
      if (params.QueueUrl !== url) return noQueue();
      return jsonOk({
        Attributes: {
          QueueArn: INGEST, ApproximateNumberOfMessages: '7', ApproximateNumberOfMessagesNotVisible: '2',
          VisibilityTimeout: '60', MessageRetentionPeriod: '345600',
          RedrivePolicy: JSON.stringify({ deadLetterTargetArn: DLQ, maxReceiveCount: '5' }),
        },
      }, '1.0');
    default:
      return null;
  }
}

// ---- Lambda -------------------------------------------------------------------------------
const FUNCTIONS = {
  thumbnail: {
    FunctionName: 'thumbnail', FunctionArn: THUMBNAIL, Runtime: 'nodejs20.x', Handler: 'index.handler',
    Description: 'Makes thumbnails', MemorySize: 512, Timeout: 30, LastModified: '2026-03-01T10:00:00.000+0000',
    State: 'Active', Role: ROLE, DeadLetterConfig: { TargetArn: DLQ },
    Environment: { Variables: { OUT_QUEUE: ` ${RESULTS} `, QUEUE_URL: `https://sqs.${REGION}.amazonaws.com/${ACCOUNT}/results`, DB_PASSWORD: 'hunter2', BUCKET: 's3://media-bucket/out' } },
  },
  'image-fn': { FunctionName: 'image-fn', FunctionArn: arn('lambda', 'function:image-fn'), PackageType: 'Image', MemorySize: 1024, Timeout: 3 },
};
const ESMS = [
  { UUID: 'e1', EventSourceArn: INGEST, FunctionArn: arn('lambda', 'function:loader'), State: 'Enabled', BatchSize: 10 },
  { UUID: 'e2', EventSourceArn: INGEST, FunctionArn: arn('lambda', 'function:auditor'), State: 'Disabled' },
  { UUID: 'e3', EventSourceArn: INGEST, State: 'Creating' },
  { UUID: 'e4', EventSourceArn: arn('kinesis', 'stream/clicks'), FunctionArn: THUMBNAIL, State: 'Enabled', BatchSize: 100 },
];

function functionOf(text) {
  const name = decodeURIComponent(text).split(':function:').pop().split(':')[0];
  return FUNCTIONS[name];
}

function lambda({ method, path, params }) {
  if (method !== 'GET') return null;
  if (/^\/2015-03-31\/event-source-mappings\/?$/.test(path)) {
    let list = ESMS;
    if (params.EventSourceArn) list = list.filter((m) => m.EventSourceArn === params.EventSourceArn);
    if (params.FunctionName) {
      const fn = functionOf(params.FunctionName);
      list = list.filter((m) => fn && m.FunctionArn === fn.FunctionArn);
    }
    const start = params.Marker ? Number(params.Marker) : 0;
    const page = { EventSourceMappings: list.slice(start, start + 2) };
    if (start + 2 < list.length) page.NextMarker = String(start + 2);
    return restOk(page);
  }
  let m = /^\/2015-03-31\/functions\/([^/]+)\/configuration$/.exec(path);
  if (m) {
    const fn = functionOf(m[1]);
    return fn ? restOk(fn) : restError(404, 'ResourceNotFoundException', 'Function not found');
  }
  m = /^\/2019-09-25\/functions\/([^/]+)\/event-invoke-config$/.exec(path);
  if (m) {
    const fn = functionOf(m[1]);
    if (fn?.FunctionName !== 'thumbnail') return restError(404, 'ResourceNotFoundException', 'No invoke configuration');
    return restOk({ FunctionArn: THUMBNAIL, DestinationConfig: { OnSuccess: { Destination: arn('sns', 'done') }, OnFailure: { Destination: DLQ } } });
  }
  return null;
}

// ---- IAM ----------------------------------------------------------------------------------
const policy = (statements) => JSON.stringify({ Version: '2012-10-17', Statement: statements });
const MANAGED = {
  SendResults: policy([{ Effect: 'Allow', Action: 'sqs:SendMessage', Resource: RESULTS }]),
  Refused: null,
  Publish: policy({ Effect: 'Allow', Action: ['SNS:publish', 's3:Get*'] }),
};
const INLINE = {
  'inline-put': policy([
    { Effect: 'Allow', Action: ['s3:PutObject'], Resource: ['arn:aws:s3:::media-bucket/out/*'] },
    { Effect: 'Allow', Action: 'sqs:SendMessageBatch', Resource: RESULTS },
    { Effect: 'Deny', Action: 'sqs:*', Resource: RESULTS },
  ]),
};
const policyArn = (name) => `arn:aws:iam::${ACCOUNT}:policy/team/${name}`;
const IAM_XMLNS = 'https://iam.amazonaws.com/doc/2010-05-08/';

function iam({ operation, params }) {
  const role = params.RoleName;
  switch (operation) {
    case 'ListAttachedRolePolicies': {
      if (role !== 'thumb-role') return queryError(404, 'NoSuchEntity', 'Role not found');
      const names = Object.keys(MANAGED);
      const start = params.Marker ? Number(params.Marker) : 0;
      const page = names.slice(start, start + 2);
      const more = start + 2 < names.length;
      return queryOk(operation, `<AttachedPolicies>${page.map((n) => `<member><PolicyName>${n}</PolicyName><PolicyArn>${policyArn(n)}</PolicyArn></member>`).join('')}</AttachedPolicies><IsTruncated>${more}</IsTruncated>${more ? `<Marker>${start + 2}</Marker>` : ''}`, IAM_XMLNS);
    }
    case 'GetPolicy': {
      const name = String(params.PolicyArn).split('/').pop();
      if (MANAGED[name] === null) return queryError(403, 'AccessDenied', `User is not authorized to perform: iam:GetPolicy on ${params.PolicyArn}`);
      if (!(name in MANAGED)) return queryError(404, 'NoSuchEntity', 'Policy not found');
      return queryOk(operation, `<Policy><PolicyName>${name}</PolicyName><Arn>${policyArn(name)}</Arn><DefaultVersionId>v3</DefaultVersionId></Policy>`, IAM_XMLNS);
    }
    case 'GetPolicyVersion': {
      const name = String(params.PolicyArn).split('/').pop();
      if (!MANAGED[name] || params.VersionId !== 'v3') return queryError(404, 'NoSuchEntity', 'Version not found');
      return queryOk(operation, `<PolicyVersion><Document>${esc(encodeURIComponent(MANAGED[name]))}</Document><VersionId>v3</VersionId><IsDefaultVersion>true</IsDefaultVersion></PolicyVersion>`, IAM_XMLNS);
    }
    case 'ListRolePolicies':
      if (role !== 'thumb-role') return queryError(404, 'NoSuchEntity', 'Role not found');
      return queryOk(operation, `<PolicyNames>${Object.keys(INLINE).map((n) => `<member>${n}</member>`).join('')}</PolicyNames><IsTruncated>false</IsTruncated>`, IAM_XMLNS);
    case 'GetRolePolicy':
      if (role !== 'thumb-role' || !INLINE[params.PolicyName]) return queryError(404, 'NoSuchEntity', 'Policy not found');
      return queryOk(operation, `<RoleName>${role}</RoleName><PolicyName>${params.PolicyName}</PolicyName><PolicyDocument>${esc(encodeURIComponent(INLINE[params.PolicyName]))}</PolicyDocument>`, IAM_XMLNS);
    default:
      return null;
  }
}

// ---- STS ----------------------------------------------------------------------------------
function sts({ operation, accessKeyId }) {
  if (operation !== 'GetCallerIdentity') return null;
  if (accessKeyId === 'AKIDMAPHANG') {
    return new Promise((resolve) => setTimeout(() => resolve(queryError(400, 'Throttling', 'late')), 10000));
  }
  const account = KEYS[accessKeyId];
  return queryOk('GetCallerIdentity', `<Arn>arn:aws:iam::${account}:user/mapper</Arn><UserId>AIDAMAP</UserId><Account>${account}</Account>`, 'https://sts.amazonaws.com/doc/2011-06-15/');
}

const HANDLERS = { s3, sns, events, sqs, lambda, iam, sts };

// The world's answer for a request signed with one of its keys; null for every other request
// and for operations the world does not model.
export function mappingsAnswer(service, ctx) {
  if (!(ctx.accessKeyId in KEYS)) return null;
  return HANDLERS[service]?.(ctx) ?? null;
}

// A thin module for a service that only the world models.
export function createMappingsModule(service, keys = false) {
  return {
    keys: keys ? Object.keys(KEYS).map((k) => [k, 'fake-secret-key']) : [],
    handle: (ctx) => mappingsAnswer(service, ctx),
    reset() {},
  };
}
