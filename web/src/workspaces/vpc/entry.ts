import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { vpc } from './commands';

export const entry = regionalEntry('vpc', 'VPC flow logs', (p, r, f) => vpc.listFlowLogs(p, r, f), {
  module: lazy(() => import('./VpcFlowWorkspace')) as WorkspaceModule,
});
