import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { readSetting, writeSetting } from '../lib/storage';
import { usePointerDrag } from '../lib/usePointerDrag';

export const MIN_PANEL_WIDTH = 280;

export function storedPanelWidth(key: string | undefined, fallback: number): number {
  if (!key) return fallback;
  const n = Number(readSetting(key));
  return Number.isFinite(n) && n >= MIN_PANEL_WIDTH ? n : fallback;
}

export function clampPanelWidth(width: number, parentWidth: number): number {
  return Math.max(MIN_PANEL_WIDTH, Math.min(width, Math.max(MIN_PANEL_WIDTH, parentWidth - 320)));
}

/** A side panel on the right whose left edge is a separator that resizes it. */
export function ResizablePanel({ storageKey, label, defaultWidth = 400, children, className }: {
  storageKey?: string;
  label: string;
  defaultWidth?: number;
  children?: ReactNode;
  className?: string;
}) {
  const [width, setWidth] = useState(() => storedPanelWidth(storageKey, defaultWidth));
  const ref = useRef<HTMLDivElement>(null);
  const parentWidth = () => ref.current?.parentElement?.clientWidth ?? window.innerWidth;
  const store = useCallback((w: number) => storageKey && writeSetting(storageKey, String(Math.round(w))), [storageKey]);

  useEffect(() => {
    setWidth((w) => clampPanelWidth(w, parentWidth()));
  }, []);

  // Dragging the separator to the left widens the panel.
  const dragFrom = useRef(width);
  const dragged = useRef(width);
  const onPointerDown = usePointerDrag({
    onStart: () => {
      dragFrom.current = width;
      dragged.current = width;
    },
    onMove: ({ dx }) => {
      dragged.current = clampPanelWidth(dragFrom.current - dx, parentWidth());
      setWidth(dragged.current);
    },
    onEnd: () => store(dragged.current),
  });

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
    e.preventDefault();
    const next = clampPanelWidth(width + (e.key === 'ArrowLeft' ? 16 : -16), parentWidth());
    setWidth(next);
    store(next);
  };

  return (
    <div ref={ref} className={['resizable-panel', className].filter(Boolean).join(' ')} style={{ width }}>
      <div
        className="separator separator--vertical"
        role="separator"
        aria-orientation="vertical"
        aria-label={`Resize ${label}`}
        aria-valuenow={Math.round(width)}
        aria-valuemin={MIN_PANEL_WIDTH}
        aria-valuemax={Math.round(Math.max(MIN_PANEL_WIDTH, width, clampPanelWidth(Infinity, parentWidth())))}
        tabIndex={0}
        onPointerDown={onPointerDown}
        onKeyDown={onKeyDown}
      />
      <div className="resizable-panel__body">{children}</div>
    </div>
  );
}
