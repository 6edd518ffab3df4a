import { MoreHorizontal, Plus } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { Button, DropdownMenu, IconButton, MenuItem, ModalDialog } from '../kit';
import { favouriteOpenMode, readCrossAccountPreference } from './favourites';

export interface FavouriteRow {
  id: string;
  icon?: ReactNode;
  identifier: string;
  label?: string;
  kind: string;
  details: string[];
  current: boolean;
  elsewhere: boolean;
}

export function FavouritesList({ rows, emptyText, onSelect, onRemove, onRename, onOpenIn, onAdd, addLabel = 'Add favourite', headingLevel = 3, className }: {
  rows: readonly FavouriteRow[];
  emptyText: string;
  onSelect: (id: string) => void;
  onRemove: (id: string) => void;
  onRename?: (id: string) => void;
  onOpenIn?: (id: string, mode: 'tab' | 'split') => void;
  onAdd?: () => void;
  addLabel?: string;
  headingLevel?: 2 | 3 | 4;
  className?: string;
}) {
  const Heading = `h${headingLevel}` as 'h3';
  const open = (row: FavouriteRow, modifier: boolean) => {
    if (!onOpenIn) return onSelect(row.id);
    const mode = favouriteOpenMode(row.elsewhere, modifier, readCrossAccountPreference());
    if (mode === 'switch') onSelect(row.id);
    else onOpenIn(row.id, mode);
  };
  return (
    <section className={className} style={{ borderTop: '1px solid var(--border-primary)' }}>
      <div className="toolbar" style={{ minHeight: 30 }}>
        <Heading style={{ flex: 1, margin: 0, fontSize: 'var(--text-meta)', textTransform: 'uppercase', color: 'var(--text-tertiary)' }}>Favourites</Heading>
        {onAdd && <IconButton label={addLabel} icon={<Plus size={13} />} onClick={onAdd} />}
      </div>
      {rows.length === 0 ? (
        <div className="list-hint">{emptyText}</div>
      ) : (
        <ul style={{ listStyle: 'none', margin: 0, padding: 0, maxHeight: 224, overflow: 'auto' }}>
          {rows.map((row) => {
            const name = row.label ?? row.identifier;
            return (
              <li key={row.id} style={{ display: 'flex', alignItems: 'center', background: row.current ? 'var(--bg-selected)' : undefined }}>
                <button
                  type="button"
                  className="btn btn--ghost"
                  style={{ flex: 1, justifyContent: 'flex-start', minWidth: 0 }}
                  aria-label={`${row.kind} ${name}`}
                  title={[row.identifier, ...row.details].join(' · ')}
                  onClick={(e) => open(row, e.metaKey || e.ctrlKey)}
                >
                  {row.icon}
                  <span className={row.label ? undefined : 'mono'} style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{name}</span>
                </button>
                <DropdownMenu trigger={<button type="button" className="btn btn--ghost btn--icon" aria-label={`Actions for favourite ${name}`}><MoreHorizontal size={13} /></button>} align="end">
                  {onOpenIn && <MenuItem onSelect={() => onOpenIn(row.id, 'tab')}>Open in new tab</MenuItem>}
                  {onOpenIn && <MenuItem onSelect={() => onOpenIn(row.id, 'split')}>Open beside</MenuItem>}
                  {onOpenIn && row.elsewhere && <MenuItem onSelect={() => onSelect(row.id)}>Open here, switching account</MenuItem>}
                  {onRename && <MenuItem onSelect={() => onRename(row.id)}>Rename</MenuItem>}
                  <MenuItem tone="danger" onSelect={() => onRemove(row.id)}>Remove from favourites</MenuItem>
                </DropdownMenu>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function FavouriteDialog({ open, renaming = false, initialLabel = '', labelPlaceholder, focusLabel, targetRef, canAdd = true, onSubmit, onClose, noun = 'favourite', addTitle, children }: {
  open: boolean;
  renaming?: boolean;
  initialLabel?: string;
  labelPlaceholder?: string;
  focusLabel?: boolean;
  targetRef?: RefObject<HTMLElement | null>;
  canAdd?: boolean;
  onSubmit: (label: string) => boolean | Promise<boolean>;
  onClose: () => void;
  noun?: string;
  addTitle?: string;
  children?: ReactNode;
}) {
  const [label, setLabel] = useState(initialLabel);
  const labelRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) setLabel(initialLabel);
  }, [open, initialLabel]);
  const title = renaming ? `Rename ${noun}` : addTitle ?? `Add ${noun}`;
  const focusRef = renaming || focusLabel || !targetRef ? labelRef : targetRef;
  return (
    <ModalDialog open={open} title={title} onClose={onClose} initialFocusRef={focusRef}>
      <form
        onSubmit={async (e) => {
          e.preventDefault();
          if (await onSubmit(label)) onClose();
        }}
        style={{ display: 'flex', flexDirection: 'column', gap: 10 }}
      >
        {children}
        <label className="form-field">
          Label (optional)
          <input ref={labelRef} className="input" maxLength={80} placeholder={labelPlaceholder} value={label} onChange={(e) => setLabel(e.target.value)} />
        </label>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="primary" type="submit" disabled={!renaming && !canAdd}>{renaming ? 'Save' : title}</Button>
        </div>
      </form>
    </ModalDialog>
  );
}
