import { regionalEntry } from '../pending';
import { loadBalancers } from './commands';

export const entry = regionalEntry('alb', 'Load balancers', (p, r, f) => loadBalancers.listLoadBalancers(p, r, f));
