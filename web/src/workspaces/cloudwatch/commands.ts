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

/** A file read for import: its contents, or why it could not be read; `sourceId` lets it be read again. */
export interface ImportedFile {
  fileName: string;
  contents: string;
  error?: string;
  sourceId?: string;
}

// Dashboard files on this machine: imported (and remembered, so they can be read again) and exported.
export const dashboardFiles = {
  importJson: () => invoke<ImportedFile[]>('import_text_file', { extension: 'json', remember: true }),
  reread: (sourceId: string) => invoke<{ fileName: string; contents: string } | null>('reread_import_source', { sourceId }),
  /** Forgets a remembered source; nothing is lost if that fails. */
  forget: (sourceId: string) => void invoke('forget_import_source', { sourceId }).catch(() => undefined),
  exportJson: (fileName: string, contents: string) => invoke<string | null>('export_text_file', { fileName, contents, extension: 'json' }),
};
