import { useEffect, useMemo, useState } from 'react';
import { Button, ContextMenu, Notice, type ContextEntry } from '../../../kit';
import { formatMoment } from '../../../lib/format';
import { m } from './messages';
import { buildTree, copyName, filterTree, hasSource, RELATION_KINDS, type BrowseState, type DbObject, type Introspection, type TreeNode } from './model';

// The database's objects as a tree in the side pane: filter, refresh, browse a relation's rows,
// read an object's definition, each object with its context menu.

/** The entries of an object's menu in the tree. */
function nodeMenu(o: DbObject, actions: { onBrowse: (o: DbObject) => void; onSource: (o: DbObject) => void }): ContextEntry[] {
  const entries: ContextEntry[] = [];
  if (hasSource(o.kind)) entries.push({ label: m.viewSource, onSelect: () => actions.onSource(o) });
  if (RELATION_KINDS.has(o.kind) && o.parent === null) entries.push({ label: m.viewRows, onSelect: () => actions.onBrowse(o) });
  entries.push({ label: m.copyName, onSelect: () => void navigator.clipboard?.writeText(copyName(o)) });
  return entries;
}

/** Opens the context menu of a focused row from the keyboard, placed at the start of the row. */
function openMenuAt(el: HTMLElement) {
  const r = el.getBoundingClientRect();
  el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 16, clientY: r.bottom }));
}

export function ObjectTree(props: {
  introspection: Introspection | null;
  introspecting: boolean;
  error: string | null;
  database: string;
  filter: string;
  setFilter: (v: string) => void;
  browsing: BrowseState | null;
  onRefresh: () => void;
  onBrowse: (o: DbObject) => void;
  onSource: (o: DbObject) => void;
}) {
  const { introspection } = props;
  const roots = useMemo(() => buildTree(introspection?.objects ?? []), [introspection]);
  const shown = useMemo(() => filterTree(roots, props.filter), [roots, props.filter]);
  const [open, setOpen] = useState<Set<string>>(new Set());
  useEffect(() => setOpen(new Set(roots.length === 1 ? [roots[0].id] : [])), [roots]);
  const toggle = (id: string) => setOpen((s) => { const n = new Set(s); if (n.has(id)) n.delete(id); else n.add(id); return n; });

  const render = (node: TreeNode, depth: number) => {
    const o = node.object;
    const expanded = node.expanded || open.has(node.id);
    const relation = o !== null && RELATION_KINDS.has(o.kind) && o.parent === null;
    const browsing = relation && props.browsing?.schema === o!.schema && props.browsing?.table === o!.name;
    const click = () => {
      if (relation) props.onBrowse(o!);
      else if (node.children.length > 0) toggle(node.id);
      else if (o && hasSource(o.kind)) props.onSource(o);
    };
    const row = (
      <div
        className="pg-tree__row"
        style={{ paddingLeft: depth * 12 }}
        tabIndex={0}
        onKeyDown={(e) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === 'Enter') {
            e.preventDefault();
            click();
          } else if (o && !node.group && (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey))) {
            // The menu key opens the node's menu at the row, the same menu a right click opens.
            e.preventDefault();
            openMenuAt(e.currentTarget);
          }
        }}
      >
        {node.children.length > 0 ? (
          <button type="button" className="pg-tree__twisty" aria-label={expanded ? 'Collapse' : 'Expand'} onClick={() => toggle(node.id)}>{expanded ? '▾' : '▸'}</button>
        ) : (
          <span className="pg-tree__twisty" aria-hidden="true" />
        )}
        {/* One line for the name and its detail: the detail is cut before the name, and a cut name ends in an ellipsis. */}
        <span className="pg-tree__label">
          <span className={node.group ? 'pg-tree__group' : 'pg-tree__name'} title={node.group ? undefined : node.label} onClick={click} onDoubleClick={() => relation && props.onBrowse(o!)}>{node.label}</span>
          {node.detail && <span className="pg-tree__detail">{node.detail}</span>}
        </span>
      </div>
    );
    return (
      <li key={node.id} role="treeitem" aria-expanded={node.children.length ? expanded : undefined} aria-selected={browsing || undefined}>
        {o && !node.group ? <ContextMenu entries={nodeMenu(o, props)} label={node.label}>{row}</ContextMenu> : row}
        {expanded && node.children.length > 0 && <ul role="group">{node.children.map((c) => render(c, depth + 1))}</ul>}
      </li>
    );
  };

  return (
    <div className="pg-tree">
      <div className="pg-tree__head">
        <input aria-label={m.filterObjects} placeholder={m.filterObjects} value={props.filter} onChange={(e) => props.setFilter(e.target.value)} />
        <Button disabled={props.introspecting} onClick={props.onRefresh}>{m.refresh}</Button>
      </div>
      {props.introspecting && <p className="pg-console__note">{m.introspecting(props.database)}</p>}
      {props.error && <Notice tone="error">{props.error}</Notice>}
      {introspection && (
        <p className="pg-console__note">{m.objectsLine(introspection.objects.length, formatMoment(introspection.introspectedAt, 'numericDateTime'), introspection.truncated)}</p>
      )}
      {introspection && shown.length === 0 ? (
        <p className="pg-console__note">{props.filter.trim() ? m.noMatch : m.noSchemas}</p>
      ) : (
        <ul role="tree" aria-label={m.databaseObjects}>{shown.map((r) => render(r, 0))}</ul>
      )}
    </div>
  );
}
