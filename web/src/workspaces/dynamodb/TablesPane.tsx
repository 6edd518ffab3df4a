import { RefreshCw } from 'lucide-react';
import { FavouritesList } from '../../components/Favourites';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, VirtualList } from '../../kit';
import { favouriteSummary, sameFavourite } from './dynamodbModel';
import { m } from './messages';
import type { QueryFavourites } from './useQueryFavourites';
import type { TableList } from './useTableList';
import type { TableRead } from './useTableRead';

// The left pane: the scope's tables, a page at a time, and the saved reads under them.

const tableKey = (t: string) => t;

export function TablesPane({ profile, list, reader, favourites }: { profile: string; list: TableList; reader: TableRead; favourites: QueryFavourites }) {
  const { tables, nextTable, answeredRegion, listLoading, listError, filter, setFilter, shownTables, loadTables } = list;
  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !tables) listBody = <div style={{ padding: 10 }}><Notice>{listError}</Notice></div>;
  else if (!tables) listBody = listLoading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (tables.length === 0) listBody = <EmptyState title={m.noTables} />;
  else if (shownTables.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shownTables}
        itemKey={tableKey}
        label={m.paneTitle}
        rowHeight={28}
        itemClassName="ddb__item"
        selected={reader.table}
        onOpen={reader.selectTable}
        itemProps={(t) => ({ 'data-table': t })}
        renderItem={(t) => t}
        footer={
          nextTable && (
            <Button variant="ghost" onClick={() => void loadTables(nextTable, false)}>
              {m.loadMore}
            </Button>
          )
        }
      />
    );

  return (
    <div className="ddb__list">
      <ResourcePane
        title={m.paneTitle}
        actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={listLoading} onClick={() => void loadTables(null, true)} disabled={!profile} />}
        search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
        scope={<ScopeLine profile={profile} region={answeredRegion} count={tables?.length} more={!!nextTable} />}
      >
        {listBody}
      </ResourcePane>
      <FavouritesList
        rows={favourites.favourites.map((f) => ({
          id: f.id,
          identifier: favouriteSummary(f.table, f.form),
          label: f.label,
          kind: m.operations[f.form.operation][0],
          details: [`profile ${f.profile}`, f.region],
          current: !!reader.table && sameFavourite(f, profile, answeredRegion, reader.table, reader.form),
          elsewhere: f.profile !== profile || f.region !== answeredRegion,
        }))}
        emptyText={m.favouriteEmpty}
        onSelect={(id) => { const f = favourites.favourites.find((x) => x.id === id); if (f) void favourites.runFavourite(f); }}
        onRemove={favourites.removeFavourite}
      />
    </div>
  );
}
