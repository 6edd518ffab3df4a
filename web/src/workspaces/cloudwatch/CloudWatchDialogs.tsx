import { useEffect, useRef, useState } from 'react';
import { FavouriteDialog } from '../../components/Favourites';
import { Button, ModalDialog } from '../../kit';
import { favouriteMatches, type DashboardFavourite } from './cloudwatchModel';
import { m } from './messages';

// The workspace's dialogs: naming a new dashboard, confirming a re-read that replaces edits, and
// starring (or renaming the favourite of) a dashboard.

export function NameDialog({ open, title, initial, profile, region, onCreate, onClose }: { open: boolean; title: string; initial: string; profile: string; region: string; onCreate: (name: string) => void; onClose: () => void }) {
  const [name, setName] = useState(initial);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) setName(initial);
  }, [open, initial]);
  const create = () => {
    if (!name.trim()) return;
    onCreate(name.trim());
    onClose();
  };
  return (
    <ModalDialog open={open} title={title} onClose={onClose} initialFocusRef={ref} onEnter={create}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <label className="form-field">
          {m.name}
          <input ref={ref} className="input" placeholder={m.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <p style={{ margin: 0, fontSize: 'var(--text-xs)', color: 'var(--text-secondary)' }}>{m.savedNote(profile, region)}</p>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <Button variant="ghost" onClick={onClose}>{m.cancel}</Button>
          <Button variant="primary" disabled={!name.trim()} onClick={create}>{m.create}</Button>
        </div>
      </div>
    </ModalDialog>
  );
}

export function ReplaceDialog({ fileName, onCancel, onReplace }: { fileName: string | null; onCancel: () => void; onReplace: () => void }) {
  return (
    <ModalDialog open={fileName !== null} title={m.replaceTitle} onClose={onCancel}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <p style={{ margin: 0 }}>{fileName !== null ? m.replaceBody(fileName) : ''}</p>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <Button variant="ghost" onClick={onCancel}>{m.cancel}</Button>
          <Button variant="primary" onClick={onReplace}>
            {m.replaceWithFile}
          </Button>
        </div>
      </div>
    </ModalDialog>
  );
}

/** What the star dialog is about: the open dashboard, or a favourite being renamed. */
export type Starring = { renaming?: DashboardFavourite };

export function StarDialog({ starring, openedRef, favourites, onSave, onClose }: {
  starring: Starring | null;
  openedRef: { profile: string; region: string; name: string; localId?: string } | null;
  favourites: DashboardFavourite[];
  onSave: (next: DashboardFavourite[]) => void;
  onClose: () => void;
}) {
  return (
    <FavouriteDialog
      open={!!starring}
      renaming={!!starring?.renaming}
      initialLabel={starring?.renaming?.label ?? ''}
      labelPlaceholder={m.favouritePlaceholder}
      focusLabel
      onClose={onClose}
      onSubmit={(label) => {
        const clean = label.trim();
        if (starring?.renaming) {
          const id = starring.renaming.id;
          onSave(favourites.map((f) => (f.id === id ? { ...f, label: clean || undefined } : f)));
          return true;
        }
        if (!openedRef || favourites.some((f) => favouriteMatches(f, openedRef))) return true;
        onSave([
          ...favourites,
          { id: crypto.randomUUID(), profile: openedRef.profile, region: openedRef.region, dashboardName: openedRef.name, ...(openedRef.localId ? { localId: openedRef.localId } : {}), ...(clean ? { label: clean } : {}) },
        ]);
        return true;
      }}
    >
      {!starring?.renaming && openedRef && (
        <>
          <label className="form-field">
            {m.dashboardField}
            <input className="input mono" readOnly value={openedRef.name} />
          </label>
          <p style={{ margin: 0, fontSize: 'var(--text-xs)', color: 'var(--text-secondary)' }}>{m.favouriteNote(openedRef.profile, openedRef.region)}</p>
        </>
      )}
    </FavouriteDialog>
  );
}
