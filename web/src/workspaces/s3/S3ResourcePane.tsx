import { Database, File, Folder, Sparkles } from 'lucide-react';
import { useMemo, useState } from 'react';
import { FavouriteDialog, FavouritesList } from '../../components/Favourites';
import { Button, ListHint, ResourcePane, SearchField, VirtualList } from '../../kit';
import { formatInteger } from '../../lib/format';
import { visibleText } from '../../lib/visibleText';
import { KIND_HINTS, KIND_WORDS, parseFavouriteUri, type S3Favourite } from './favouritesModel';
import { m } from './messages';
import type { S3Account } from './s3Model';

// The S3 resource pane: the buckets of the page profile, the bucket's navigation and the S3 favourites.

const accountKey = (a: S3Account) => a.id;

/** The accounts whose name or bucket holds the filter text, case-insensitive; all for an empty filter. */
export function filterAccounts(accounts: readonly S3Account[], filter: string): readonly S3Account[] {
  const needle = filter.trim().toLowerCase();
  return needle ? accounts.filter((a) => a.name.toLowerCase().includes(needle) || a.bucketName.toLowerCase().includes(needle)) : accounts;
}

const kindIcon = (f: S3Favourite) => (f.kind === 'glob' ? <Sparkles size={13} aria-hidden /> : f.kind === 'prefix' ? <Folder size={13} aria-hidden /> : <File size={13} aria-hidden />);

export function S3ResourcePane({ profile, accounts, accountId, opening, favourites, onSelect, onRoot, onActivity, onDragOver, onDrop, onOpenFavourite, onRemoveFavourite, onRenameFavourite, onAddFavourite }: {
  /** The profile chosen in the title bar (empty: none). */
  profile: string;
  accounts: readonly S3Account[];
  accountId: string | null;
  opening: string | null;
  favourites: readonly S3Favourite[];
  onSelect: (a: S3Account) => void;
  onRoot: () => void;
  /** Opens the activity log of the selected bucket. */
  onActivity: () => void;
  onDragOver: (a: S3Account, e: React.DragEvent) => void;
  onDrop: (a: S3Account, e: React.DragEvent) => void;
  onOpenFavourite: (f: S3Favourite) => void;
  onRemoveFavourite: (f: S3Favourite) => void;
  onRenameFavourite: (f: S3Favourite, label: string) => void;
  onAddFavourite: () => void;
}) {
  const [renaming, setRenaming] = useState<S3Favourite | null>(null);
  const [filter, setFilter] = useState('');
  const shown = useMemo(() => filterAccounts(accounts, filter), [accounts, filter]);
  const byId = (id: string) => favourites.find((f) => f.id === id);
  return (
    <ResourcePane
      title={m.buckets}
      label={m.resources}
      search={accounts.length > 0 ? <SearchField label={m.filterBuckets} value={filter} onChange={setFilter} /> : undefined}
      scope={accounts.length > 0 ? <div className="scope-line">{m.bucketCount(formatInteger(shown.length), formatInteger(accounts.length), shown.length !== accounts.length)}</div> : undefined}
    >
      {accounts.length === 0 ? (
        <ListHint>
          <strong>{m.noBuckets}</strong>
          {!profile && (
            <>
              <br />
              {m.chooseProfileHint}
            </>
          )}
        </ListHint>
      ) : shown.length === 0 ? (
        <ListHint>{m.noMatchingBuckets}</ListHint>
      ) : (
        <VirtualList
          items={shown}
          itemKey={accountKey}
          label={m.buckets}
          rowHeight={28}
          fixedHeight
          itemClassName="s3-bucket"
          selected={accountId}
          isSelected={(a) => opening === a.bucketName}
          onOpen={onSelect}
          itemProps={(a) => ({ onDragOver: (e) => onDragOver(a, e), onDrop: (e) => onDrop(a, e) })}
          renderItem={(a) => (
            <>
              <Database size={14} aria-hidden />
              <span>{visibleText(a.name)}</span>
              {opening === a.bucketName && <span className="s3-bucket__opening">{m.opening}</span>}
            </>
          )}
        />
      )}
      {accountId && (
        <section className="s3-pane__section" aria-label={m.navigation}>
          <h3>{m.navigation}</h3>
          <Button variant="ghost" onClick={onRoot}>{m.root}</Button>
          <Button variant="ghost" onClick={onActivity}>{m.activity}</Button>
        </section>
      )}
      <FavouritesList
        rows={favourites.map((f) => ({
          id: f.id,
          icon: kindIcon(f),
          identifier: f.uri,
          label: f.label,
          kind: KIND_WORDS[f.kind],
          details: f.profile ? [`profile ${f.profile}`] : [],
          current: false,
          elsewhere: false,
        }))}
        emptyText={m.favourites.empty}
        addLabel={m.favourites.addButton}
        onAdd={onAddFavourite}
        onSelect={(id) => {
          const f = byId(id);
          if (f) onOpenFavourite(f);
        }}
        onRemove={(id) => {
          const f = byId(id);
          if (f) onRemoveFavourite(f);
        }}
        onRename={(id) => setRenaming(byId(id) ?? null)}
      />
      {renaming && (
        <FavouriteDialog
          open
          renaming
          noun="favourite"
          initialLabel={renaming.label ?? ''}
          labelPlaceholder={m.favourites.labelPlaceholder}
          onClose={() => setRenaming(null)}
          onSubmit={(label) => {
            onRenameFavourite(renaming, label);
            return true;
          }}
        />
      )}
    </ResourcePane>
  );
}

/** The dialog that adds a favourite from an S3 URI or pattern. */
export function S3FavouriteDialog({ initialUri, onClose, onSubmit }: { initialUri: string; onClose: () => void; onSubmit: (uri: string, label: string) => boolean }) {
  const [uri, setUri] = useState(initialUri);
  const [left, setLeft] = useState(false);
  const parsed = parseFavouriteUri(uri);
  const showError = !parsed.ok && (left || uri.length > 5);
  return (
    <FavouriteDialog open focusLabel labelPlaceholder={m.favourites.labelPlaceholder} canAdd={parsed.ok} onClose={onClose} onSubmit={(label) => onSubmit(uri, label)}>
      <label className="form-field">
        {m.favourites.uriField}
        <input className="input mono" value={uri} placeholder={m.favourites.uriPlaceholder} onChange={(e) => setUri(e.target.value)} onBlur={() => setLeft(true)} />
      </label>
      {parsed.ok ? (
        <p className="list-hint">{KIND_HINTS[parsed.kind]}</p>
      ) : showError ? (
        <p role="alert" className="tone-danger">{parsed.error}</p>
      ) : (
        <p className="list-hint">{m.favourites.pasteHint}</p>
      )}
    </FavouriteDialog>
  );
}
