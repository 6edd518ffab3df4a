// SQS for the fake AWS endpoint (server.mjs), in the JSON 1.0 protocol of the 2012-11-05 model
// (target prefix AmazonSQS). Errors carry both the JSON `__type` and the legacy query code in
// `x-amzn-query-error`, as SQS sends them.
//
// Worlds per region (account 123456789012):
//   eu-west-1   a handful of queues: orders (dead-letter queue orders-dlq), Beta, alpha,
//               alpha-1, jobs.fifo, broken-policy (a RedrivePolicy that is not JSON), foreign
//               (a QueueArn of another account), failing (every read fails with InternalError);
//               ListQueues also lists a URL of another region and one that is no queue URL.
//               ReceiveMessage on orders gives two messages (binary and list attributes), on
//               any other queue none.
//   us-west-2   2,500 queues q-0000 .. q-2499, in pages of MaxResults.
//   ap-south-1  busy-00 .. busy-19, whose attribute reads are held 250 ms each and report in
//               ApproximateNumberOfMessagesDelayed how many reads were in flight when they
//               arrived, and down-00 .. down-03, whose reads fail.
//   eu-north-1 and any other region: no queues.
// Keys: AKIDFAKESQS / fake-secret-key (allowed); AKIDDENIEDSQS / fake-secret-key (every action
// refused with AccessDenied naming an SSO role).
import { mappingsAnswer } from './mappings_world.mjs';
const ACCOUNT = '123456789012';
const JSON_HEADERS = { 'content-type': 'application/x-amz-json-1.0' };
const DENIED = new Set(['AKIDDENIEDSQS']);

const urlOf = (region, name) => `https://sqs.${region}.amazonaws.com/${ACCOUNT}/${name}`;
const arnOf = (region, name, account = ACCOUNT) => `arn:aws:sqs:${region}:${account}:${name}`;

function ok(doc) {
  return { status: 200, headers: { ...JSON_HEADERS, 'x-amzn-requestid': 'fake-sqs' }, body: JSON.stringify(doc) };
}

function sqsError(status, type, queryCode, message) {
  return {
    status,
    headers: { ...JSON_HEADERS, 'x-amzn-requestid': 'fake-sqs', 'x-amzn-query-error': `${queryCode};Sender` },
    body: JSON.stringify({ __type: `com.amazonaws.sqs#${type}`, message }),
  };
}

const noQueue = () =>
  sqsError(400, 'QueueDoesNotExist', 'AWS.SimpleQueueService.NonExistentQueue', 'The specified queue does not exist.');

function attributes(region, name, extra = {}) {
  return {
    QueueArn: arnOf(region, name),
    ApproximateNumberOfMessages: '0',
    ApproximateNumberOfMessagesNotVisible: '0',
    ApproximateNumberOfMessagesDelayed: '0',
    VisibilityTimeout: '30',
    MessageRetentionPeriod: '345600',
    CreatedTimestamp: '1714564800',
    ...extra,
  };
}

function regionQueues(region) {
  const queues = new Map();
  const add = (name, extra) => queues.set(name, attributes(region, name, extra));
  if (region === 'eu-west-1') {
    add('orders', {
      ApproximateNumberOfMessages: '12',
      ApproximateNumberOfMessagesNotVisible: '3',
      ApproximateNumberOfMessagesDelayed: '1',
      RedrivePolicy: JSON.stringify({ deadLetterTargetArn: arnOf(region, 'orders-dlq'), maxReceiveCount: 5 }),
    });
    add('orders-dlq', { ApproximateNumberOfMessages: '4' });
    add('Beta');
    add('alpha', { ApproximateNumberOfMessages: '+2' });
    add('alpha-1');
    add('jobs.fifo', { FifoQueue: 'true', ContentBasedDeduplication: 'false' });
    add('broken-policy', { RedrivePolicy: 'deadLetterTargetArn=orders-dlq' });
    add('foreign', { QueueArn: arnOf(region, 'foreign', '999999999999') });
    add('failing');
  } else if (region === 'us-west-2') {
    for (let i = 0; i < 2500; i += 1) add(`q-${String(i).padStart(4, '0')}`);
  } else if (region === 'ap-south-1') {
    for (let i = 0; i < 20; i += 1) add(`busy-${String(i).padStart(2, '0')}`);
    for (let i = 0; i < 4; i += 1) add(`down-${String(i).padStart(2, '0')}`);
  }
  return queues;
}

const MESSAGES = [
  {
    MessageId: '5fea7756-0ea4-451a-a703-a558b933e274',
    ReceiptHandle: 'AQEBwJnKyrHigUMZj6rYigCgxlaS3SLy0a',
    MD5OfBody: 'fafb00f5732ab283681e124bf8747ed1',
    Body: '{"orderId":42,"status":"paid"}',
    Attributes: { SentTimestamp: '1714564800000', ApproximateReceiveCount: '1', SenderId: 'AIDAEXAMPLE', MessageGroupId: 'g1' },
    MD5OfMessageAttributes: '00484c68ea5ad5f9ae7d8b9a8c0f1a9e',
    MessageAttributes: {
      trace: { DataType: 'String', StringValue: 'abc-123' },
      Payload: { DataType: 'Binary', BinaryValue: 'AAEC/w==' },
      tags: { DataType: 'String.list', StringListValues: ['a', 'b'], BinaryListValues: ['AA==', '/w=='] },
    },
  },
  {
    MessageId: 'd6790f8d-d575-4f01-bc51-40122EXAMPLE',
    ReceiptHandle: 'AQEBzWwaftRI0KuVm4tP+/7q1rGgNqicHq',
    MD5OfBody: '9e107d9d372bb6826bd81d3542a419d6',
    Body: 'plain text',
  },
];

export function createSqsService({ busyDelayMs = 250 } = {}) {
  const regions = new Map();
  let inFlight = 0;
  const world = (region) => {
    if (!regions.has(region)) regions.set(region, regionQueues(region));
    return regions.get(region);
  };
  // The queue a QueueUrl names in this region's world, or null.
  const queueOf = (region, url) => {
    const prefix = urlOf(region, '');
    if (typeof url !== 'string' || !url.startsWith(prefix)) return null;
    const name = url.slice(prefix.length);
    return world(region).has(name) ? name : null;
  };

  async function getAttributes(region, params) {
    const name = queueOf(region, params.QueueUrl);
    if (!name) return noQueue();
    if (name === 'failing' || name.startsWith('down-')) {
      return sqsError(500, 'InternalError', 'InternalError', 'We encountered an internal error.');
    }
    const all = world(region).get(name);
    const wanted = params.AttributeNames || [];
    let picked = all;
    if (!wanted.includes('All')) picked = Object.fromEntries(wanted.filter((n) => n in all).map((n) => [n, all[n]]));
    if (name.startsWith('busy-')) {
      inFlight += 1;
      const seen = inFlight;
      await new Promise((r) => setTimeout(r, busyDelayMs));
      inFlight -= 1;
      picked = { ...picked, ApproximateNumberOfMessagesDelayed: String(seen) };
    }
    return ok({ Attributes: picked });
  }

  function listQueues(region, params) {
    let urls = [...world(region).keys()].map((n) => urlOf(region, n));
    if (region === 'eu-west-1') {
      urls.splice(2, 0, urlOf('us-east-1', 'elsewhere'));
      urls.push('https://example.com/not-a-queue');
    }
    const max = Math.min(Number(params.MaxResults) || 1000, 1000);
    const start = params.NextToken ? Number(String(params.NextToken).replace('page-', '')) : 0;
    if (!Number.isInteger(start) || start < 0 || start > urls.length) {
      return sqsError(400, 'InvalidAddress', 'InvalidParameterValue', 'Invalid NextToken.');
    }
    const page = { QueueUrls: urls.slice(start, start + max) };
    if (start + max < urls.length) page.NextToken = `page-${start + max}`;
    return ok(page);
  }

  function receive(region, params) {
    const name = queueOf(region, params.QueueUrl);
    if (!name) return noQueue();
    if (name !== 'orders') return ok({});
    const max = Number(params.MaxNumberOfMessages) || 1;
    return ok({ Messages: MESSAGES.slice(0, max) });
  }

  return {
    keys: [
      ['AKIDFAKESQS', 'fake-secret-key'],
      ['AKIDDENIEDSQS', 'fake-secret-key'],
    ],
    reset() {
      regions.clear();
      inFlight = 0;
    },
    handle(ctx) {
      const mapped = mappingsAnswer('sqs', ctx);
      if (mapped) return mapped;
      const { protocol, region, operation, params, accessKeyId } = ctx;
      if (protocol !== 'json') return null;
      if (DENIED.has(accessKeyId)) {
        return sqsError(403, 'AccessDeniedException', 'AccessDenied',
          `User: arn:aws:sts::${ACCOUNT}:assumed-role/AWSReservedSSO_ReadOnly_0a1b2c3d/jo is not authorized to perform: sqs:${operation} because no identity-based policy allows the token`);
      }
      switch (operation) {
        case 'ListQueues': return listQueues(region, params);
        case 'GetQueueAttributes': return getAttributes(region, params);
        case 'ReceiveMessage': return receive(region, params);
        default: return null;
      }
    },
  };
}
