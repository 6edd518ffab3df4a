import { useCallback, useEffect, useRef } from 'react';

// One pointer drag: it starts on an element's pointerdown and follows the pointer over the whole
// window until the button is released. Separators, column edges and canvases all drag through it.

export interface DragStep {
  /** Distance from where the drag started. */
  dx: number;
  dy: number;
  /** Distance since the previous step. */
  stepX: number;
  stepY: number;
}

export interface DragHandlers {
  /** Called on pointerdown; answering false leaves the pointer alone. */
  onStart?: (event: React.PointerEvent) => boolean | void;
  onMove: (step: DragStep, event: PointerEvent) => void;
  onEnd?: (step: DragStep) => void;
}

/** Answers the pointerdown handler of a draggable element. A drag in progress ends when the component goes. */
export function usePointerDrag(handlers: DragHandlers): (event: React.PointerEvent) => void {
  const latest = useRef(handlers);
  latest.current = handlers;
  const stop = useRef<(() => void) | null>(null);

  useEffect(() => () => stop.current?.(), []);

  return useCallback((event: React.PointerEvent) => {
    if (latest.current.onStart?.(event) === false) return;
    event.preventDefault();
    stop.current?.();
    const x0 = event.clientX;
    const y0 = event.clientY;
    let last = { dx: 0, dy: 0, stepX: 0, stepY: 0 };
    const move = (e: PointerEvent) => {
      const dx = e.clientX - x0;
      const dy = e.clientY - y0;
      last = { dx, dy, stepX: dx - last.dx, stepY: dy - last.dy };
      latest.current.onMove(last, e);
    };
    const detach = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      stop.current = null;
    };
    const up = () => {
      detach();
      latest.current.onEnd?.(last);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    stop.current = detach;
  }, []);
}
