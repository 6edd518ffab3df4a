import { useState } from 'react';
import { readFavourites, readLocalDashboards, writeFavourites, writeLocalDashboards, type DashboardFavourite, type LocalDashboard } from './cloudwatchModel';

// The dashboards kept on this machine and the favourite dashboards, each written back on change.

export function useDashboardStore() {
  const [locals, setLocals] = useState<LocalDashboard[]>(() => readLocalDashboards());
  const [favourites, setFavourites] = useState<DashboardFavourite[]>(() => readFavourites());

  const saveFavourites = (next: DashboardFavourite[]) => {
    setFavourites(next);
    writeFavourites(next);
  };

  const saveLocals = (next: LocalDashboard[]) => {
    setLocals(next);
    writeLocalDashboards(next);
  };

  return { locals, saveLocals, favourites, saveFavourites };
}

export type DashboardStore = ReturnType<typeof useDashboardStore>;
