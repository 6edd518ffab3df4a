import { useEffect, useMemo, useState } from 'react';
import { Button, ContextMenu, Notice, VirtualList, type ContextEntry, type VirtualListProps } from '../../../kit';
import { formatMoment } from '../../../lib/format';
import { m } from './messages';
import { buildTree, copyName, filterTree, hasSource, RELATION_KINDS, treeRows, type BrowseState, type DbObject, type Introspection, type TreeRow } from './model';

// The database's objects as a tree in the side pane: filter, refresh, browse a relation's rows,
// read an object's definition, each object with its context menu. The tree draws only the rows in
// view and is one Tab stop: the arrows move, open and close, Enter does what a click does.

/** A tree row's height: one line. */
const TREE_ROW = 24;
const rowKey = (r: TreeRow) => r.node.id;

/** The entries of an object's menu in the tree. */
function nodeMenu(o: DbObject, actions: { onBrowse: (o: DbObject) => void; onSource: (o: DbObject) => void }): ContextEntry[] {
  const entries: ContextEntry[] = [];
  if (hasSource(o.kind)) entries.push({ label: m.viewSource, onSelect: () => actions.onSource(o) });
  if (RELATION_KINDS.has(o.kind) && o.parent === null) entries.push({ label: m.viewRows, onSelect: () => actions.onBrowse(o) });
  entries.push({ label: m.copyName, onSelect: () => void navigator.clipboard?.writeText(copyName(o)) });
  return entries;
}

/** Opens the context menu of a focused row from the keyboard, placed at the start of the row. */
function openMenuAt(row: HTMLElement) {
  const el = row.querySelector<HTMLElement>('.pg-tree__line') ?? row;
  const r = row.getBoundingClientRect();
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
  // The tree as one flattened list of its shown rows, so that only the rows in view are drawn.
  const rows = useMemo(() => treeRows(shown, open), [shown, open]);

  const isRelation = (o: DbObject | null) => o !== null && RELATION_KINDS.has(o.kind) && o.parent === null;
  const browsingRow = ({ node: { object: o } }: TreeRow) => isRelation(o) && props.browsing?.schema === o!.schema && props.browsing?.table === o!.name;
  // A click or Enter: a relation is browsed, a node with children opens or closes, another object shows its source.
  const activate = ({ node }: TreeRow) => {
    const o = node.object;
    if (isRelation(o)) props.onBrowse(o!);
    else if (node.children.length > 0) toggle(node.id);
    else if (o && hasSource(o.kind)) props.onSource(o);
  };
  // ArrowRight opens a closed node or goes to its first child; ArrowLeft closes an open node or goes to its parent.
  const treeKey = (key: string, r: TreeRow, at: number): number | null => {
    if (key === 'ArrowRight') {
      if (r.node.children.length === 0) return null;
      if (!r.expanded) toggle(r.node.id);
      return r.expanded ? at + 1 : at;
    }
    if (key === 'ArrowLeft') {
      if (r.expanded && !r.node.expanded) {
        toggle(r.node.id);
        return at;
      }
      return r.parent >= 0 ? r.parent : null;
    }
    return null;
  };

  // Each row says its level and whether it is open; the menu key opens its menu.
  const rowProps: NonNullable<VirtualListProps<TreeRow>['itemProps']> = (r) => ({
    'aria-level': r.depth + 1,
    'aria-expanded': r.node.children.length ? r.expanded : undefined,
    onKeyDown: (e) => {
      const o = r.node.object;
      if (e.target !== e.currentTarget || !o || r.node.group) return;
      if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
        // The menu key opens the node's menu at the row, the same menu a right click opens.
        e.preventDefault();
        openMenuAt(e.currentTarget);
      }
    },
  });

  const renderRow = (r: TreeRow) => {
    const { node } = r;
    const o = node.object;
    const line = (
      <span className="pg-tree__line" style={{ paddingLeft: r.depth * 12 }}>
        {node.children.length > 0 ? (
          <span
            className="pg-tree__twisty"
            aria-hidden="true"
            onClick={(e) => {
              // The twisty opens or closes the node, whatever the row does.
              e.preventDefault();
              toggle(node.id);
            }}
          >
            {r.expanded ? '▾' : '▸'}
          </span>
        ) : (
          <span className="pg-tree__twisty" aria-hidden="true" />
        )}
        {/* One line for the name and its detail: the detail is cut before the name, and a cut name ends in an ellipsis. */}
        <span className="pg-tree__label">
          <span className={node.group ? 'pg-tree__group' : 'pg-tree__name'} title={node.group ? undefined : node.label} onDoubleClick={() => isRelation(o) && props.onBrowse(o!)}>{node.label}</span>
          {node.detail && <span className="pg-tree__detail">{node.detail}</span>}
        </span>
      </span>
    );
    return o && !node.group ? <ContextMenu entries={() => nodeMenu(o, props)} label={node.label}>{line}</ContextMenu> : line;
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
        <VirtualList role="tree" items={rows} itemKey={rowKey} label={m.databaseObjects} rowHeight={TREE_ROW} fixedHeight className="pg-tree__list" itemClassName="pg-tree__row" isSelected={browsingRow} itemProps={rowProps} onOpen={activate} rowKey={treeKey} renderItem={renderRow} />
      )}
    </div>
  );
}
