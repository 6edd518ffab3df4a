import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { ec2 } from './commands';

export const entry = regionalEntry('ec2', 'EC2 instances', (p, r, f) => ec2.listInstances(p, r, f), {
  module: lazy(() => import('./Ec2Workspace')) as WorkspaceModule,
});
