// Step Functions for the fake AWS endpoint (server.mjs), in the JSON 1.0 protocol of the
// 2016-11-23 model (target prefix AWSStepFunctions, signing name states). Dates are epoch seconds.
//
// Worlds per region (account 123456789012):
//   eu-west-1   state machines Orders (STANDARD, logging and tracing), beta (EXPRESS), alpha;
//               executions of Orders: run-ok (SUCCEEDED), run-failed (FAILED, redrivable),
//               run-running (RUNNING), secret-run (its DescribeStateMachineForExecution is refused);
//               histories: run-ok 5 events, big 2,500 events, endless a token on every page,
//               garbled a page that is not JSON.
//   us-west-2   1,000 state machines in one page that still carries a token.
//   ap-south-1  400 state machines with a token, then 1,000 with a token.
// ListExecutions refuses a page token it did not hand out with InvalidToken, as AWS refuses one
// older than 24 hours. Start, stop and redrive answer as AWS does and keep nothing.
const ACCOUNT = '123456789012';
const HEADERS = { 'content-type': 'application/x-amz-json-1.0', 'x-amzn-requestid': 'fake-states' };
const T0 = 1714564800;

const ok = (doc) => ({ status: 200, headers: HEADERS, body: JSON.stringify(doc) });
const err = (status, code, message) => ({ status, headers: { ...HEADERS, 'x-amzn-errortype': code }, body: JSON.stringify({ __type: `com.amazonaws.swf.service.v2.model#${code}`, message }) });

const machineArn = (region, name) => `arn:aws:states:${region}:${ACCOUNT}:stateMachine:${name}`;
const executionArn = (region, machine, name) => `arn:aws:states:${region}:${ACCOUNT}:execution:${machine}:${name}`;
const DEFINITION = JSON.stringify({
  StartAt: 'Charge',
  States: {
    Charge: { Type: 'Task', Resource: 'arn:aws:states:::lambda:invoke', Parameters: { FunctionName: 'charge' }, Catch: [{ ErrorEquals: ['Card.Declined'], Next: 'Give up' }], Next: 'Done' },
    Done: { Type: 'Succeed' },
    'Give up': { Type: 'Fail', Error: 'Card.Declined' },
  },
});

// The histories of the executions of Orders: a run that succeeded, one whose failed Task was
// caught into the Fail state, and one still running.
function runHistory(name) {
  const at = (i) => T0 + 60 + i;
  const e = (id, type, details = {}) => {
    const key = type.endsWith('StateEntered') ? 'stateEnteredEventDetails' : type.endsWith('StateExited') ? 'stateExitedEventDetails' : `${type[0].toLowerCase()}${type.slice(1)}EventDetails`;
    return { timestamp: at(id), type, id, previousEventId: id - 1, [key]: details };
  };
  if (name === 'run-failed') {
    return [e(1, 'ExecutionStarted', { input: '{"orderId":42}' }), e(2, 'TaskStateEntered', { name: 'Charge', input: '{"orderId":42}' }), e(3, 'TaskScheduled', { resource: 'invoke', resourceType: 'lambda' }),
      e(4, 'TaskStarted'), e(5, 'TaskFailed', { error: 'Card.Declined', cause: 'card declined' }), e(6, 'FailStateEntered', { name: 'Give up', input: '{}' }), e(7, 'ExecutionFailed', { error: 'Card.Declined', cause: 'card declined' })];
  }
  if (name === 'run-running') {
    return [e(1, 'ExecutionStarted', { input: '{}' }), e(2, 'TaskStateEntered', { name: 'Charge', input: '{}' }), e(3, 'TaskScheduled', { resource: 'invoke', resourceType: 'lambda' }), e(4, 'TaskStarted')];
  }
  return null;
}

function machines(region) {
  const m = (name, type = 'STANDARD', i = 0) => ({ stateMachineArn: machineArn(region, name), name, type, creationDate: T0 + i + 0.5 });
  if (region === 'eu-west-1') return [m('Orders'), m('beta', 'EXPRESS'), m('alpha')];
  if (region === 'us-west-2') return Array.from({ length: 1001 }, (_, i) => m(`sm-${String(i).padStart(4, '0')}`, 'STANDARD', i));
  if (region === 'ap-south-1') return Array.from({ length: 1500 }, (_, i) => m(`sm-${String(i).padStart(4, '0')}`, 'STANDARD', i));
  return [];
}

function executions(region) {
  const e = (name, status, extra = {}) => ({ executionArn: executionArn(region, 'Orders', name), stateMachineArn: machineArn(region, 'Orders'), name, status, startDate: T0 + 60.25, ...extra });
  return [
    e('run-ok', 'SUCCEEDED', { stopDate: T0 + 61.5 }),
    e('run-failed', 'FAILED', { stopDate: T0 + 70 }),
    e('run-running', 'RUNNING'),
    e('secret-run', 'SUCCEEDED', { stopDate: T0 + 99 }),
  ];
}

function historyEvents(count) {
  return Array.from({ length: count }, (_, i) => ({ timestamp: T0 + i / 1000, type: i === 0 ? 'ExecutionStarted' : 'PassStateEntered', id: i + 1, previousEventId: i, stateEnteredEventDetails: i === 0 ? undefined : { name: `S${i}`, input: '{"n":1.50}' } }));
}

export function createStatesService() {
  return {
    keys: [['AKIDFAKESFN', 'fake-secret-key']],
    reset() {},
    handle({ protocol, region, operation, params }) {
      if (protocol !== 'json') return null;
      const nameOf = (arn) => String(arn ?? '').split(':').pop();
      switch (operation) {
        case 'ListStateMachines': {
          const all = machines(region);
          const start = params.nextToken ? Number(params.nextToken.replace('page-', '')) : 0;
          const size = region === 'ap-south-1' && start === 0 ? 400 : Math.min(params.maxResults || 100, 1000);
          const page = { stateMachines: all.slice(start, start + size) };
          if (start + size < all.length) page.nextToken = `page-${start + size}`;
          return ok(page);
        }
        case 'DescribeStateMachine': {
          const name = nameOf(params.stateMachineArn);
          const found = machines(region).find((m) => m.name === name);
          if (!found) return err(400, 'StateMachineDoesNotExist', `State Machine Does Not Exist: '${params.stateMachineArn}'`);
          return ok({
            ...found, status: 'ACTIVE', definition: DEFINITION, roleArn: `arn:aws:iam::${ACCOUNT}:role/sfn`, revisionId: 'r-1',
            loggingConfiguration: { level: 'ERROR', includeExecutionData: true, destinations: [{ cloudWatchLogsLogGroup: { logGroupArn: `arn:aws:logs:${region}:${ACCOUNT}:log-group:/sfn/orders:*` } }] },
            tracingConfiguration: { enabled: true },
          });
        }
        case 'ListExecutions': {
          let list = executions(region).filter((e) => e.stateMachineArn === params.stateMachineArn);
          if (params.statusFilter) list = list.filter((e) => e.status === params.statusFilter);
          // A token this endpoint did not hand out, or one past its day, is refused as AWS does.
          if (params.nextToken !== undefined && !/^page-[0-9]+$/.test(params.nextToken)) {
            return err(400, 'InvalidToken', 'Invalid Token: The token has expired');
          }
          const start = params.nextToken ? Number(params.nextToken.replace('page-', '')) : 0;
          const size = params.maxResults || 100;
          const page = { executions: list.slice(start, start + size).map(({ stateMachineArn, ...rest }) => ({ stateMachineArn, ...rest })) };
          if (start + size < list.length) page.nextToken = `page-${start + size}`;
          return ok(page);
        }
        case 'DescribeExecution': {
          const found = executions(region).find((e) => e.executionArn === params.executionArn);
          if (!found) return err(400, 'ExecutionDoesNotExist', `Execution Does Not Exist: '${params.executionArn}'`);
          return ok({
            ...found, input: '{"orderId":42}', inputDetails: { included: true }, output: found.status === 'SUCCEEDED' ? '{"ok":true}' : undefined,
            error: found.status === 'FAILED' ? 'States.TaskFailed' : undefined, cause: found.status === 'FAILED' ? 'card declined' : undefined,
            redriveCount: 0, redriveStatus: found.status === 'FAILED' ? 'REDRIVABLE' : 'NOT_REDRIVABLE',
          });
        }
        case 'DescribeStateMachineForExecution': {
          if (nameOf(params.executionArn) === 'secret-run') {
            return err(400, 'AccessDeniedException', 'User is not authorized to perform: states:DescribeStateMachineForExecution');
          }
          return ok({ stateMachineArn: machineArn(region, 'Orders'), name: 'Orders', definition: DEFINITION, roleArn: `arn:aws:iam::${ACCOUNT}:role/sfn`, updateDate: T0 });
        }
        case 'GetExecutionHistory': {
          const name = nameOf(params.executionArn);
          const page = params.nextToken ? Number(params.nextToken.replace('page-', '')) : 0;
          const size = params.maxResults || 100;
          if (name === 'garbled') return { status: 200, headers: HEADERS, body: page === 0 ? 'this is not json' : '{}' };
          const run = runHistory(name);
          if (run) return ok({ events: run });
          if (name === 'endless') return ok({ events: historyEvents(size).map((e) => ({ ...e, id: page * size + e.id })), nextToken: `page-${page + 1}` });
          const all = historyEvents(name === 'big' ? 2500 : 5);
          const doc = { events: all.slice(page * size, (page + 1) * size) };
          if ((page + 1) * size < all.length) doc.nextToken = `page-${page + 1}`;
          return ok(doc);
        }
        case 'StartExecution':
          return ok({ executionArn: executionArn(region, nameOf(params.stateMachineArn), params.name ?? 'generated-0001'), startDate: T0 + 3600.007 });
        case 'StopExecution':
          return ok({ stopDate: T0 + 7200 });
        case 'RedriveExecution':
          return ok({ redriveDate: T0 + 7300 });
        default:
          return null;
      }
    },
  };
}
