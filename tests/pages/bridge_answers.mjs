// Big answers for the page: the bridge connection is routed through the browser, which answers the
// named commands itself and passes every other call to the host. The page, the frame and the back
// end stay the real ones; only a listing too large for any fake endpoint to page out in a test's
// time (50,000 alarms, where the back end reads at most 2,000) comes from here.

/** An alarm summary as the back end answers it, numbered. */
export function bigAlarm(i) {
  return {
    name: `alarm-${String(i).padStart(6, '0')}`,
    arn: `arn:aws:cloudwatch:eu-west-1:123456789012:alarm:alarm-${i}`,
    composite: false,
    state: i % 10 === 0 ? 'ALARM' : 'OK',
    reason: 'Threshold Crossed',
    updatedMs: Date.UTC(2026, 0, 1) + i * 1000,
    actionsEnabled: true,
    alarmActions: [],
    namespace: 'AWS/EC2',
    metricName: 'CPUUtilization',
    dimensions: [{ name: 'InstanceId', value: `i-${String(i).padStart(17, '0')}` }],
    statistic: 'Average',
    period: 300,
    evaluationPeriods: 1,
    datapointsToAlarm: 1,
    threshold: 80,
    comparison: 'GreaterThanThreshold',
    metricMath: false,
  };
}

/** Answers for `count` alarms and `count` buckets of the profile "test" in eu-west-1. */
export function bigListAnswers(count) {
  return {
    cloudwatch_list_alarms: () => ({ region: 'eu-west-1', alarms: Array.from({ length: count }, (_, i) => bigAlarm(i)) }),
    list_aws_profile_buckets: () => ({ profile: 'test', region: 'eu-west-1', buckets: Array.from({ length: count }, (_, i) => `bucket-${String(i).padStart(6, '0')}`) }),
  };
}

/** One page of `count` log groups with a next page still to come. */
export function logGroupsAnswer(count) {
  return {
    list_log_groups: () => ({
      groups: Array.from({ length: count }, (_, i) => ({
        name: `/app/group-${String(i).padStart(5, '0')}`,
        arn: `arn:aws:logs:eu-west-1:123456789012:log-group:/app/group-${i}`,
        storedBytes: 1024 * i,
        retentionDays: 30,
        logGroupClass: 'STANDARD',
      })),
      nextToken: 'more',
      partialFields: false,
    }),
  };
}

/**
 * Routes the page's bridge: a call whose command `answers` names is answered with its value;
 * `onAnswer(cmd)` is told after each such answer was sent.
 */
export async function answerInBrowser(page, answers, onAnswer = () => {}) {
  await page.routeWebSocket(/\/bridge/, (ws) => {
    const server = ws.connectToServer();
    ws.onMessage((message) => {
      let frame = null;
      try {
        frame = JSON.parse(String(message));
      } catch {
        // not a call
      }
      const make = frame?.kind === 'call' ? answers[frame.cmd] : undefined;
      if (make) {
        ws.send(JSON.stringify({ kind: 'reply', id: frame.id, ok: true, value: make(frame.args) }));
        onAnswer(frame.cmd);
      } else server.send(message);
    });
  });
}
