import * as RDialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { buttonClass } from './Button';
import { giveFocus } from './focusReturn';
import { kitMessages } from './messages';

const FIELDS = 'input:not([type="hidden"]):not(:disabled), select:not(:disabled), textarea:not(:disabled), [contenteditable="true"]';

/**
 * Where a dialog opens: its first field, or else its primary action, or else (nothing found) where
 * the dialog primitive puts it; never the close button when there is something to do.
 */
function firstStop(dialog: HTMLElement): HTMLElement | null {
  return dialog.querySelector<HTMLElement>(`.dialog__body :is(${FIELDS})`) ?? dialog.querySelector<HTMLElement>('.dialog__foot .btn--primary:not(:disabled)');
}

export function ModalDialog({ open, title, onClose, onEnter, busy = false, className, initialFocusRef, returnFocusTo, children, footer }: {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  /** Enter pressed anywhere in the dialog but on a button, link or text area (a default action). */
  onEnter?: () => void;
  busy?: boolean;
  className?: string;
  initialFocusRef?: RefObject<HTMLElement | null>;
  /** Where the focus goes as the dialog closes when nothing opened it (a dialog that opens by itself) or its opener is gone. */
  returnFocusTo?: () => HTMLElement | null;
  children?: ReactNode;
  footer?: ReactNode;
}) {
  const previous = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (open) previous.current = document.activeElement as HTMLElement | null;
  }, [open]);

  return (
    <RDialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onClose();
      }}
    >
      <RDialog.Portal>
        <RDialog.Overlay className="dialog-overlay" />
        <RDialog.Content
          className={['dialog', className].filter(Boolean).join(' ')}
          aria-describedby={undefined}
          onKeyDown={(e) => {
            if (!onEnter || e.key !== 'Enter' || e.defaultPrevented) return;
            if ((e.target as HTMLElement).closest('button, a, textarea, [role="combobox"], [role="listbox"]')) return;
            e.preventDefault();
            onEnter();
          }}
          onPointerDownOutside={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
          onEscapeKeyDown={(e) => {
            if (busy) e.preventDefault();
          }}
          onOpenAutoFocus={(e) => {
            const target = initialFocusRef?.current ?? firstStop(e.currentTarget as HTMLElement);
            if (target) {
              e.preventDefault();
              target.focus();
            }
          }}
          onCloseAutoFocus={(e) => {
            // Back to the control that opened the dialog (also when it is disabled while the
            // work it started goes on), or where the dialog's owner says once that is gone.
            const el = previous.current;
            const to = el && el !== document.body && el.isConnected ? el : returnFocusTo?.();
            if (to) {
              e.preventDefault();
              giveFocus(to);
            }
          }}
        >
          <div className="dialog__head">
            <RDialog.Title asChild>
              <h2>{title}</h2>
            </RDialog.Title>
            {/* No hover tooltip here: a dialog with nothing to fill or do opens on this button, and a tooltip would take the first Escape. */}
            <button type="button" className={buttonClass('ghost', 'icon')} aria-label={kitMessages.closeDialog} title={kitMessages.closeDialog} disabled={busy} onClick={() => !busy && onClose()}>
              <X size={15} />
            </button>
          </div>
          <div className="dialog__body">{children}</div>
          {footer && <div className="dialog__foot">{footer}</div>}
        </RDialog.Content>
      </RDialog.Portal>
    </RDialog.Root>
  );
}
