import { regionalEntry } from '../pending';
import { ecs } from './commands';

export const entry = regionalEntry('ecs', 'ECS clusters', (p, r, f) => ecs.listClusters(p, r, f), { extraProps: (links) => ({ onOpenLogs: links.openLogs }) });
