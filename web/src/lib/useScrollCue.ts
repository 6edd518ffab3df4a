import { useLayoutEffect, useRef, useState } from 'react';

/** Which sides of a box scrolled sideways hold more than is in view. */
export interface ScrollCue {
  left: boolean;
  right: boolean;
}

/** The sides that hold more: a pixel of slack for rounding at zooms other than 1. */
export function scrollCue(scrollLeft: number, clientWidth: number, scrollWidth: number): ScrollCue {
  return { left: scrollLeft > 1, right: scrollLeft + clientWidth < scrollWidth - 1 };
}

/**
 * Follows a box that scrolls sideways and answers which of its sides hold more, for a cue at that
 * edge. It listens to the box's scrolling and to its and its content's size: nothing runs while
 * nothing changes.
 */
export function useScrollCue<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [cue, setCue] = useState<ScrollCue>({ left: false, right: false });
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    const update = () => {
      const next = scrollCue(box.scrollLeft, box.clientWidth, box.scrollWidth);
      setCue((cur) => (cur.left === next.left && cur.right === next.right ? cur : next));
    };
    update();
    box.addEventListener('scroll', update, { passive: true });
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    sizes?.observe(box);
    if (box.firstElementChild) sizes?.observe(box.firstElementChild);
    return () => {
      box.removeEventListener('scroll', update);
      sizes?.disconnect();
    };
  }, []);
  return [ref, cue] as const;
}
