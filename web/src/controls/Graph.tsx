import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Button } from '../kit';
import { usePointerDrag } from '../lib/usePointerDrag';
import { cutText, fitView, zoomAbout, type GraphView } from './graphMath';
import { SvgFocusRing } from './SvgFocusRing';

export { cutText } from './graphMath';

/** A pan-and-zoom canvas for node diagrams. */
export function GraphCanvas({ width, height, label, children, overlay, className }: {
  width: number;
  height: number;
  label: string;
  children?: ReactNode;
  overlay?: ReactNode;
  className?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ w: 800, h: 500 });
  const [view, setView] = useState<GraphView>({ k: 1, x: 0, y: 0 });
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(([e]) => setSize({ w: e.contentRect.width, h: e.contentRect.height }));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  useEffect(() => setView(fitView(size.w, size.h, width, height)), [size.w, size.h, width, height]);

  const onWheel = (e: React.WheelEvent) => {
    if (e.ctrlKey || e.metaKey) {
      const r = box.current!.getBoundingClientRect();
      setView((v) => zoomAbout(v, Math.exp(-0.01 * e.deltaY), e.clientX - r.left, e.clientY - r.top));
    } else setView((v) => ({ ...v, x: v.x - e.deltaX, y: v.y - e.deltaY }));
  };
  // Nodes take their own clicks; the background pans.
  const onPointerDown = usePointerDrag({
    onStart: (e) => e.button === 0 && !(e.target as Element).closest('[data-node]'),
    onMove: ({ stepX, stepY }) => setView((v) => ({ ...v, x: v.x + stepX, y: v.y + stepY })),
  });
  const zoom = (f: number) => setView((v) => zoomAbout(v, f, size.w / 2, size.h / 2));
  return (
    <div ref={box} className={className} style={{ position: 'relative', overflow: 'hidden', height: '100%' }} onWheel={onWheel} onPointerDown={onPointerDown} onDoubleClick={(e) => !(e.target as Element).closest('[data-node]') && setView(fitView(size.w, size.h, width, height))}>
      <svg width="100%" height="100%" role="img" aria-label={label}>
        <g transform={`translate(${view.x} ${view.y}) scale(${view.k})`}>{children}</g>
      </svg>
      <div style={{ position: 'absolute', right: 8, bottom: 8, display: 'flex', gap: 4, alignItems: 'center' }}>
        <Button variant="ghost" aria-label="Zoom out" onClick={() => zoom(1 / 1.2)}>−</Button>
        <span className="tone-muted" style={{ fontSize: 11 }}>{Math.round(view.k * 100)}%</span>
        <Button variant="ghost" aria-label="Zoom in" onClick={() => zoom(1.2)}>+</Button>
        <Button variant="ghost" onClick={() => setView(fitView(size.w, size.h, width, height))}>Fit graph</Button>
      </div>
      {overlay}
    </div>
  );
}

export function ArrowMarkers({ id, tones }: { id: string; tones: Record<string, React.CSSProperties> }) {
  return (
    <defs>
      {Object.entries(tones).map(([tone, style]) => (
        <marker key={tone} id={`${id}-${tone}`} viewBox="0 0 8 8" refX="7" refY="4" markerWidth="9" markerHeight="9" markerUnits="userSpaceOnUse" orient="auto-start-reverse">
          <path d="M0 0 L8 4 L0 8 Z" style={style} />
        </marker>
      ))}
    </defs>
  );
}

export function NodeBox({ x, y, w, h, title, sub, meta, description, selected, onSelect, fill, stroke, subTone, dim, pulse, glyph }: {
  x: number; y: number; w: number; h: number; title: string; sub?: string; meta?: string; description?: string; selected?: boolean;
  onSelect?: () => void; fill?: string; stroke?: string; subTone?: string; dim?: boolean; pulse?: boolean; glyph?: ReactNode;
}) {
  const titleX = glyph ? 24 : 10;
  const metaRoom = meta ? meta.length * 5.6 + 18 : 0;
  return (
    <g
      data-node
      transform={`translate(${x} ${y})`}
      tabIndex={0}
      role="button"
      aria-label={description ?? title}
      opacity={dim ? 0.55 : 1}
      className={pulse ? 'pulse-few' : undefined}
      style={{ cursor: 'pointer' }}
      onClick={onSelect}
      onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), onSelect?.())}
    >
      <title>{description ?? title}</title>
      <SvgFocusRing box={{ x: 0, y: 0, width: w, height: h }} radius={8} />
      <rect width={w} height={h} rx={6} fill={fill ?? 'var(--bg-secondary)'} stroke={stroke ?? (selected ? 'var(--border-selected)' : 'var(--border-secondary)')} strokeWidth={selected ? 2 : 1} />
      {glyph && <g transform="translate(8 6)">{glyph}</g>}
      <text x={titleX} y={15} fontSize={11} fill="var(--text-primary)">{cutText(title, w - titleX - metaRoom, 6.4)}</text>
      {meta && <text x={w - 8} y={15} fontSize={10} textAnchor="end" fill="var(--text-tertiary)">{meta}</text>}
      {sub && <text x={10} y={27} fontSize={10} fill={subTone ?? 'var(--text-secondary)'}>{cutText(sub, w - 20, 5.6)}</text>}
    </g>
  );
}

export function LegendBox({ items }: { items: { label: string; color: string }[] }) {
  return (
    <div style={{ position: 'absolute', left: 8, bottom: 8, display: 'flex', gap: 10, fontSize: 11, background: 'var(--bg-overlay)', padding: '4px 8px', borderRadius: 6 }}>
      {items.map((i) => (
        <span key={i.label} style={{ display: 'inline-flex', gap: 4, alignItems: 'center' }}>
          <span className="dot" style={{ background: i.color }} />
          {i.label}
        </span>
      ))}
    </div>
  );
}

export default GraphCanvas;
