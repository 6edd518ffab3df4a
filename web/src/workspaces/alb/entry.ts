import type { WorkspaceEntry } from '../entry';
import { pendingModule } from '../pending';
import { loadBalancers } from './commands';

// This workspace's views are not built yet: the pending host shows its first list as the back end answers it.
export const entry: WorkspaceEntry = {
  id: 'alb',
  module: pendingModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'Load balancers',
  needsProfile: true,
  loadList: (p, r, f) => loadBalancers.listLoadBalancers(p, r, f),
  preload: (p, r) => loadBalancers.listLoadBalancers(p, r),
};
