import { regionalEntry } from '../pending';
import { logs } from './commands';

export const entry = regionalEntry('logs', 'Log groups', (p, r, f) => logs.listGroups(p, r, null, null, f), { hosting: 'tabs', extraProps: (links) => ({ profiles: links.profiles, onSwitchScope: links.switchScope }) });
