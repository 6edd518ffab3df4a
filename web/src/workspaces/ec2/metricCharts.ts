// The charts of the instance's Monitoring tab and the CloudWatch queries behind them.

export interface Ec2ChartMetric {
  metric: string;
  stat: string;
  label: string;
}

export interface Ec2Chart {
  id: string;
  title: string;
  metrics: Ec2ChartMetric[];
  yMax?: number;
}

export const ec2MetricCharts: readonly Ec2Chart[] = [
  { id: 'cpu', title: 'CPU utilization (%)', yMax: 100, metrics: [{ metric: 'CPUUtilization', stat: 'Average', label: 'Average' }, { metric: 'CPUUtilization', stat: 'Maximum', label: 'Maximum' }] },
  { id: 'network', title: 'Network (bytes)', metrics: [{ metric: 'NetworkIn', stat: 'Sum', label: 'In' }, { metric: 'NetworkOut', stat: 'Sum', label: 'Out' }] },
  { id: 'ebs', title: 'EBS throughput (bytes)', metrics: [{ metric: 'EBSReadBytes', stat: 'Sum', label: 'Read' }, { metric: 'EBSWriteBytes', stat: 'Sum', label: 'Write' }] },
  {
    id: 'status',
    title: 'Status check failed (count)',
    metrics: [
      { metric: 'StatusCheckFailed_System', stat: 'Maximum', label: 'System' },
      { metric: 'StatusCheckFailed_Instance', stat: 'Maximum', label: 'Instance' },
      { metric: 'StatusCheckFailed_AttachedEBS', stat: 'Maximum', label: 'Attached EBS' },
    ],
  },
];

/** One query per metric of every chart, with the id "<chart id>_<index within the chart>". */
export function ec2MetricQueries(instance: string) {
  return ec2MetricCharts.flatMap((chart) =>
    chart.metrics.map((m, i) => ({
      id: `${chart.id}_${i}`,
      label: m.label,
      namespace: 'AWS/EC2',
      metricName: m.metric,
      stat: m.stat,
      dimensions: [{ name: 'InstanceId', value: instance }],
    })),
  );
}
