import { describe, expect, it } from 'vitest';
import { ssmCommandLine } from './commands';
import { ec2MetricQueries } from './metricCharts';

describe('EC2 commands', () => {
  it.each<[string, string, string]>([
    ['dev', 'eu-west-1', 'aws ssm start-session --target i-1 --profile dev --region eu-west-1'],
    ['dev team', 'eu-west-1', "aws ssm start-session --target i-1 --profile 'dev team' --region eu-west-1"],
    ["ops's", 'us-east-1', "aws ssm start-session --target i-1 --profile 'ops'\\''s' --region us-east-1"],
  ])('ssmCommandLine(%s)', (profile, region, line) => expect(ssmCommandLine('i-1', profile, region)).toBe(line));

  it('asks one query per chart metric', () => {
    const q = ec2MetricQueries('i-1');
    expect(q.map((x) => x.id)).toEqual(['cpu_0', 'cpu_1', 'network_0', 'network_1', 'ebs_0', 'ebs_1', 'status_0', 'status_1', 'status_2']);
    expect(q[0]).toMatchObject({ metricName: 'CPUUtilization', stat: 'Average', dimensions: [{ name: 'InstanceId', value: 'i-1' }] });
  });
});
