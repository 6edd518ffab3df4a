import { useEffect, useRef, type RefObject } from 'react';

// Where the focus goes back to when something that took it goes away (a confirm strip, a
// panel): the control that opened it, so the focus never falls to the page and the next Tab
// goes on from where the user was.

/** Asks a disabled kit button to take the focus all the same (as it keeps a focus it holds). */
export const FOCUS_BACK = 'calderix-focus-back';

/** The control a pop-up is opened from: the focused element, or for a menu's item the menu's trigger. */
export function openerOf(el: Element | null): HTMLElement | null {
  if (!(el instanceof HTMLElement) || el === document.body) return null;
  const menu = el.closest('[role="menu"]');
  if (menu?.id) return document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`);
  return el;
}

// A menu holds the focus inside it until it has closed: what an item opened (a confirm strip)
// takes the focus as the menu lets it go.
let afterMenu: HTMLElement | null = null;

/** Focuses `el` now, or when the menu open at the moment closes. */
export function focusSoon(el: HTMLElement | null): void {
  if (!el) return;
  if (document.querySelector('[role="menu"]')) afterMenu = el;
  else el.focus();
}

/** The element waiting for a menu to close (once). */
export function takeFocusAfterMenu(): HTMLElement | null {
  const el = afterMenu;
  afterMenu = null;
  return el?.isConnected ? el : null;
}

/** True when the focus is nowhere in particular (the page, or an element no longer there). */
export function focusLost(): boolean {
  const at = document.activeElement;
  return !at || at === document.body || !at.isConnected;
}

/** Puts the focus on `el`; a disabled kit button (busy elsewhere) is asked to take it all the same. */
export function giveFocus(el: HTMLElement): void {
  if (el.matches(':disabled')) el.dispatchEvent(new Event(FOCUS_BACK));
  else el.focus();
}

/**
 * Gives the focus back to `opener` (or, when that is gone or cannot take it, to `fallback`)
 * when the focus is lost or still inside `within` (going away); leaves it where the user has
 * put it otherwise.
 */
export function returnFocus(opener: HTMLElement | null, within?: Element | null, fallback?: () => HTMLElement | null): void {
  const at = document.activeElement;
  if (!focusLost() && !(within && at && within.contains(at))) return;
  for (const to of [opener, fallback?.() ?? null]) {
    if (!to?.isConnected) continue;
    giveFocus(to);
    if (document.activeElement === to) return;
  }
}

/**
 * For a component that takes the focus while it is shown: remembers the control it was opened
 * from as it mounts and gives the focus back to it as it unmounts. `box` is the component's
 * own element; `fallback` where the focus goes when the opener cannot take it.
 */
export function useReturnFocus(box: RefObject<HTMLElement | null>, fallback?: () => HTMLElement | null): void {
  const fallbackRef = useRef(fallback);
  fallbackRef.current = fallback;
  const opener = useRef<HTMLElement | null>(null);
  if (opener.current === null && typeof document !== 'undefined') opener.current = openerOf(document.activeElement);
  useEffect(() => {
    const from = opener.current;
    const el = box.current;
    return () => {
      // After the strip's elements are gone the focus is on the page: back to the opener.
      returnFocus(from, el, () => fallbackRef.current?.() ?? null);
    };
  }, [box]);
}
