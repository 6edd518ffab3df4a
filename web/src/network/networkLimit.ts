// The network log's memory limit: kept in local storage, pushed to the back end.
import { invoke } from '../bridge';
import { writeSetting } from '../lib/storage';
import { DEFAULT_LIMIT, LIMIT_KEY, storedLimit } from './networkModel';

/** Stores the limit and sends it to the back end (Settings → Network log). */
export async function setNetworkLogLimit(bytes: number): Promise<void> {
  writeSetting(LIMIT_KEY, String(bytes));
  await invoke('network_log_set_limit', { bytes });
}

/** At page start: the back end starts at the default, so only another stored choice is sent. */
export function pushStoredNetworkLogLimit(): void {
  const bytes = storedLimit();
  if (bytes !== DEFAULT_LIMIT) invoke('network_log_set_limit', { bytes }).catch(() => undefined);
}
