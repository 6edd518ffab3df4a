import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { lambda } from './commands';

export const entry: WorkspaceEntry = {
  id: 'lambda',
  module: lazy(() => import('./LambdaWorkspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'none',
  resourceText: 'Lambda functions',
  needsProfile: true,
  loadList: (p, _r, f) => lambda.listFunctions(p, f),
  preload: (p) => lambda.listFunctions(p),
};
