import { lazy } from 'react';
import type { WorkspaceModule } from './entry';

/** The host of a workspace whose own views are not part of the pages yet. */
export const pendingModule = lazy(() => import('./PendingWorkspace')) as WorkspaceModule;
