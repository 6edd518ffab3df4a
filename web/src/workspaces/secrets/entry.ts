import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { secrets } from './commands';

export const entry: WorkspaceEntry = {
  id: 'secrets',
  module: lazy(() => import('./SecretsWorkspace')) as WorkspaceModule,
  hosting: 'split',
  region: 'picker',
  resourceText: 'SOPS secrets',
  needsProfile: false,
  loadList: () => secrets.loadRegistry(),
  extraProps: (links) => ({ profiles: links.profiles }),
};
