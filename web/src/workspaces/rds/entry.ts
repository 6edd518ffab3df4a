import { regionalEntry } from '../pending';
import { rds } from './commands';

export const entry = regionalEntry('rds', 'PostgreSQL targets', (p, r, f) => rds.listTargets(p, r.trim(), f), { hosting: 'tabs', extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }) });
