import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { msk } from './commands';

export const entry = regionalEntry('msk', 'MSK clusters', (p, r, f) => msk.listClusters(p, r, f), {
  module: lazy(() => import('./MskWorkspace')) as WorkspaceModule,
  extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }),
});
