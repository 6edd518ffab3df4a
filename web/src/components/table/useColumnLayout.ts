import { useMemo, useRef, useState } from 'react';
import { usePointerDrag } from '../../lib/usePointerDrag';
import type { Column } from './column';
import { clamp } from './selection';

// The grid's geometry: the row height, which columns show, and each column's width as the user
// dragged or keyed its edge. A column that grows fills the spare width until it is resized.

export const ROW_HEIGHT = 26;
export const MIN_WIDTH = 72;
export const MAX_WIDTH = 1200;

export function useColumnLayout<R>(allColumns: readonly Column<R>[]) {
  const [hidden, setHidden] = useState<Set<string>>(() => new Set());
  const [widths, setWidths] = useState<Record<string, number>>({});
  const [resized, setResized] = useState<Set<string>>(() => new Set());

  const columns = useMemo(() => allColumns.filter((c) => !hidden.has(c.id)), [allColumns, hidden]);

  const showColumn = (id: string, on: boolean) =>
    setHidden((h) => {
      const next = new Set(h);
      if (on) next.delete(id);
      else next.add(id);
      return next;
    });

  const widthOf = (c: Column<R>) => widths[c.id] ?? c.width ?? 180;
  const template = columns.map((c) => (c.grow && !resized.has(c.id) ? `minmax(${widthOf(c)}px, 1fr)` : `${widthOf(c)}px`)).join(' ');

  // A column edge drags from the header cell's width at the start.
  const resizing = useRef<{ id: string; start: number } | null>(null);
  const dragEdge = usePointerDrag({
    onStart: (e) => {
      e.stopPropagation();
      const id = (e.currentTarget as HTMLElement).dataset.column ?? '';
      resizing.current = { id, start: (e.currentTarget.parentElement as HTMLElement).getBoundingClientRect().width };
    },
    onMove: ({ dx }) => {
      const r = resizing.current;
      if (!r) return;
      setWidths((w) => ({ ...w, [r.id]: clamp(r.start + dx, MIN_WIDTH, MAX_WIDTH) }));
      setResized((s) => (s.has(r.id) ? s : new Set(s).add(r.id)));
    },
  });

  const resizeKey = (e: React.KeyboardEvent, c: Column<R>) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    e.stopPropagation();
    setWidths((w) => ({ ...w, [c.id]: clamp(widthOf(c) + (e.key === 'ArrowRight' ? 16 : -16), MIN_WIDTH, MAX_WIDTH) }));
    setResized((r) => new Set(r).add(c.id));
  };

  return { columns, hidden, showColumn, visibleCount: allColumns.length - hidden.size, widthOf, template, dragEdge, resizeKey };
}
