import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { sfn } from './commands';

export const entry = regionalEntry('sfn', 'State machines', (p, r, f) => sfn.listStateMachines(p, r, f), {
  module: lazy(() => import('./SfnWorkspace')) as WorkspaceModule,
});
