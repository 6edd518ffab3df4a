// Favourite statements of the RDS workspace, kept in the local setting "calderix_rds_favourites".
// A write that the storage refuses (full or unavailable) is reported with a sentence, so the page
// can keep the favourite for this session and tell the user it will not survive a restart.
import { readJsonSetting } from '../../../lib/storage';

export const FAVOURITES_KEY = 'calderix_rds_favourites';
export const FAVOURITE_NOT_SAVED = 'The favourite could not be saved on this computer (local storage is full or unavailable). It is kept until Calderix closes.';

export interface RdsFavourite {
  id: string;
  profile: string;
  region: string;
  target: string;
  database: string;
  sql: string;
  label?: string;
}

const TEXT_FIELDS = ['id', 'profile', 'region', 'target', 'database', 'sql'] as const;

function accept(value: unknown): RdsFavourite[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter((v): v is RdsFavourite => {
    if (!v || typeof v !== 'object') return false;
    const e = v as Record<string, unknown>;
    return TEXT_FIELDS.every((f) => typeof e[f] === 'string') && (e.label === undefined || typeof e.label === 'string');
  });
}

export function readRdsFavourites(): RdsFavourite[] {
  return readJsonSetting(FAVOURITES_KEY, [], accept);
}

/** Writes the list; null when it was stored, else the sentence for the user. */
export function storeRdsFavourites(list: readonly RdsFavourite[], storage: Pick<Storage, 'setItem'> = window.localStorage): string | null {
  try {
    storage.setItem(FAVOURITES_KEY, JSON.stringify(list));
    return null;
  } catch {
    return FAVOURITE_NOT_SAVED;
  }
}
