import { ArrowLeft, ArrowRight, ArrowUp, Download, FilePlus, FolderPlus, Link as LinkIcon, MoreHorizontal, RefreshCw, Star, Trash2, Upload } from 'lucide-react';
import { useRef, type MutableRefObject, type ReactNode } from 'react';
import { Button, ContextMenu, DropdownMenu, EmptyState, IconButton, ListHint, LoadingLine, MenuItem, MenuLabel, MenuSeparator, Notice, StatusChip, Toolbar, type ContextEntry } from '../../kit';
import { formatSize } from '../../lib/format';
import { countText } from './folderListing';
import { m } from './messages';
import { ObjectList } from './ObjectList';
import type { ListSort, S3Object, SortField } from './s3Model';

// The list view of the current folder, search or trash: its toolbar (history, address, favourite,
// selection actions, search, folder and file actions), the table and the status line. On a narrow
// list the selection's buttons and the new file and folder buttons fold into one "File actions" menu.

export interface ListViewProps {
  objects: readonly S3Object[];
  prefix: string;
  searching: boolean;
  trash: boolean;
  readOnly: boolean;
  loading: boolean;
  revalidating: boolean;
  /** Whether every page of the folder is loaded (a search is always complete). */
  complete: boolean;
  /** A further page of the folder is on its way. */
  loadingMore: boolean;
  /** Why the listing failed, shown in place of the rows with a retry. */
  listError: string | null;
  onRetry: () => void;
  onNearEnd: () => void;
  /** The row to take the focus as the list comes back (the file a closed viewer showed). */
  focusKey?: MutableRefObject<string | null>;
  notice: string | null;
  address: string;
  onAddress: (text: string) => void;
  onOpenAddress: () => void;
  onResetAddress: () => void;
  canBack: boolean;
  canForward: boolean;
  onBack: () => void;
  onForward: () => void;
  onUp: () => void;
  favourite: boolean;
  onToggleFavourite: () => void;
  filter: string;
  onFilter: (text: string) => void;
  onSearch: () => void;
  selected: ReadonlySet<string>;
  selectedObjects: readonly S3Object[];
  onSelect: (keys: Set<string>) => void;
  cut: ReadonlySet<string>;
  sort: ListSort;
  onSort: (field: SortField) => void;
  onOpen: (o: S3Object) => void;
  onPrefetch: (o: S3Object) => void;
  menuFor: (o: S3Object) => ContextEntry[];
  backgroundMenu: ContextEntry[];
  markFor: (o: S3Object) => ReactNode;
  onDragItems: (o: S3Object, e: React.DragEvent) => void;
  onDownloadSelected: () => void;
  onLinkSelected: () => void;
  onDeleteSelected: () => void;
  onNewFolder: () => void;
  onNewFile: () => void;
  onSelectAll: () => void;
  onUpload: () => void;
  onEmptyTrash: () => void;
  onRefresh: () => void;
  mappingsButton: ReactNode;
}

export function ListView(p: ListViewProps) {
  const total = p.objects.reduce((sum, o) => sum + o.size, 0);
  // A folder entered or left by key: the list of the next folder takes the focus when it comes
  // (the list gives way to a loading line meanwhile).
  const refocus = useRef<readonly S3Object[] | null>(null);
  const canUp = !!p.prefix || p.searching;
  return (
    <section className={p.selected.size > 0 ? 's3-list s3-list--selecting' : 's3-list'} aria-label={m.list}>
      <Toolbar className="s3-list__toolbar">
        <IconButton label={m.back} icon={<ArrowLeft size={14} />} disabled={!p.canBack} onClick={p.onBack} />
        <IconButton label={m.forward} icon={<ArrowRight size={14} />} disabled={!p.canForward} onClick={p.onForward} />
        <IconButton label={m.up} icon={<ArrowUp size={14} />} disabled={!canUp} onClick={p.onUp} />
        <input
          className="input s3-list__address"
          aria-label={m.address}
          value={p.address}
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => p.onAddress(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') p.onOpenAddress();
            if (e.key === 'Escape') p.onResetAddress();
          }}
        />
        <IconButton
          label={p.favourite ? m.favourites.remove : m.favourites.add}
          icon={<Star size={14} fill={p.favourite ? 'currentColor' : 'none'} />}
          pressed={p.favourite}
          onClick={p.onToggleFavourite}
        />
        {p.selected.size > 0 && (
          <>
            <StatusChip>{m.selectedChip(p.selected.size)}</StatusChip>
            <span className="s3-list__wide">
              <IconButton label={m.downloadSelected} icon={<Download size={14} />} onClick={p.onDownloadSelected} />
              <IconButton label={m.getLinkSelected} tooltip={p.selectedObjects.length > 1 ? m.getLinkOnlyOne : undefined} icon={<LinkIcon size={14} />} disabled={p.selectedObjects.length !== 1 || p.selectedObjects[0].isFolder} onClick={p.onLinkSelected} />
              <IconButton label={m.deleteSelected} icon={<Trash2 size={14} />} onClick={p.onDeleteSelected} />
              <Button title={m.deselectAll} onClick={() => p.onSelect(new Set())}>{m.clear}</Button>
            </span>
          </>
        )}
        <input
          className="input s3-list__search"
          type="search"
          aria-label={m.searchLabel}
          placeholder={p.searching ? m.resultsPlaceholder : m.searchPlaceholder}
          value={p.filter}
          onChange={(e) => p.onFilter(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && p.onSearch()}
        />
        {p.trash && p.objects.length > 0 && <Button variant="danger" onClick={p.onEmptyTrash}>{m.emptyTrash}</Button>}
        <span className="s3-list__wide">
          <IconButton label={m.newFolder} icon={<FolderPlus size={14} />} disabled={p.readOnly} onClick={p.onNewFolder} />
          <IconButton label={m.menu.newFile} icon={<FilePlus size={14} />} disabled={p.readOnly} onClick={p.onNewFile} />
        </span>
        <span className="s3-list__narrow">
          <DropdownMenu label={m.fileActions} align="end" trigger={<IconButton label={m.fileActions} icon={<MoreHorizontal size={14} />} />}>
            <MenuLabel>{m.actions}</MenuLabel>
            {p.selected.size > 0 ? (
              <>
                <MenuItem icon={<Download size={13} />} onSelect={p.onDownloadSelected}>{m.menu.download}</MenuItem>
                <MenuItem icon={<Trash2 size={13} />} tone="danger" onSelect={p.onDeleteSelected}>{m.menu.delete}</MenuItem>
                <MenuItem onSelect={() => p.onSelect(new Set())}>{m.clearSelection}</MenuItem>
              </>
            ) : (
              <MenuItem onSelect={p.onSelectAll}>{m.selectAll}</MenuItem>
            )}
            <MenuSeparator />
            <MenuItem icon={<FilePlus size={13} />} disabled={p.readOnly} onSelect={p.onNewFile}>{m.menu.newFile}</MenuItem>
            <MenuItem icon={<FolderPlus size={13} />} disabled={p.readOnly} onSelect={p.onNewFolder}>{m.menu.newFolder}</MenuItem>
          </DropdownMenu>
        </span>
        <IconButton label={m.menu.uploadFiles} icon={<Upload size={14} />} disabled={p.readOnly} onClick={p.onUpload} />
        {p.mappingsButton}
        <IconButton label={p.revalidating ? m.refreshing : m.refresh} icon={<RefreshCw size={14} />} busy={p.revalidating || p.loading} onClick={p.onRefresh} />
      </Toolbar>
      {p.notice && <Notice tone="warning">{p.notice}</Notice>}
      {p.trash && <ListHint>{m.trashNote}</ListHint>}
      <ContextMenu entries={p.trash ? [] : p.backgroundMenu} label={m.list}>
        <div className="s3-list__area" onClick={(e) => e.target === e.currentTarget && p.onSelect(new Set())}>
          {p.listError && p.objects.length === 0 ? (
            <EmptyState
              title={m.listFailedTitle}
              description={<span role="alert">{p.listError}</span>}
              action={<Button onClick={p.onRetry}>{m.retry}</Button>}
            />
          ) : p.loading ? (
            <LoadingLine label={m.loadingContents} />
          ) : (
            <ObjectList
              objects={p.objects}
              searching={p.searching}
              trash={p.trash}
              sort={p.sort}
              onSort={p.onSort}
              selected={p.selected}
              cut={p.cut}
              onSelect={p.onSelect}
              onSelectAll={p.onSelectAll}
              onNearEnd={p.onNearEnd}
              onOpen={p.onOpen}
              onParent={canUp ? p.onUp : undefined}
              refocus={refocus}
              focusKey={p.focusKey}
              onPrefetch={p.onPrefetch}
              menuFor={p.menuFor}
              onDragItems={p.onDragItems}
              markFor={p.markFor}
            />
          )}
        </div>
      </ContextMenu>
      {p.listError && p.objects.length > 0 && (
        <Notice tone="error" className="s3-list__more-failed">
          <span>{p.listError}</span> <Button onClick={p.onRetry}>{m.retry}</Button>
        </Notice>
      )}
      <footer className="s3-list__status" role="status">
        {/* A listing that failed before its first page counts nothing: no "0 items" under the error. */}
        {!(p.listError && p.objects.length === 0) && (
          <>
            <span>{countText(p.objects.length, p.complete)}</span>
            {p.loadingMore && <span className="s3-list__more">{m.loadingMore}</span>}
            <span>{p.selected.size > 0 ? m.selectedChip(p.selected.size) : m.totalSize(formatSize(total))}</span>
          </>
        )}
      </footer>
    </section>
  );
}
