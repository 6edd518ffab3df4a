import { invoke } from '../../bridge';
import { cached } from '../../commands/cache';

// The Valkey workspace's commands.

export const valkey = {
  listCaches: (profile: string, region: string, force = false) => cached(['valkey', profile, region], () => invoke('list_valkey_caches', { profile, region }), force),
  describeCache: (profile: string, region: string, id: string, kind: string) => invoke('describe_valkey_cache', { profile, region, id, kind }),
  listUsers: (profile: string, region: string, userGroupIds: string[], force = false) =>
    cached(['valkey-users', profile, region, ...userGroupIds], () => invoke('list_valkey_users', { profile, region, userGroupIds }), force, 300),
};
