import { RefreshCw } from 'lucide-react';
import { FavouriteDialog, FavouritesList, type FavouriteRow } from '../../components/Favourites';
import { IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, StatusChip, VirtualList } from '../../kit';
import { useOpenIn } from '../../tabs/openIn';
import { useResourceRoute } from '../../tabs/SplitHost';
import { m } from './messages';
import { collapseWhitespace, connectionLine, connectionsOf, favouriteDetails, rdsTargetKey, targetKindLine, withLabel, type RdsFavourite, type SavedConnection } from './rdsModel';
import type { RdsFavourites } from './useRdsFavourites';
import type { RdsTargets } from './useRdsTargets';

// The left pane: the targets of the profile and region with their last connection, and under
// them the favourite statements with their rename and add dialogs.

const rdsRowKey = (t: { id: string }) => t.id;

export function RdsListPane({ profile, profiles, saved, targets, favourites: fav, onSelect }: {
  profile: string;
  profiles: readonly string[];
  saved: SavedConnection[];
  targets: RdsTargets;
  favourites: RdsFavourites;
  onSelect: (t: RdsTargets['shown'][number]) => void;
}) {
  const route = useResourceRoute();
  const openIn = useOpenIn();
  const { all, shown, listLoading, listError, filter, setFilter, selected, answeredRegion, loadList } = targets;
  const { favourites, favouriteNotice, setFavouriteNotice, renaming, setRenaming, adding, setAdding, openFavourite, changeFavourites } = fav;

  let listBody;
  if (!profile.trim()) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError) listBody = <div className="rds__pad"><Notice>{m.loadFailed(listError)}</Notice></div>;
  else if (!all) listBody = <LoadingLine label={m.loadingTargets} />;
  else if (all.length === 0) listBody = <ListHint>{m.noTargets}</ListHint>;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={rdsRowKey}
        label={m.paneLabel}
        rowHeight={60}
        itemClassName="rds__item"
        selected={selected?.id ?? null}
        onOpen={onSelect}
        itemProps={(t) => ({ 'data-target': t.identifier, ...route(t.id) })}
        renderItem={(t) => {
          const recent = connectionsOf(saved, rdsTargetKey(profile, answeredRegion, t.identifier))[0];
          return (
            <>
              <div className="rds__item-title">
                <span>{t.identifier}</span>
                {t.status !== 'available' && <StatusChip tone="warning">{t.status}</StatusChip>}
              </div>
              <div className="rds__item-sub">{targetKindLine(t)}</div>
              <div className="rds__item-sub">{connectionLine(recent)}</div>
            </>
          );
        }}
      />
    );

  const favouriteRows: FavouriteRow[] = favourites.map((f) => ({
    id: f.id,
    identifier: collapseWhitespace(f.sql),
    label: f.label,
    kind: m.sqlKind,
    details: favouriteDetails(f),
    current: false,
    elsewhere: f.profile !== profile || f.region !== answeredRegion,
  }));

  return (
    <div className="rds__list">
      <ResourcePane
        title={m.paneTitle}
        label={m.paneLabel}
        actions={<IconButton label={m.refreshList} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadList(true)} disabled={!profile.trim()} />}
        search={all && all.length > 0 ? <SearchField label={m.filter} value={filter} onChange={setFilter} /> : undefined}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={all?.length} />}
      >
        {listBody}
      </ResourcePane>
      {favouriteNotice && <div className="rds__pad"><Notice>{favouriteNotice}</Notice></div>}
      <FavouritesList
        rows={favouriteRows}
        emptyText={m.favouritesEmpty}
        onSelect={(id) => {
          const f = favourites.find((x) => x.id === id);
          if (f) openFavourite(f);
        }}
        onRemove={(id) => changeFavourites(favourites.filter((x) => x.id !== id))}
        onRename={(id) => setRenaming(favourites.find((x) => x.id === id) ?? null)}
        onOpenIn={(id, mode) => {
          const f = favourites.find((x) => x.id === id);
          if (!f) return;
          if (!profiles.includes(f.profile)) setFavouriteNotice(m.profileMissing(f.profile));
          else openIn(mode, `favourite:${f.id}`, { profile: f.profile, region: f.region });
        }}
      />
      <FavouriteDialog
        open={renaming !== null}
        renaming
        initialLabel={renaming?.label ?? ''}
        labelPlaceholder={m.favouriteLabel}
        onClose={() => setRenaming(null)}
        onSubmit={(label) => {
          if (!renaming) return true;
          changeFavourites(favourites.map((x) => (x.id === renaming.id ? withLabel(x, label) : x)));
          return true;
        }}
      >
        {renaming && <pre className="rds__sql mono">{renaming.sql}</pre>}
        {renaming && <p className="rds__hint">{m.favouriteOpens(renaming.target, renaming.database, renaming.profile, renaming.region)}</p>}
      </FavouriteDialog>
      <FavouriteDialog
        open={adding !== null && selected !== null}
        labelPlaceholder={m.favouriteLabel}
        addTitle={m.addFavourite}
        focusLabel
        onClose={() => setAdding(null)}
        onSubmit={(label) => {
          if (!adding || !selected) return true;
          const base: RdsFavourite = { id: crypto.randomUUID(), profile, region: answeredRegion, target: selected.identifier, database: adding.database, sql: adding.sql };
          changeFavourites([...favourites, withLabel(base, label)]);
          return true;
        }}
      >
        {adding && selected && <pre className="rds__sql mono">{adding.sql}</pre>}
        {adding && selected && <p className="rds__hint">{m.favouriteOpens(selected.identifier, adding.database, profile, answeredRegion)}</p>}
      </FavouriteDialog>
    </div>
  );
}
