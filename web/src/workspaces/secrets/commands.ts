import { invoke } from '../../bridge';

// The Secrets workspace's commands.

export const secrets = {
  loadRegistry: () => invoke('secrets_load_registry'),
};
