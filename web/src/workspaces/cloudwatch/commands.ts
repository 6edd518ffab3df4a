import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The CloudWatch dashboards workspace's commands.

export const cloudwatch = {
  listDashboards: (profile: string, region: string, force = false) =>
    cached(['cw-dashboards', profile, region], () => invoke('cloudwatch_list_dashboards', { profile, region }), force),
  getDashboard: (profile: string, region: string, name: string, force = false) =>
    cached(['cw-dashboard', profile, region, name], () => invoke('cloudwatch_get_dashboard', { profile, region, name }), force),
  listMetrics: (profile: string, region: string, namespace = '', force = false, includeInactive = false) =>
    cached(
      ['cw-metrics', profile, region, namespace, includeInactive ? 'all' : 'active'],
      () => invoke('cloudwatch_list_metrics', { profile, region, namespace: namespace || null, includeInactive }),
      force,
      900,
    ),
  getMetricData: (profile: string, region: string, startMs: number, endMs: number, queries: unknown[]) =>
    invoke('cloudwatch_get_metric_data', { request: { profile, region, startMs, endMs, queries } }),
};
