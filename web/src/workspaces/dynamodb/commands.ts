import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';
import { runPool } from '../../commands/runPool';

// The DynamoDB workspace's commands.

export const dynamodb = {
  listTables: (profile: string, region: string, nextTable: string | null = null, force = false) =>
    cached(['dynamodb', profile, region, nextTable ?? ''], () => invoke('list_dynamodb_tables', { profile, region, nextTable }), force),
  describeTable: (profile: string, region: string, table: string, force = false) =>
    cached(['dynamodb-table', profile, region, table], () => invoke('describe_dynamodb_table', { profile, region, table }), force, 3600),
  prefetchTables: (profile: string, region: string, tables: readonly string[]) => runPool(tables, 4, (t) => dynamodb.describeTable(profile, region, t)),
  readItems: (profile: string, region: string, request: unknown) => invoke('read_dynamodb_items', { profile, region, request }),

  /** The table list, then every listed table's description in the answered region (the background preload). */
  async preload(profile: string, region: string) {
    const answer = (await dynamodb.listTables(profile, region)) as { tables?: (string | { name?: string })[]; region?: string };
    const names = (answer?.tables ?? []).map((t) => (typeof t === 'string' ? t : t.name ?? '')).filter(Boolean);
    await dynamodb.prefetchTables(profile, answer?.region ?? region, names);
  },
};
