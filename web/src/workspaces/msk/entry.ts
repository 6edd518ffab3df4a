import { regionalEntry } from '../pending';
import { msk } from './commands';

export const entry = regionalEntry('msk', 'MSK clusters', (p, r, f) => msk.listClusters(p, r, f), { extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }) });
