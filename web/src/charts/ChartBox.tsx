import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

// A box that measures itself and hands its size to a chart. The chart is drawn only while the box
// has room: a box out of the layout (a tab away from view, a folded pane) measures 0 x 0 and draws
// no chart at all, where the chart library's own responsive container would warn on every render
// and keep its store alive.

export interface ChartSize {
  width: number;
  height: number;
}

/** The content size of the element behind the answered ref; 0 x 0 until measured or while hidden. */
export function useChartSize<T extends HTMLElement>(): [React.RefCallback<T>, ChartSize] {
  const [element, setElement] = useState<T | null>(null);
  const [size, setSize] = useState<ChartSize>({ width: 0, height: 0 });
  const last = useRef(size);
  useLayoutEffect(() => {
    if (!element) return;
    const apply = (width: number, height: number) => {
      const next = { width: Math.floor(width), height: Math.floor(height) };
      if (next.width === last.current.width && next.height === last.current.height) return;
      last.current = next;
      setSize(next);
    };
    const rect = element.getBoundingClientRect();
    apply(rect.width, rect.height);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(([entry]) => apply(entry.contentRect.width, entry.contentRect.height));
    ro.observe(element);
    return () => ro.disconnect();
  }, [element]);
  return [setElement, size];
}

/** Fills its parent and draws children(size) once the size is known and not empty. */
export function ChartBox({ children, className }: { children: (size: ChartSize) => ReactNode; className?: string }) {
  const [ref, size] = useChartSize<HTMLDivElement>();
  return (
    <div ref={ref} className={className} style={{ width: '100%', height: '100%', minWidth: 0, minHeight: 0 }}>
      {size.width > 0 && size.height > 0 ? children(size) : null}
    </div>
  );
}
