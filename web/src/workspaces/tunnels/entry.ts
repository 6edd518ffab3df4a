import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { tunnels } from './commands';

export const entry: WorkspaceEntry = {
  id: 'tunnels',
  module: lazy(() => import('./TunnelsWorkspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'SSM tunnels',
  needsProfile: false,
  loadList: () => tunnels.listTunnels(),
};
