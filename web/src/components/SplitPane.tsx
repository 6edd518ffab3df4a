import { PanelLeftOpen, PanelRightOpen, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Button, IconButton } from '../kit';
import { usePointerDrag } from '../lib/usePointerDrag';
import { MAIN_MIN, paneLayout, SEPARATOR, SIDE_MIN } from './paneLayout';

const texts = {
  showResources: 'Show resources',
  showDetails: 'Show details',
  resources: 'Resources',
  details: 'Details',
  closeResources: 'Close resources',
  closeDetails: 'Close details',
  closeTemporary: 'Close temporary pane',
};

function useWidth(ref: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(1200);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth || 1200);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return width;
}

/**
 * A focusable handle between two panes: it carries the side pane's width in pixels and the range
 * it may take, and moves 16 pixels for each arrow key (Home and End: to either end).
 */
function Separator({ label, value, min, max, toward, onDrag }: {
  label: string;
  value: number;
  min: number;
  max: number;
  /** +1 when dragging to the right widens the side pane, -1 when it narrows it. */
  toward: 1 | -1;
  onDrag: (delta: number) => void;
}) {
  const onPointerDown = usePointerDrag({ onMove: ({ stepX }) => onDrag(stepX) });
  return (
    <div
      className="split-pane__sep"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={Math.round(value)}
      aria-valuemin={min}
      aria-valuemax={Math.max(min, Math.round(max))}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={(e) => {
        const step = e.key === 'ArrowLeft' ? -16 : e.key === 'ArrowRight' ? 16 : e.key === 'Home' ? -toward * (value - min) : e.key === 'End' ? toward * (max - value) : 0;
        if (!step) return;
        e.preventDefault();
        onDrag(step);
      }}
    />
  );
}

/** The workspace layout: resource list, main view and optional details, docked as space allows. */
export function SplitPane({ left, children, right, leftCollapsed = false, leftPaneId, rightCollapsed = false, rightPaneId, onRightCollapsedChange, rightDefaultWidth = 286, mainMin }: {
  left?: ReactNode;
  children?: ReactNode;
  right?: ReactNode;
  leftCollapsed?: boolean;
  leftPaneId?: string;
  rightCollapsed?: boolean;
  rightPaneId?: string;
  onRightCollapsedChange?: (collapsed: boolean) => void;
  rightDefaultWidth?: number;
  /** The main view's own floor; see paneLayout. */
  mainMin?: number;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const width = useWidth(ref);
  const [leftWidth, setLeftWidth] = useState(286);
  const [rightWidth, setRightWidth] = useState(rightDefaultWidth);
  const [temporary, setTemporary] = useState<'left' | 'right' | null>(null);
  const floatRef = useRef<HTMLButtonElement>(null);
  const tempRef = useRef<HTMLDivElement>(null);

  const hasLeft = left !== undefined && left !== null;
  const hasRight = right !== undefined && right !== null;
  const layout = paneLayout({ width, left: hasLeft && !leftCollapsed, right: hasRight && !rightCollapsed, leftWidth, rightWidth, mainMin });
  const rightDockable = hasRight && paneLayout({ width, left: hasLeft && !leftCollapsed, right: true, leftWidth, rightWidth, mainMin }).rightDocked;

  // A temporary pane closes itself once it can dock.
  useEffect(() => {
    if ((temporary === 'left' && layout.leftDocked) || (temporary === 'right' && layout.rightDocked)) setTemporary(null);
  }, [temporary, layout.leftDocked, layout.rightDocked]);

  useEffect(() => {
    if (temporary) tempRef.current?.querySelector<HTMLElement>('button, [href], input, [tabindex]:not([tabindex="-1"])')?.focus();
  }, [temporary]);

  const closeTemporary = () => {
    setTemporary(null);
    floatRef.current?.focus();
  };

  const trapKeys = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      closeTemporary();
      return;
    }
    if (e.key !== 'Tab') return;
    const items = Array.from(tempRef.current?.querySelectorAll<HTMLElement>('button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])') ?? []);
    if (!items.length) return;
    const first = items[0];
    const last = items[items.length - 1];
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  const leftFloating = hasLeft && !leftCollapsed && !layout.leftDocked;
  const rightFloating = hasRight && !layout.rightDocked && (!rightCollapsed || onRightCollapsedChange);

  const openRight = () => {
    if (rightCollapsed && rightDockable && onRightCollapsedChange) onRightCollapsedChange(false);
    else if (!rightCollapsed) setTemporary('right');
  };

  const tempWidth = Math.min(286, width - 32);
  // The widest a docked side pane may grow beside the other one and the main view's floor.
  const separators = (layout.leftDocked ? SEPARATOR : 0) + (layout.rightDocked ? SEPARATOR : 0);
  const sideMax = (other: number) => Math.max(SIDE_MIN, width - other - (mainMin ?? MAIN_MIN) - separators);

  return (
    <div ref={ref} className={leftFloating || rightFloating ? 'split-pane split-pane--float' : 'split-pane'}>
      {layout.leftDocked && (
        <>
          <div id={leftPaneId} className="split-pane__side" style={{ width: layout.leftWidth }}>
            {left}
          </div>
          <Separator label="Resize resources" value={layout.leftWidth} min={SIDE_MIN} max={sideMax(layout.rightDocked ? layout.rightWidth : 0)} toward={1} onDrag={(d) => setLeftWidth(Math.max(SIDE_MIN, layout.leftWidth + d))} />
        </>
      )}
      <div className="split-pane__main">{children}</div>
      {layout.rightDocked && (
        <>
          <Separator label="Resize details" value={layout.rightWidth} min={SIDE_MIN} max={sideMax(layout.leftDocked ? layout.leftWidth : 0)} toward={-1} onDrag={(d) => setRightWidth(Math.max(SIDE_MIN, layout.rightWidth - d))} />
          <div id={rightPaneId} className="split-pane__side" style={{ width: layout.rightWidth }}>
            {right}
          </div>
        </>
      )}
      {leftFloating && !temporary && (
        <Button ref={floatRef} className="split-pane__float" style={{ left: 8 }} onClick={() => setTemporary('left')}>
          <PanelLeftOpen size={13} aria-hidden />
          {texts.showResources}
        </Button>
      )}
      {rightFloating && !temporary && (
        <Button ref={floatRef} className="split-pane__float" style={{ right: 8 }} onClick={openRight}>
          <PanelRightOpen size={13} aria-hidden />
          {texts.showDetails}
        </Button>
      )}
      {temporary && (
        <>
          <button type="button" className="split-pane__scrim" aria-label={texts.closeTemporary} onClick={closeTemporary} />
          <div
            ref={tempRef}
            className="split-pane__temp"
            style={{ width: tempWidth, [temporary === 'left' ? 'left' : 'right']: 0 }}
            role="dialog"
            aria-label={temporary === 'left' ? texts.resources : texts.details}
            onKeyDown={trapKeys}
          >
            <div className="pane-head">
              <span className="pane-head__text">{temporary === 'left' ? texts.resources : texts.details}</span>
              <IconButton label={temporary === 'left' ? texts.closeResources : texts.closeDetails} icon={<X size={14} />} onClick={closeTemporary} />
            </div>
            <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>{temporary === 'left' ? left : right}</div>
          </div>
        </>
      )}
    </div>
  );
}
