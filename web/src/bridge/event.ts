import { registerCallback, unregisterCallback } from './callbacks';
import { invoke } from './client';

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventTarget = { kind: 'Any' } | { kind: 'AnyLabel'; label: string } | { kind: string; label?: string };

export interface ListenOptions {
  target?: string | EventTarget;
}

export type Unlisten = () => void;

/** The shell's own window events, under its event prefix. */
export const WINDOW_EVENTS = {
  RESIZE: 'calderix://resize',
  MOVE: 'calderix://move',
  CLOSE_REQUESTED: 'calderix://close-requested',
  DESTROYED: 'calderix://destroyed',
  FOCUS: 'calderix://focus',
  BLUR: 'calderix://blur',
  SCALE_CHANGE: 'calderix://scale-change',
  THEME_CHANGED: 'calderix://theme-changed',
  WINDOW_CREATED: 'calderix://window-created',
  SUSPENDED: 'calderix://suspended',
  RESUMED: 'calderix://resumed',
  WEBVIEW_CREATED: 'calderix://webview-created',
  DRAG_ENTER: 'calderix://drag-enter',
  DRAG_OVER: 'calderix://drag-over',
  DRAG_DROP: 'calderix://drag-drop',
  DRAG_LEAVE: 'calderix://drag-leave',
} as const;

export function eventTarget(target: ListenOptions['target']): EventTarget {
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
  return target ?? { kind: 'Any' };
}

/** Subscribes to an event; resolves with the function that ends the subscription. */
export async function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  options: ListenOptions = {},
): Promise<Unlisten> {
  const callback = registerCallback((payload) => handler(payload as ShellEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: eventTarget(options.target), handler: callback });
  } catch (error) {
    unregisterCallback(callback);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    unregisterCallback(callback);
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}

/** Like listen, but ends the subscription before the handler runs the first time. */
export async function once<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  options: ListenOptions = {},
): Promise<Unlisten> {
  let unlisten: Unlisten | null = null;
  let fired = false;
  unlisten = await listen<T>(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      unlisten?.();
      handler(e);
    },
    options,
  );
  // An event may arrive before the subscription's answer does.
  if (fired) unlisten();
  return unlisten;
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload });
}

export function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit_to', { target: eventTarget(target), event, payload });
}
