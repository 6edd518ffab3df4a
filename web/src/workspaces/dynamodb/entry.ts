import { lazy } from 'react';
import type { WorkspaceModule } from '../entry';
import { regionalEntry } from '../regionalEntry';
import { dynamodb } from './commands';

export const entry = regionalEntry('dynamodb', 'DynamoDB tables', (p, r, f) => dynamodb.listTables(p, r, null, f), {
  hosting: 'tabs',
  preload: (p, r) => dynamodb.preload(p, r),
  extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }),
  module: lazy(() => import('./DynamoDbWorkspace')) as WorkspaceModule,
});
