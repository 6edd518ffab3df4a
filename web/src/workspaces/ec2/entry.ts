import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { ec2 } from './commands';

export const entry: WorkspaceEntry = {
  id: 'ec2',
  module: lazy(() => import('./Ec2Workspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'EC2 instances',
  needsProfile: true,
  loadList: (p, r, f) => ec2.listInstances(p, r, f),
  preload: (p, r) => ec2.listInstances(p, r),
};
