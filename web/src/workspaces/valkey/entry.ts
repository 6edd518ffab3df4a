import { regionalEntry } from '../pending';
import { valkey } from './commands';

export const entry = regionalEntry('valkey', 'Valkey caches', (p, r, f) => valkey.listCaches(p, r, f), { extraProps: (links) => ({ onOpenTunnels: () => links.openService('tunnels') }) });
