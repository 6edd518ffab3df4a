import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { loadBalancers } from './commands';

export const entry = regionalEntry('alb', 'Load balancers', (p, r, f) => loadBalancers.listLoadBalancers(p, r, f), {
  module: lazy(() => import('./AlbWorkspace')) as WorkspaceModule,
});
