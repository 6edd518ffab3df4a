import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { ecs } from './commands';

export const entry = regionalEntry('ecs', 'ECS clusters', (p, r, f) => ecs.listClusters(p, r, f), {
  module: lazy(() => import('./EcsWorkspace')) as WorkspaceModule,
  extraProps: (links) => ({ onOpenLogs: links.openLogs }),
});
