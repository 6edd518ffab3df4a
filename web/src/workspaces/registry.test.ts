import { beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../bridge';
import { RecordingTransport } from '../bridge/testTransport';
import { invalidate } from '../commands/cache';
import { catalogueIds } from '../frame/catalogue';
import { preloadWorkspaces, regionServices, workspaceEntries } from './registry';

describe('workspace registry', () => {
  it('has one entry per catalogue workspace, in catalogue order', () => {
    expect(workspaceEntries.map((e) => e.id)).toEqual(catalogueIds);
  });

  it.each<[string, (e: (typeof workspaceEntries)[number]) => unknown, Record<string, string[]>]>([
    ['hosting', (e) => e.hosting, { tabs: ['cloudwatch', 'logs', 'rds', 'dynamodb'], own: ['s3'] }],
    ['region source', (e) => e.region, { connection: ['s3'], none: ['lambda'] }],
    ['no profile needed', (e) => (e.needsProfile ? 'profile' : 'free'), { free: ['tunnels', 'secrets'] }],
  ])('%s: the exceptions to the usual', (_name, of, expected) => {
    const groups: Record<string, string[]> = {};
    for (const e of workspaceEntries) (groups[String(of(e))] ??= []).push(e.id);
    for (const [value, ids] of Object.entries(expected)) expect(groups[value]).toEqual(ids);
  });

  it('fifteen workspaces take their region from the title bar', () => {
    expect(regionServices.size).toBe(15);
  });
});

describe('background preload', () => {
  let transport: RecordingTransport;
  beforeEach(() => {
    invalidate();
    transport = new RecordingTransport((cmd) => (cmd === 'list_dynamodb_tables' ? { tables: ['t1'], region: 'eu-west-2' } : cmd === 'list_sqs_queues' ? { queues: [] } : []));
    useTransport(transport);
  });

  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('lists every preloaded workspace but the hidden ones, and describes the listed tables', async () => {
    preloadWorkspaces('dev', 'eu-west-1', ['ec2', 'vpc']);
    await settle();
    await settle();
    expect(transport.calls.map((c) => c.cmd).sort()).toEqual([
      'describe_dynamodb_table', 'list_dynamodb_tables', 'list_ecs_clusters', 'list_lambda_functions', 'list_load_balancers',
      'list_log_groups', 'list_msk_clusters', 'list_rds_targets', 'list_sqs_queues', 'list_state_machines', 'list_valkey_caches',
    ]);
    expect(transport.calls.find((c) => c.cmd === 'describe_dynamodb_table')?.args).toEqual({ profile: 'dev', region: 'eu-west-2', table: 't1' });
  });

  it.each([[''], ['  ']])('does nothing without a profile (%j)', async (profile) => {
    preloadWorkspaces(profile, 'eu-west-1', []);
    await settle();
    expect(transport.calls).toEqual([]);
  });
});
