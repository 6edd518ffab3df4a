import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { valkey } from './commands';

export const entry = regionalEntry('valkey', 'Valkey caches', (p, r, f) => valkey.listCaches(p, r, f), {
  module: lazy(() => import('./ValkeyWorkspace')) as WorkspaceModule,
  extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }),
});
