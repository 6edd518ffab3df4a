import { invoke, listen } from '../../bridge';
import { cached } from '../../commands/cache';
import type { KeyAnswer, KeyRequest, ScanAnswer } from './keysModel';
import type { LiveEvent } from './liveModel';
import type { ConnectAnswer, PingAnswer, WriteAnswer, WriteOp, WriteState } from './sessionModel';

// The Valkey workspace's commands.

export const valkey = {
  listCaches: (profile: string, region: string, force = false) => cached(['valkey', profile, region], () => invoke('list_valkey_caches', { profile, region }), force),
  describeCache: (profile: string, region: string, id: string, kind: string) => invoke('describe_valkey_cache', { profile, region, id, kind }),
  listUsers: (profile: string, region: string, userGroupIds: string[], force = false) =>
    cached(['valkey-users', profile, region, ...userGroupIds], () => invoke('list_valkey_users', { profile, region, userGroupIds }), force, 300),

  connect: (tunnelId: string, cacheArn: string, userId: string) => invoke<ConnectAnswer>('valkey_connect', { request: { tunnelId, cacheArn, userId } }),
  close: (sessionId: string) => invoke('valkey_close', { sessionId }),
  ping: (sessionId: string) => invoke<PingAnswer>('valkey_ping', { sessionId }),
  setWrites: (sessionId: string, enabled: boolean) => invoke<WriteState>('valkey_set_writes', { sessionId, enabled }),
  write: (sessionId: string, op: WriteOp) => invoke<WriteAnswer>('valkey_write', { sessionId, op }),

  scan: (sessionId: string, cursor: string, pattern: string, typeFilter: string | null) =>
    invoke<ScanAnswer>('valkey_scan', { sessionId, cursor, pattern, typeFilter, count: null }),
  key: (sessionId: string, request: KeyRequest) => invoke<KeyAnswer>('valkey_key', { sessionId, request }),

  subscribe: (sessionId: string, request: { channels: string[]; patterns: string[]; sharded: string[]; aclChannels: string[] }) =>
    invoke<string>('valkey_subscribe_start', { sessionId, request }),
  tailStreams: (sessionId: string, keys: string[]) => invoke<string>('valkey_stream_start', { sessionId, request: { keys, from: 'latest' } }),
  pauseLive: (liveId: string, paused: boolean) => invoke('valkey_live_pause', { liveId, paused }),
  stopLive: (liveId: string) => invoke('valkey_live_stop', { liveId }),
  onLive: (handler: (event: LiveEvent) => void) => listen<LiveEvent>('valkey-live', (e) => handler(e.payload)),
  discoverChannels: (sessionId: string, seconds: number, pattern: string, aclChannels: string[]) =>
    invoke<{ channels: { name: string; messages: number }[]; messages: number; more: boolean; notice: string | null }>('valkey_discover_channels', {
      sessionId,
      request: { seconds, pattern, aclChannels },
    }),
  pubsubChannels: (sessionId: string, sharded: boolean) => invoke<string[]>('valkey_pubsub_channels', { sessionId, pattern: null, sharded }),
};
