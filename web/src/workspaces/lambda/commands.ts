import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The Lambda workspace's commands.

export const lambda = {
  listFunctions: (profile: string, force = false) => cached(['lambda', profile], () => invoke('list_lambda_functions', { profile }), force),
  getMetrics: (args: Record<string, unknown>) => invoke('get_lambda_metrics', args),
  getColdStarts: (args: Record<string, unknown>) => invoke('get_lambda_cold_starts', args),
  searchLogs: (args: Record<string, unknown>) => invoke('search_lambda_logs', args),
  getFunctionSummaries: (args: Record<string, unknown>) => invoke('get_lambda_function_summaries', args),
};
