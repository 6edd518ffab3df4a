import { useEffect, useRef, useState } from 'react';
import { cleanLabel } from '../../components/favourites';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { readSetting, writeSetting } from '../../lib/storage';
import { FAVOURITES_KEY, buildReadRequest, readFavourites, sameFavourite, type Favourite } from './dynamodbModel';
import { m } from './messages';
import type { TableRead } from './useTableRead';

// Saved reads: kept in settings, run from the list or from an open request, and when one belongs
// to another profile or region, the scope is switched first and the read runs once its list is in.

interface Scope {
  profile: string;
  answeredRegion: string;
  tables: string[] | null;
  reader: TableRead;
  profiles: WorkspaceProps['profiles'];
  onSwitchScope: WorkspaceProps['onSwitchScope'];
  onContextChange: WorkspaceProps['onContextChange'];
  open: WorkspaceProps['open'];
}

export function useQueryFavourites({ profile, answeredRegion, tables, reader, profiles, onSwitchScope, onContextChange, open }: Scope) {
  const [favourites, setFavourites] = useState<Favourite[]>(() => readFavourites(readSetting(FAVOURITES_KEY)));
  const [dialog, setDialog] = useState(false);
  const [pendingFavourite, setPendingFavourite] = useState<Favourite | null>(null);
  const handledOpen = useRef<number | null>(null);
  const { table, detail, form } = reader;

  const storeFavourites = (list: Favourite[]) => {
    setFavourites(list);
    writeSetting(FAVOURITES_KEY, JSON.stringify(list));
  };

  const runFavourite = async (fav: Favourite) => {
    if (profiles && !profiles.includes(fav.profile)) return reader.setError(m.missingProfile(fav.profile));
    if (fav.profile !== profile || fav.region !== answeredRegion || !tables) {
      setPendingFavourite(fav);
      onSwitchScope?.(fav.profile, fav.region);
      return;
    }
    reader.chooseTable(fav.table);
    onContextChange({ resource: fav.table, region: answeredRegion });
    reader.setForm(fav.form);
    reader.setShowFilter(!!(fav.form.filterExpression || fav.form.projectionExpression || fav.form.namesJson || fav.form.valuesJson));
    const d = await reader.describe(fav.table);
    if (d) reader.run(d, fav.form);
  };

  // A favourite waiting for its scope runs once that scope's list is in.
  useEffect(() => {
    if (!pendingFavourite || !tables) return;
    if (pendingFavourite.profile !== profile || pendingFavourite.region !== answeredRegion) return;
    const fav = pendingFavourite;
    setPendingFavourite(null);
    void runFavourite(fav);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tables, answeredRegion, profile, pendingFavourite]);

  // An open request: a table name, or "favourite:{id}".
  useEffect(() => {
    if (!open || handledOpen.current === open.nonce) return;
    if (open.id.startsWith('favourite:')) {
      const fav = favourites.find((f) => `favourite:${f.id}` === open.id);
      if (!fav) return;
      handledOpen.current = open.nonce;
      void runFavourite(fav);
    } else if (tables?.includes(open.id)) {
      handledOpen.current = open.nonce;
      reader.selectTable(open.id);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, tables]);

  const current = table ? favourites.find((f) => sameFavourite(f, profile, answeredRegion, table, form)) : undefined;
  const toggleFavourite = () => {
    if (!table || !detail) return;
    if (current) return storeFavourites(favourites.filter((f) => f !== current));
    const built = buildReadRequest(detail, form);
    if ('error' in built) return reader.setError(built.error);
    setDialog(true);
  };

  /** Keeps the table's read as written under the label given, unless the same read is kept already. */
  const addFavourite = (tableName: string, label: string) => {
    if (!favourites.some((f) => sameFavourite(f, profile, answeredRegion, tableName, form))) {
      storeFavourites([...favourites, { id: crypto.randomUUID(), profile, region: answeredRegion, table: tableName, form, ...(cleanLabel(label) ? { label: cleanLabel(label) } : {}) }]);
    }
    return true;
  };

  const removeFavourite = (id: string) => storeFavourites(favourites.filter((f) => f.id !== id));

  return { favourites, dialog, setDialog, current, runFavourite, toggleFavourite, addFavourite, removeFavourite };
}

export type QueryFavourites = ReturnType<typeof useQueryFavourites>;
