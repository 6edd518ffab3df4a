export type ServiceGroup = 'observe' | 'compute' | 'data' | 'network' | 'security';

export interface ServiceEntry {
  id: string;
  name: string;
  label: string;
  summary: string;
  group: ServiceGroup;
}

export const serviceCatalogue: readonly ServiceEntry[] = [
  { id: 'alarms', name: 'Alarms', label: 'CloudWatch alarms', summary: 'Alarm states and alerts', group: 'observe' },
  { id: 'cloudwatch', name: 'CloudWatch', label: 'CloudWatch dashboards', summary: 'Dashboards and metrics', group: 'observe' },
  { id: 'logs', name: 'Logs', label: 'CloudWatch Logs', summary: 'Log groups, search, live tail and Insights', group: 'observe' },
  { id: 'lambda', name: 'Lambda', label: 'AWS Lambda', summary: 'Functions and their logs', group: 'compute' },
  { id: 'ecs', name: 'ECS', label: 'Amazon ECS', summary: 'Clusters, services and tasks', group: 'compute' },
  { id: 'ec2', name: 'EC2', label: 'Amazon EC2', summary: 'Instances', group: 'compute' },
  { id: 'sfn', name: 'Step Functions', label: 'AWS Step Functions', summary: 'Workflows and executions', group: 'compute' },
  { id: 'rds', name: 'RDS', label: 'Amazon RDS', summary: 'Databases, metrics and SQL', group: 'data' },
  { id: 'dynamodb', name: 'DynamoDB', label: 'Amazon DynamoDB', summary: 'Tables and items', group: 'data' },
  { id: 'sqs', name: 'SQS', label: 'Amazon SQS', summary: 'Queues and messages', group: 'data' },
  { id: 'msk', name: 'MSK', label: 'Amazon MSK', summary: 'Kafka topics and consumers', group: 'data' },
  { id: 'valkey', name: 'Valkey', label: 'Valkey', summary: 'ElastiCache Valkey and Redis OSS caches', group: 'data' },
  { id: 's3', name: 'S3', label: 'Amazon S3', summary: 'Buckets and files', group: 'data' },
  { id: 'alb', name: 'ALB logs', label: 'Load balancer access logs', summary: 'Access logs stored in S3', group: 'network' },
  { id: 'vpc', name: 'VPC Flow', label: 'VPC flow logs', summary: 'Network traffic records', group: 'network' },
  { id: 'tunnels', name: 'Tunnels', label: 'SSM tunnels', summary: 'Port forwarding through SSM', group: 'network' },
  { id: 'secrets', name: 'Secrets', label: 'SOPS secrets', summary: 'SOPS-encrypted files', group: 'security' },
];

export const groupCaptions: Record<ServiceGroup, string> = {
  observe: 'Observe',
  compute: 'Compute',
  data: 'Data',
  network: 'Network',
  security: 'Security',
};

export const catalogueIds = serviceCatalogue.map((s) => s.id);

export function serviceById(id: string): ServiceEntry | undefined {
  return serviceCatalogue.find((s) => s.id === id);
}
