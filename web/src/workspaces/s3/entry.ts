import { lazy } from 'react';
import type { WorkspaceEntry, WorkspaceModule } from '../entry';
import { s3 } from './commands';

export const entry: WorkspaceEntry = {
  id: 's3',
  module: lazy(() => import('./S3Workspace')) as WorkspaceModule,
  hosting: 'own',
  region: 'connection',
  resourceText: 'No bucket selected',
  needsProfile: true,
  loadList: (p) => s3.listProfileBuckets(p),
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
};
