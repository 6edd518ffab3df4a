import { ContextMenu, type ContextEntry } from '../../kit';
import { visibleSegment } from '../../lib/visibleText';
import { m } from './messages';
import { KindIcon } from './ObjectList';
import type { S3Object } from './s3Model';
import { VisibleText } from '../../lib/VisibleText';

// The gallery's left pane: the listing as a column of names beside the viewer.

export function GalleryFiles({ objects, selected, onOpen, onToggle, menuFor, onDragItems }: {
  objects: readonly S3Object[];
  selected: ReadonlySet<string>;
  /** A click: a folder is entered, a file selected and shown; a double click opens. */
  onOpen: (o: S3Object) => void;
  /** A click with Control or Command: the file joins or leaves the selection. */
  onToggle: (o: S3Object) => void;
  menuFor: (o: S3Object) => ContextEntry[];
  onDragItems: (o: S3Object, e: React.DragEvent) => void;
}) {
  return (
    <nav className="s3-gallery__files" aria-label={m.files}>
      <h3>{m.files}</h3>
      <ul>
        {objects.map((o) => (
          <li key={o.key}>
            <ContextMenu entries={menuFor(o)} label={visibleSegment(o.name)}>
              <button type="button" className="s3-gallery__file" aria-pressed={selected.has(o.key)} draggable onDragStart={(e) => onDragItems(o, e)} onClick={(e) => (!o.isFolder && (e.ctrlKey || e.metaKey) ? onToggle(o) : onOpen(o))} onDoubleClick={() => onOpen(o)}>
                <KindIcon o={o} size={13} />
                <span><VisibleText text={o.name} segment /></span>
              </button>
            </ContextMenu>
          </li>
        ))}
      </ul>
    </nav>
  );
}
