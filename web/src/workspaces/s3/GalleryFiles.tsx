import { useCallback, useMemo } from 'react';
import { ContextMenu, VirtualList, type ContextEntry } from '../../kit';
import { visibleSegment } from '../../lib/visibleText';
import { m } from './messages';
import { KindIcon } from './ObjectList';
import type { S3Object } from './s3Model';
import { VisibleText } from '../../lib/VisibleText';

// The gallery's left pane: the listing as a column of names beside the viewer. A folder may hold
// tens of thousands of entries, so only the names in view are drawn and the column is one Tab
// stop (the arrows, Home and End move in it); near its end the next page of the folder is asked for.

/** A name's row: one line, fixed, so that rows are never measured. */
export const GALLERY_ROW_HEIGHT = 26;

const objectKey = (o: S3Object) => o.key;

export function GalleryFiles({ objects, selected, onOpen, onToggle, menuFor, onDragItems, onNearEnd }: {
  objects: readonly S3Object[];
  selected: ReadonlySet<string>;
  /** A click or Enter: a folder is entered, a file selected and shown; a double click opens. */
  onOpen: (o: S3Object) => void;
  /** A click with Control or Command: the file joins or leaves the selection. */
  onToggle: (o: S3Object) => void;
  menuFor: (o: S3Object) => ContextEntry[];
  onDragItems: (o: S3Object, e: React.DragEvent) => void;
  /** The names in view come near the end of those loaded: the folder's next page. */
  onNearEnd?: () => void;
}) {
  // The Tab stop until a key moves the cursor: the first selected file (the one shown).
  const shown = useMemo(() => objects.find((o) => selected.has(o.key))?.key ?? null, [objects, selected]);
  const isSelected = useCallback((o: S3Object) => selected.has(o.key), [selected]);
  const itemProps = useCallback(
    (o: S3Object) => ({
      'data-key': o.key,
      draggable: true,
      onDragStart: (e: React.DragEvent) => onDragItems(o, e),
      onClick: (e: React.MouseEvent) => {
        if (o.isFolder || !(e.ctrlKey || e.metaKey)) return;
        e.preventDefault();
        onToggle(o);
      },
      onDoubleClick: () => onOpen(o),
    }),
    [onDragItems, onToggle, onOpen],
  );
  const wrapRow = useCallback(
    (o: S3Object, row: React.ReactElement) => (
      <ContextMenu entries={() => menuFor(o)} label={visibleSegment(o.name)}>
        {row}
      </ContextMenu>
    ),
    [menuFor],
  );
  return (
    <nav className="s3-gallery__files" aria-label={m.files}>
      <h3>{m.files}</h3>
      <VirtualList
        items={objects}
        itemKey={objectKey}
        label={m.files}
        rowHeight={GALLERY_ROW_HEIGHT}
        fixedHeight
        className="s3-gallery__list"
        itemClassName="s3-gallery__file"
        selected={shown}
        isSelected={isSelected}
        onOpen={onOpen}
        itemProps={itemProps}
        wrapRow={wrapRow}
        onNearEnd={onNearEnd}
        renderItem={(o) => (
          <>
            <KindIcon o={o} size={13} />
            <span>
              <VisibleText text={o.name} segment />
            </span>
          </>
        )}
      />
    </nav>
  );
}
