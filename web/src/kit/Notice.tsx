import { Loader2 } from 'lucide-react';
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { Button } from './Button';
import { focusSoon, useReturnFocus } from './focusReturn';
import { kitMessages } from './messages';

export function noticeRole(tone: string, live: boolean): 'alert' | 'status' | undefined {
  if (!live) return undefined;
  return tone === 'error' ? 'alert' : 'status';
}

/** What the frame adds to an error notice from its text (a Sign in button); null for nothing. */
export type NoticeAction = (text: string) => ReactNode;
let noticeAction: NoticeAction | null = null;

/** Installs the frame's notice action (null removes it). */
export function setNoticeAction(action: NoticeAction | null): void {
  noticeAction = action;
}

/** What the frame's notice action adds for this text (null when none is installed or it adds nothing). */
export function noticeActionFor(text: ReactNode): ReactNode {
  return noticeAction && typeof text === 'string' ? noticeAction(text) : null;
}

export function Notice({ tone = 'error', live = true, children, className }: { tone?: string; live?: boolean; children?: ReactNode; className?: string }) {
  const look = tone === 'error' || tone === 'warning' ? `notice--${tone}` : '';
  const action = tone === 'error' ? noticeActionFor(children) : null;
  return (
    <div className={['notice', look, className].filter(Boolean).join(' ')} role={noticeRole(tone, live)}>
      {children}
      {action && <div className="notice__action">{action}</div>}
    </div>
  );
}

/**
 * A question asked in place: it says so to screen readers (an alert dialog named by its label,
 * its text the description), takes the focus onto Cancel, answers Escape as Cancel, and gives
 * the focus back to the control that opened it when it goes, after Cancel or the confirmation.
 */
export function ConfirmStrip({ label, children, confirmLabel, onConfirm, onCancel, busy = false, tone = 'warning' }: {
  label?: string;
  children?: ReactNode;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
  busy?: boolean;
  tone?: 'warning' | 'danger';
}) {
  const box = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const text = useId();
  useReturnFocus(box);
  useEffect(() => {
    focusSoon(cancel.current);
  }, []);
  return (
    <div
      ref={box}
      className={`strip strip--${tone}`}
      role="alertdialog"
      aria-label={label ?? confirmLabel}
      aria-describedby={children ? text : undefined}
      onKeyDown={(e) => {
        if (e.key !== 'Escape' || busy) return;
        e.preventDefault();
        e.stopPropagation();
        onCancel();
      }}
    >
      <div className="grow" id={text}>{children}</div>
      <Button ref={cancel} variant="ghost" onClick={onCancel} disabled={busy}>
        {kitMessages.cancel}
      </Button>
      <Button variant={tone === 'danger' ? 'danger' : 'primary'} isLoading={busy} onClick={onConfirm}>
        {confirmLabel}
      </Button>
    </div>
  );
}

export function Banner({ tone = 'info', busy = false, onDismiss, children }: { tone?: 'info' | 'error'; busy?: boolean; onDismiss?: () => void; children?: ReactNode }) {
  return (
    <div className={`strip strip--${tone}`} role={tone === 'error' ? 'alert' : 'status'}>
      {busy && <Loader2 size={13} className="spin" aria-hidden />}
      <div className="grow">{children}</div>
      {onDismiss && (
        <Button variant="ghost" onClick={onDismiss}>
          {kitMessages.dismiss}
        </Button>
      )}
    </div>
  );
}
