import { invoke, listen } from '../../bridge';
import { cached } from '../../commands/cache';
import type { Insights, LoadBalancerList, Progress } from './albModel';

// The load balancer access logs workspace's commands.

export const loadBalancers = {
  listLoadBalancers: (profile: string, region: string, force = false) =>
    cached(['alb', profile, region], () => invoke<LoadBalancerList>('list_load_balancers', { profile, region }), force),
  /** Reads the logs of a window; progress events of this request only, subscribed for the call's length. */
  async getInsights(profile: string, region: string, arn: string, startMs: number, endMs: number, onProgress?: (p: Progress) => void): Promise<Insights> {
    const requestId = crypto.randomUUID();
    let unlisten: (() => void) | null = null;
    if (onProgress) {
      unlisten = await listen<Progress>('alb-log-progress', (e) => {
        if (e.payload?.requestId === requestId) onProgress(e.payload);
      });
    }
    try {
      return await invoke<Insights>('get_alb_log_insights', { profile, region, arn, startMs, endMs, requestId });
    } finally {
      unlisten?.();
    }
  },
};
