import { AlertTriangle, Check } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';

export interface Toast {
  message: string;
  type: 'success' | 'error';
}

export const TOAST_MS = 3000;

const ToastContext = createContext<(toast: Toast) => void>(() => {});

export function useToast(): (toast: Toast) => void {
  return useContext(ToastContext);
}

/** One toast at a time at the bottom centre; a new one replaces the current; each leaves after 3 s. */
export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toast, setToast] = useState<(Toast & { id: number }) | null>(null);
  const next = useRef(0);
  const show = useCallback((t: Toast) => setToast({ ...t, id: ++next.current }), []);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast((cur) => (cur?.id === toast.id ? null : cur)), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  return (
    <ToastContext.Provider value={show}>
      {children}
      {toast && (
        <div key={toast.id} className={`toast toast--${toast.type}`} role={toast.type === 'error' ? 'alert' : 'status'}>
          {toast.type === 'error' ? <AlertTriangle size={14} aria-hidden /> : <Check size={14} aria-hidden />}
          {toast.message}
        </div>
      )}
    </ToastContext.Provider>
  );
}
