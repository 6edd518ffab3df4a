import { useLayoutEffect, useRef, useState } from 'react';

type Box = { x: number; y: number; width: number; height: number };

/** How far the ring stands outside what it surrounds. */
const PAD = 3;

/**
 * The focus ring of a focusable SVG group, drawn as a shape of the group's own: WebKitGTK, the
 * desktop window's engine, paints no CSS outline on SVG elements. The ring stands PAD outside
 * `box` (in the group's coordinates) or, without one, outside what the group's other children
 * cover, measured once they are laid out and again whenever `measure` changes. base.css shows it
 * while the group has the keyboard's focus.
 */
export function SvgFocusRing({ box, radius = 4, measure }: { box?: Box; radius?: number; measure?: string }) {
  const ring = useRef<SVGRectElement>(null);
  const [measured, setMeasured] = useState<Box | null>(null);
  useLayoutEffect(() => {
    if (box) return;
    const group = ring.current?.parentNode as Element | null;
    if (!group) return;
    let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
    for (const child of Array.from(group.children)) {
      if (child === ring.current || typeof (child as SVGGraphicsElement).getBBox !== 'function') continue;
      const b = (child as SVGGraphicsElement).getBBox();
      if (!b.width && !b.height) continue;
      [left, top] = [Math.min(left, b.x), Math.min(top, b.y)];
      [right, bottom] = [Math.max(right, b.x + b.width), Math.max(bottom, b.y + b.height)];
    }
    setMeasured(left < right ? { x: left, y: top, width: right - left, height: bottom - top } : null);
  }, [box, measure]);
  const b = box ?? measured;
  if (!b) return <rect ref={ring} className="svg-focus-ring" aria-hidden="true" width={0} height={0} />;
  return (
    <rect
      ref={ring}
      className="svg-focus-ring"
      aria-hidden="true"
      x={b.x - PAD}
      y={b.y - PAD}
      width={b.width + 2 * PAD}
      height={b.height + 2 * PAD}
      rx={radius}
    />
  );
}
