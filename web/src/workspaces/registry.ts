import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { WorkspaceProps } from '../frame/workspaceContext';

type Module = LazyExoticComponent<ComponentType<WorkspaceProps & Record<string, unknown>>>;

// Each workspace is its own lazily loaded module, loaded on its first visit. Workspaces whose
// views are not built yet are hosted by the pending workspace, which shows the back end's answer.
const pending = lazy(() => import('./PendingWorkspace')) as Module;

export const workspaceModules: Record<string, Module> = {
  alarms: pending,
  cloudwatch: pending,
  logs: pending,
  lambda: pending,
  ecs: pending,
  ec2: lazy(() => import('./ec2/Ec2Workspace')) as Module,
  sfn: pending,
  rds: pending,
  dynamodb: pending,
  sqs: pending,
  msk: pending,
  valkey: pending,
  s3: pending,
  alb: pending,
  vpc: pending,
  tunnels: pending,
  secrets: pending,
};
