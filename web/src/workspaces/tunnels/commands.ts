import { invoke } from '../../bridge';

// The Tunnels workspace's commands.

export const tunnels = {
  listTunnels: () => invoke('list_tunnels'),
};
