import {
  BellRing, Boxes, Cable, Container, Database, FileKey, Inbox, LineChart, MemoryStick, Network, RadioTower, ScrollText, Server, Split, Table2, Workflow,
} from 'lucide-react';
import type { ComponentType } from 'react';

function LambdaSign({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d="M6 4h3.5L18 20" />
      <path d="M12.5 11 7 20" />
    </svg>
  );
}

function BucketSign({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <ellipse cx="12" cy="6" rx="8" ry="2.6" />
      <path d="M4 6l1.8 12.3c.2 1.5 2.9 2.7 6.2 2.7s6-1.2 6.2-2.7L20 6" />
    </svg>
  );
}

const ICONS: Record<string, ComponentType<{ size?: number }>> = {
  alarms: BellRing, cloudwatch: LineChart, logs: ScrollText, lambda: LambdaSign, ecs: Container, ec2: Server, sfn: Workflow,
  rds: Database, dynamodb: Table2, sqs: Inbox, msk: RadioTower, valkey: MemoryStick, s3: BucketSign, alb: Split, vpc: Network,
  tunnels: Cable, secrets: FileKey,
};

export function ServiceIcon({ id, size = 18 }: { id: string; size?: number }) {
  const Icon = ICONS[id] ?? Boxes;
  return <Icon size={size} />;
}
