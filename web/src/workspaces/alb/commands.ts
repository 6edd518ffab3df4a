import { invoke, listen } from '../../bridge';
import { cached } from '../../commands/cache';

// The load balancer access logs workspace's commands.

export const loadBalancers = {
  listLoadBalancers: (profile: string, region: string, force = false) =>
    cached(['alb', profile, region], () => invoke('list_load_balancers', { profile, region }), force),
  async getInsights(profile: string, region: string, arn: string, startMs: number, endMs: number, onProgress?: (p: unknown) => void) {
    const requestId = crypto.randomUUID();
    let unlisten: (() => void) | null = null;
    if (onProgress) {
      unlisten = await listen<{ requestId?: string }>('alb-log-progress', (e) => {
        if (e.payload?.requestId === requestId) onProgress(e.payload);
      });
    }
    try {
      return await invoke('get_alb_log_insights', { profile, region, arn, startMs, endMs, requestId });
    } finally {
      unlisten?.();
    }
  },
};
