import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { rds } from './commands';

export const entry = regionalEntry('rds', 'PostgreSQL targets', (p, r, f) => rds.listTargets(p, r.trim(), f), {
  module: lazy(() => import('./RdsWorkspace')) as WorkspaceModule,
  hosting: 'tabs',
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
});
