import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';
import { readQueryTimeoutSeconds } from '../../commands/queryTimeout';

// The RDS workspace's commands: the target list and the PostgreSQL console.

export const rds = {
  listTargets: (profile: string, region: string, force = false) => cached(['rds', profile, region], () => invoke('list_rds_targets', { profile, region }), force),
  describe: (profile: string, region: string, kind: string, identifier: string) => invoke('rds_metrics_describe', { profile, region, kind, identifier }),
  metrics: (request: { profile: string; region: string; startMs: number; endMs: number; dimension: 'instance' | 'cluster'; identifier: string; metrics: string[] }) =>
    invoke('rds_metrics_get', { request }),
  piTopSql: (profile: string, region: string, resourceId: string, group: string, startMs: number, endMs: number) =>
    invoke('rds_pi_top_sql', { profile, region, resourceId, group, startMs, endMs }),
  piStatementText: (profile: string, region: string, resourceId: string, statementId: string) =>
    invoke('rds_pi_statement_text', { profile, region, resourceId, statementId }),
  topStatements: (sessionId: string, sort: string) => invoke('postgres_top_statements', { sessionId, sort, limit: 25 }),
};

export interface CatalogEntry {
  name: string;
  kind: string;
  dataType?: string;
}

export const postgres = {
  connect: (request: unknown) => invoke('rds_connect', { request }),
  savedConnections: () => invoke('rds_connections_list'),
  deleteConnection: (id: string) => invoke('rds_connection_delete', { id }),
  getDraft: (targetKey: string) => invoke('rds_draft_get', { targetKey }),
  saveDraft: (targetKey: string, sql: string) => invoke('rds_draft_save', { targetKey, sql }),
  history: (targetKey: string) => invoke('rds_history_list', { targetKey }),
  close: (sessionId: string) => invoke('postgres_close', { sessionId }),
  ping: (sessionId: string) => invoke('postgres_ping', { sessionId }),
  introspect: (sessionId: string) => invoke('postgres_introspect', { sessionId }),
  cancel: (sessionId: string) => invoke('postgres_cancel', { sessionId }),
  transactionState: (sessionId: string) => invoke('postgres_transaction_state', { sessionId }),
  query: (sessionId: string, sql: string, cursorOffset: number, recordHistory = true, explain: unknown = null) =>
    invoke('postgres_query', { sessionId, sql, cursorOffset, recordHistory, explain, timeoutSeconds: readQueryTimeoutSeconds() }),
  savedIntrospection: (targetKey: string, database: string) => invoke('rds_introspection_get', { targetKey, database }),
  objectSource: (sessionId: string, object: unknown) => invoke('postgres_object_source', { sessionId, object }),
  transaction: (sessionId: string, action: string) => invoke('postgres_transaction', { sessionId, action }),
  async catalog(sessionId: string, kind: string, schema: string | null, table: string | null): Promise<CatalogEntry[]> {
    const answer = (await invoke('postgres_catalog', { sessionId, kind, schema, table })) as { columns: string[]; rows: unknown[][] };
    return catalogEntries(kind, answer);
  },
};

export function catalogEntries(kind: string, answer: { columns: string[]; rows: unknown[][] }): CatalogEntry[] {
  const nameAt = answer.columns.indexOf('name');
  const kindAt = answer.columns.indexOf('kind');
  const typeAt = answer.columns.indexOf('data_type');
  if (nameAt < 0) throw new Error('Catalog response is missing object names.');
  const fixed: Record<string, string> = { databases: 'database', schemas: 'schema', columns: 'column' };
  return answer.rows
    .filter((row) => typeof row[nameAt] === 'string' && row[nameAt] !== '')
    .map((row) => {
      const entry: CatalogEntry = {
        name: row[nameAt] as string,
        kind: fixed[kind] ?? (kindAt >= 0 && row[kindAt] === 'VIEW' ? 'view' : 'table'),
      };
      if (typeAt >= 0) entry.dataType = row[typeAt] as string;
      return entry;
    });
}
