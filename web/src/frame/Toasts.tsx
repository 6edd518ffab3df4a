import * as RP from '@radix-ui/react-popover';
import { AlertTriangle, Check, History, X } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Tooltip } from '../kit';
import { formatTimeOfDay } from '../lib/format';
import { frameMessages as m } from './messages';

export interface Toast {
  message: string;
  type: 'success' | 'error';
}

export interface ToastRecord extends Toast {
  id: number;
  at: number;
}

/** How long a success toast stays; an error stays until dismissed. */
export const TOAST_MS = 3000;
/** How many toasts the history keeps, newest first. */
export const TOAST_HISTORY = 30;

interface ToastState {
  show: (toast: Toast) => void;
  history: readonly ToastRecord[];
  /** While the recent messages are open the floating toast steps aside: its text is in the list. */
  setHistoryOpen: (open: boolean) => void;
}

const ToastContext = createContext<ToastState>({ show: () => {}, history: [], setHistoryOpen: () => {} });

export function useToast(): (toast: Toast) => void {
  return useContext(ToastContext).show;
}

export function useToastHistory(): readonly ToastRecord[] {
  return useContext(ToastContext).history;
}

/**
 * One toast at a time at the bottom centre; a new one replaces the current. A success leaves after
 * `ms` (counted again from the start once the pointer or the focus leaves it); an error stays
 * until it is dismissed. The two live regions are in the page from the start and empty, so a
 * screen reader hears each text as it is put in: successes politely, errors at once.
 */
export function ToastProvider({ children, ms = TOAST_MS, now = Date.now }: { children?: ReactNode; ms?: number; now?: () => number }) {
  const [toast, setToast] = useState<ToastRecord | null>(null);
  const [history, setHistory] = useState<ToastRecord[]>([]);
  const [held, setHeld] = useState({ hover: false, focus: false });
  const [historyOpen, setHistoryOpen] = useState(false);
  const next = useRef(0);
  const show = useCallback(
    (t: Toast) => {
      const record = { ...t, id: ++next.current, at: now() };
      setToast(record);
      setHistory((h) => [record, ...h].slice(0, TOAST_HISTORY));
      setHeld({ hover: false, focus: false });
    },
    [now],
  );
  const paused = held.hover || held.focus;
  useEffect(() => {
    if (!toast || toast.type === 'error' || paused) return;
    const timer = setTimeout(() => setToast((cur) => (cur?.id === toast.id ? null : cur)), ms);
    return () => clearTimeout(timer);
  }, [toast, paused, ms]);
  const dismiss = () => setToast(null);
  const value = useMemo(() => ({ show, history, setHistoryOpen }), [show, history]);
  const shown = (type: Toast['type']) =>
    toast?.type === type && !historyOpen ? (
      <div
        key={toast.id}
        className={`toast toast--${toast.type}`}
        onMouseEnter={() => setHeld((h) => ({ ...h, hover: true }))}
        onMouseLeave={() => setHeld((h) => ({ ...h, hover: false }))}
        onFocus={() => setHeld((h) => ({ ...h, focus: true }))}
        onBlur={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setHeld((h) => ({ ...h, focus: false }));
        }}
      >
        {toast.type === 'error' ? <AlertTriangle size={14} aria-hidden /> : <Check size={14} aria-hidden />}
        <span className="toast__text">{toast.message}</span>
        <button type="button" className="toast__close" aria-label={m.dismissMessage} title={m.dismissMessage} onClick={dismiss}>
          <X size={13} aria-hidden />
        </button>
      </div>
    ) : null;
  return (
    <ToastContext.Provider value={value}>
      {children}
      <div className="toasts">
        <div role="status" aria-live="polite" className="toasts__region">
          {shown('success')}
        </div>
        <div role="alert" aria-live="assertive" className="toasts__region">
          {shown('error')}
        </div>
      </div>
    </ToastContext.Provider>
  );
}

/** The frame's button that opens the recent messages: every toast of this page load, newest first. */
export function ToastHistoryButton({ className }: { className?: string }) {
  const { history, setHistoryOpen } = useContext(ToastContext);
  const [open, setOpen] = useState(false);
  return (
    <RP.Root
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        setHistoryOpen(next);
      }}
    >
      <Tooltip label={m.recentMessages} side="right">
        <RP.Trigger asChild>
          <button type="button" className={className} aria-label={m.recentMessages}>
            <History size={17} aria-hidden />
          </button>
        </RP.Trigger>
      </Tooltip>
      <RP.Portal>
        <RP.Content className="popover toast-history" side="top" align="start" sideOffset={6} collisionPadding={8} aria-label={m.recentMessages}>
          <h2 className="toast-history__title">{m.recentMessages}</h2>
          {history.length === 0 ? (
            <p className="toast-history__empty">{m.noMessagesYet}</p>
          ) : (
            <ul className="toast-history__list">
              {history.map((t) => (
                <li key={t.id} className={`toast-history__item toast-history__item--${t.type}`}>
                  {t.type === 'error' ? <AlertTriangle size={13} aria-label={m.errorMark} /> : <Check size={13} aria-hidden />}
                  <span className="toast-history__text selectable">{t.message}</span>
                  <time className="toast-history__time" dateTime={new Date(t.at).toISOString()}>{formatTimeOfDay(t.at)}</time>
                </li>
              ))}
            </ul>
          )}
        </RP.Content>
      </RP.Portal>
    </RP.Root>
  );
}
