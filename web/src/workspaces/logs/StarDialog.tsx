import { useEffect, useState } from 'react';
import { FavouriteDialog } from '../../components/Favourites';
import { SegmentedControl } from '../../kit';
import { favouriteTitle, type FavouriteKind, type FavouriteView, type LogsFavourite } from './logsModel';
import { m } from './messages';

// The dialog that stars a query or filter of the open groups, or renames a favourite.

/** What the star of a view would save: the view's kind and text, on the groups worked on. */
export interface StarRequest {
  kind: FavouriteKind;
  text: string;
  view?: FavouriteView;
}

export type Starring = { add: StarRequest } | { renaming: LogsFavourite };

/** Adds a query or filter to the favourites, or renames one. */
export function StarDialog({ request, renaming, profile, region, groups, onClose, onSave, onRename }: {
  request: StarRequest | null;
  renaming: LogsFavourite | null;
  profile: string;
  region: string;
  groups: string[];
  onClose: () => void;
  onSave: (f: LogsFavourite) => void;
  onRename: (id: string, label: string) => void;
}) {
  const [only, setOnly] = useState(true);
  useEffect(() => {
    if (request) setOnly(request.kind === 'insights' && groups.length > 0);
  }, [request]);
  const text = request?.text ?? renaming?.text ?? '';
  const onlyGroups = only && groups.length > 0;
  return (
    <FavouriteDialog
      open={!!request || !!renaming}
      renaming={!!renaming}
      initialLabel={renaming?.label ?? ''}
      labelPlaceholder={renaming ? favouriteTitle(renaming) : m.favouriteLabelPlaceholder}
      focusLabel
      onClose={onClose}
      onSubmit={(label) => {
        if (renaming) onRename(renaming.id, label);
        else if (request) {
          const trimmed = label.trim();
          onSave({
            id: crypto.randomUUID(),
            kind: request.kind,
            text: request.text,
            ...(request.kind === 'filter' ? { view: request.view ?? 'search' } : {}),
            ...(trimmed ? { label: trimmed.slice(0, 80) } : {}),
            scope: onlyGroups ? { profile, region, logGroups: groups } : 'any',
          });
        }
        return true;
      }}
    >
      <pre className="logs__favourite-text mono">{text}</pre>
      {request && (
        <>
          <SegmentedControl
            label={m.appliesTo}
            value={onlyGroups ? 'groups' : 'any'}
            onChange={(v) => setOnly(v === 'groups')}
            options={[...(groups.length ? [{ value: 'groups' as const, label: m.onlyTheseGroups }] : []), { value: 'any' as const, label: m.anyGroup }]}
          />
          <p className="logs__favourite-note">
            {(onlyGroups ? m.favouriteGroupsNote(groups, profile, region) : m.favouriteAnyNote) + (request.kind === 'insights' ? m.favouriteQueryNote : '')}
          </p>
        </>
      )}
    </FavouriteDialog>
  );
}
