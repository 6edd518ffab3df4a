import { ChevronDown, ChevronRight, Folder } from 'lucide-react';
import { useMemo, useState } from 'react';
import { Button, ModalDialog } from '../../kit';
import { m } from './messages';
import { folderTree, moveAlert, moveProblem, type FolderNode } from './moveModel';
import type { S3Object } from './s3Model';

// The Move dialog: a folder tree of the listing; the choice is checked before anything is copied.

export function MoveDialog({ items, objects, busy, onCancel, onMove }: {
  items: readonly S3Object[];
  objects: readonly S3Object[];
  busy: boolean;
  onCancel: () => void;
  onMove: (destination: string) => void;
}) {
  const tree = useMemo(() => folderTree(objects), [objects]);
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set(['']));
  const [chosen, setChosen] = useState<string | null>(null);
  const toggle = (path: string) =>
    setOpen((o) => {
      const next = new Set(o);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });
  const submit = () => {
    if (chosen === null) return window.alert(m.chooseDestination);
    for (const item of items) {
      const problem = moveProblem(item, chosen);
      if (problem) return window.alert(moveAlert(problem, item.name));
    }
    onMove(chosen);
  };
  const node = (n: FolderNode, depth: number) => {
    const expanded = open.has(n.path);
    const label = n.path === '' ? 'root' : n.name;
    return (
      <li key={n.path} role="treeitem" aria-expanded={n.children.length ? expanded : undefined} aria-selected={chosen === n.path}>
        <div className="s3-tree__row" style={{ paddingLeft: depth * 14 }}>
          {n.children.length > 0 ? (
            <button type="button" className="btn btn--ghost btn--icon" aria-label={expanded ? m.collapse(label) : m.expand(label)} onClick={() => toggle(n.path)}>
              {expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
            </button>
          ) : (
            <span className="s3-tree__spacer" />
          )}
          <button type="button" className="s3-tree__name" onClick={() => setChosen(n.path)}>
            <Folder size={13} aria-hidden /> {n.name}
          </button>
        </div>
        {expanded && n.children.length > 0 && <ul role="group">{n.children.map((c) => node(c, depth + 1))}</ul>}
      </li>
    );
  };
  return (
    <ModalDialog
      open
      title={m.moveTitle}
      onClose={onCancel}
      busy={busy}
      footer={
        <>
          <Button onClick={onCancel} disabled={busy}>{m.cancel}</Button>
          <Button variant="primary" onClick={submit} isLoading={busy} disabled={chosen === null}>{busy ? m.movingBusy : m.moveButton}</Button>
        </>
      }
    >
      <p>{m.moving(items.length)}</p>
      {tree.children.length === 0 ? <p className="list-hint">{m.noFolders}</p> : null}
      <ul className="s3-tree" role="tree" aria-label={m.moveTitle}>{node(tree, 0)}</ul>
      <p>
        {m.destination} <code>{chosen === null ? '' : chosen === '' ? m.rootDestination : chosen}</code>
      </p>
    </ModalDialog>
  );
}
