import { useCallback, useLayoutEffect, useRef, useState } from 'react';

/**
 * Which ends of a scrolling box hold more than is in view: `left` and `right` for a box scrolled
 * sideways, the top and the bottom for one scrolled up and down.
 */
export interface ScrollCue {
  left: boolean;
  right: boolean;
}

/** The ends that hold more: a pixel of slack for rounding at zooms other than 1. */
export function scrollCue(scrollLeft: number, clientWidth: number, scrollWidth: number): ScrollCue {
  return { left: scrollLeft > 1, right: scrollLeft + clientWidth < scrollWidth - 1 };
}

/**
 * Follows a scrolling box and answers which of its ends hold more, for a cue at that edge. The
 * answered ref is a callback: a box that appears later (a table drawn once its rows arrive) is
 * followed from then on. It listens to the box's scrolling and to its and its content's size:
 * nothing runs while nothing changes.
 */
export function useScrollCue<T extends HTMLElement>(axis: 'x' | 'y' = 'x') {
  const [box, setBox] = useState<T | null>(null);
  const [cue, setCue] = useState<ScrollCue>({ left: false, right: false });
  const latest = useRef<T | null>(null);
  const ref = useCallback((el: T | null) => {
    if (latest.current === el) return;
    latest.current = el;
    setBox(el);
  }, []);
  useLayoutEffect(() => {
    if (!box) {
      setCue((cur) => (cur.left || cur.right ? { left: false, right: false } : cur));
      return;
    }
    const update = () => {
      const next = axis === 'x' ? scrollCue(box.scrollLeft, box.clientWidth, box.scrollWidth) : scrollCue(box.scrollTop, box.clientHeight, box.scrollHeight);
      setCue((cur) => (cur.left === next.left && cur.right === next.right ? cur : next));
    };
    update();
    box.addEventListener('scroll', update, { passive: true });
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    sizes?.observe(box);
    for (const child of box.children) sizes?.observe(child);
    return () => {
      box.removeEventListener('scroll', update);
      sizes?.disconnect();
    };
  }, [box, axis]);
  return [ref, cue] as const;
}
