import { File, Folder } from 'lucide-react';
import { ContextMenu, type ContextEntry } from '../../kit';
import { m } from './messages';
import type { S3Object } from './s3Model';

// The gallery's left pane: the listing as a column of names beside the viewer.

export function GalleryFiles({ objects, selectedKey, onOpen, menuFor, onDragItems }: {
  objects: readonly S3Object[];
  selectedKey: string;
  onOpen: (o: S3Object) => void;
  menuFor: (o: S3Object) => ContextEntry[];
  onDragItems: (o: S3Object, e: React.DragEvent) => void;
}) {
  return (
    <nav className="s3-gallery__files" aria-label={m.files}>
      <h3>{m.files}</h3>
      <ul>
        {objects.map((o) => (
          <li key={o.key}>
            <ContextMenu entries={menuFor(o)} label={o.name}>
              <button type="button" className="s3-gallery__file" aria-selected={o.key === selectedKey} draggable onDragStart={(e) => onDragItems(o, e)} onClick={() => onOpen(o)}>
                {o.isFolder ? <Folder size={13} aria-hidden /> : <File size={13} aria-hidden />}
                <span>{o.name}</span>
              </button>
            </ContextMenu>
          </li>
        ))}
      </ul>
    </nav>
  );
}
