import { FilePlus, LayoutDashboard, Plus, RefreshCw, Upload } from 'lucide-react';
import { FavouritesList } from '../../components/Favourites';
import { useResourceRoute } from '../../tabs/SplitHost';
import { IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import type { DashboardEntry, DashboardFavourite, LocalDashboard } from './cloudwatchModel';
import { m } from './messages';
import type { Opened } from './useOpenDashboard';

// The left pane: my dashboards on this machine, the dashboards in AWS, and the favourites.

const awsKey = (d: DashboardEntry) => d.name;
const localKey = (d: LocalDashboard) => d.id;

export function DashboardList({ profile, answeredRegion, list, listError, loading, filter, onFilter, mine, shownMine, shownAws, opened, onOpenAws, onOpenLocal, onNew, onImport, onRefresh, favourites, currentFavourite, onChooseFavourite, onRemoveFavourite, onRenameFavourite }: {
  profile: string;
  answeredRegion: string;
  list: { region: string; dashboards: DashboardEntry[] } | null;
  listError: string | null;
  loading: boolean;
  filter: string;
  onFilter: (text: string) => void;
  mine: LocalDashboard[];
  shownMine: LocalDashboard[];
  shownAws: DashboardEntry[];
  opened: Opened | null;
  onOpenAws: (name: string) => void;
  onOpenLocal: (d: LocalDashboard) => void;
  onNew: () => void;
  onImport: () => void;
  onRefresh: () => void;
  favourites: DashboardFavourite[];
  /** The favourite of the open dashboard, if it is one. */
  currentFavourite?: string;
  onChooseFavourite: (id: string) => void;
  onRemoveFavourite: (id: string) => void;
  onRenameFavourite: (id: string) => void;
}) {
  // Rows can be dragged onto the split view or opened beside with Ctrl/Cmd.
  const route = useResourceRoute();
  const favouriteRows = favourites.map((f) => ({
    id: f.id,
    icon: f.localId ? <FilePlus size={13} aria-hidden /> : <LayoutDashboard size={13} aria-hidden />,
    identifier: f.dashboardName,
    label: f.label,
    kind: 'Dashboard',
    details: [`profile ${f.profile}`, f.region, ...(f.localId ? ['on this machine'] : [])],
    current: currentFavourite !== undefined && currentFavourite === f.id,
    elsewhere: f.profile !== profile || f.region !== answeredRegion,
  }));
  let awsBody;
  if (!profile) awsBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError) awsBody = <div style={{ padding: '4px 10px' }}><Notice>{listError}</Notice></div>;
  else if (!list) awsBody = <LoadingLine label={m.loading} />;
  else if (list.dashboards.length === 0) awsBody = <ListHint>{m.none}</ListHint>;
  else if (shownAws.length === 0) awsBody = <ListHint>{m.noMatch}</ListHint>;
  else
    awsBody = (
      <VirtualList
        items={shownAws}
        itemKey={awsKey}
        label={m.inAws}
        rowHeight={28}
        itemClassName="cw-item"
        selected={opened?.kind === 'aws' ? opened.name : null}
        onOpen={(d) => onOpenAws(d.name)}
        itemProps={(d) => ({ 'data-dashboard': d.name, ...route(`dashboard:${d.name}`) })}
        renderItem={(d) => (
          <>
            <LayoutDashboard size={13} aria-hidden />
            <span className="cw-item__name">{d.name}</span>
          </>
        )}
      />
    );

  return (
    <div className="cw-list">
      <ResourcePane
        title={m.paneTitle}
        label={m.context}
        actions={
          <>
            <IconButton label={m.newDashboard} icon={<Plus size={14} />} disabled={!profile} onClick={onNew} />
            <IconButton label={m.importFiles} icon={<Upload size={14} />} disabled={!profile} onClick={onImport} />
            <IconButton label={m.refreshDashboards} icon={<RefreshCw size={14} />} busy={loading} disabled={!profile} onClick={onRefresh} />
          </>
        }
        search={<SearchField label={m.filter} value={filter} onChange={onFilter} />}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={list?.dashboards.length} />}
      >
        <div className="cw-sections" aria-label={m.context} role="group">
          <h3 className="cw-section">{m.mine}</h3>
          {mine.length === 0 ? (
            <ListHint>{m.mineEmpty}</ListHint>
          ) : (
            <VirtualList
              items={shownMine}
              itemKey={localKey}
              label={m.mine}
              rowHeight={28}
              className="cw-local"
              itemClassName="cw-item"
              selected={opened?.kind === 'local' ? opened.id : null}
              onOpen={onOpenLocal}
              itemProps={(d) => ({ 'data-local': d.name, ...route(`local:${d.id}`) })}
              renderItem={(d) => (
                <>
                  <FilePlus size={13} aria-hidden />
                  <span className="cw-item__name">{d.name}</span>
                  {d.region !== answeredRegion && <StatusChip>{d.region}</StatusChip>}
                </>
              )}
            />
          )}
          <h3 className="cw-section">{m.inAws}</h3>
          {awsBody}
        </div>
      </ResourcePane>
      <FavouritesList
        rows={favouriteRows}
        emptyText={m.noFavourites}
        onSelect={onChooseFavourite}
        onRemove={onRemoveFavourite}
        onRename={onRenameFavourite}
      />
    </div>
  );
}
