import { RefreshCw, Star } from 'lucide-react';
import { FavouriteDialog } from '../../components/Favourites';
import { useRowKeys } from '../../components/table/useRowKeys';
import CopyTitle from '../../controls/CopyTitle';
import { Button, EmptyState, IconButton, ListHint, LoadingLine, Notice, SearchField, StatusChip } from '../../kit';
import { favouriteSummary, itemColumns, type Item, readKeys, tableSizeText, valueText } from './dynamodbModel';
import { m } from './messages';
import { ReadFormView } from './ReadFormView';
import type { QueryFavourites } from './useQueryFavourites';
import type { TableRead } from './useTableRead';

// The chosen table in the middle: its schema, the read being written, the page of items it
// answered, and the dialog that keeps the read as a favourite.

export function TableView({ profile, answeredRegion, reader, favourites }: { profile: string; answeredRegion: string; reader: TableRead; favourites: QueryFavourites }) {
  const { table, detail, describing, error, form, page, pageNumber, reading, search, selectedItem } = reader;
  if (!table) return <EmptyState title={m.exploreTitle} description={m.exploreBody} />;
  if (!detail) return describing ? <LoadingLine label={m.readingSchema} /> : error ? <Notice>{error}</Notice> : null;
  const keys = readKeys(detail, form);
  const columns = page ? itemColumns(page.items, [keys.partition, keys.sort]) : [];
  const needle = search.trim().toLowerCase();
  const items = page ? page.items.filter((i) => !needle || Object.entries(i).some(([k, v]) => k.toLowerCase().includes(needle) || valueText(v).toLowerCase().includes(needle))) : [];
  return (
    <div className="ddb__table">
      <div className="ddb__head">
        <CopyTitle value={detail.name} copies={[{ label: 'ARN', value: detail.arn }]} />
        {detail.status !== 'ACTIVE' && <StatusChip tone="warning">{detail.status}</StatusChip>}
        <span className="ddb__muted" title={m.itemsTooltip}>{m.itemsLine(detail.itemCount, tableSizeText(detail.sizeBytes))}</span>
        <span className="spacer" />
        <IconButton label={m.reloadSchema} icon={<RefreshCw size={14} />} busy={describing} onClick={() => void reader.describe(detail.name, true)} />
        <IconButton label={favourites.current ? m.removeFavourite : m.addFavourite} icon={<Star size={14} fill={favourites.current ? 'currentColor' : 'none'} />} onClick={favourites.toggleFavourite} />
      </div>
      <dl className="ddb__summary">
        <div><dt>{m.partitionKey}</dt><dd>{`${detail.partitionKey.name} (${detail.partitionKey.kind})`}</dd></div>
        <div><dt>{m.sortKey}</dt><dd>{detail.sortKey ? `${detail.sortKey.name} (${detail.sortKey.kind})` : m.none}</dd></div>
        <div><dt>{detail.indexes.length === 1 ? m.index : m.indexes}</dt><dd>{detail.indexes.map((i) => i.name).join(', ') || m.none}</dd></div>
      </dl>
      <ReadFormView detail={detail} reader={reader} />
      {error && <Notice>{error}</Notice>}
      {!page ? (
        reading ? <LoadingLine label={m.readingItems} /> : <EmptyState title={m.noItemsLoaded} description={m.noItemsBody(m.run[form.operation], form.indexName || detail.name)} />
      ) : (
        <section className="ddb__results" aria-label="Items">
          <div className="ddb__row">
            <span className="ddb__status">{m.status(pageNumber, page.count, page.scannedCount, page.consumedCapacity)}</span>
            <span className="spacer" />
            <SearchField label={m.search} value={search} onChange={reader.setSearch} />
            <Button disabled={!page.nextKey || reading} onClick={reader.readNext}>{m.nextPage}</Button>
          </div>
          <span className="ddb__muted">{m.searchHint}</span>
          {items.length === 0 ? (
            <ListHint>{(page.items.length > 0 ? m.noSearchMatch : m.noItems) + (page.nextKey ? m.morePages : '')}</ListHint>
          ) : (
            <ItemsTable items={items} columns={columns} selectedItem={selectedItem} onOpen={reader.setSelectedItem} />
          )}
        </section>
      )}
      <FavouriteDialog
        open={favourites.dialog}
        labelPlaceholder={m.favouritePlaceholder}
        onClose={() => favourites.setDialog(false)}
        onSubmit={(label) => favourites.addFavourite(detail.name, label)}
      >
        <div className="mono">{favouriteSummary(detail.name, form)}</div>
        <div className="ddb__muted">{m.favouriteRuns(profile, answeredRegion)}</div>
      </FavouriteDialog>
    </div>
  );
}

/** The items of the page: one Tab stop, a row opens its item by click, Enter or Space. */
function ItemsTable({ items, columns, selectedItem, onOpen }: { items: readonly Item[]; columns: readonly string[]; selectedItem: Item | null; onOpen: (item: Item) => void }) {
  const keys = useRowKeys({ count: items.length, label: m.itemsTable, selected: selectedItem ? items.indexOf(selectedItem) : -1, onOpen: (i) => onOpen(items[i]) });
  return (
    <div className="ddb__grid">
      <table {...keys.tableProps}>
        <thead><tr>{columns.map((c) => <th key={c}>{c}</th>)}</tr></thead>
        <tbody>
          {items.map((item, i) => (
            <tr key={i} aria-selected={item === selectedItem} {...keys.rowProps(i)}>
              {columns.map((c) => <td key={c} title={item[c] ? JSON.stringify(item[c], null, 2) : m.missing}>{valueText(item[c])}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
