import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { logs } from './commands';

export const entry = regionalEntry('logs', 'Log groups', (p, r, f) => logs.listGroups(p, r, null, null, f), {
  module: lazy(() => import('./LogsWorkspace')) as WorkspaceModule,
  hosting: 'tabs',
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
});
