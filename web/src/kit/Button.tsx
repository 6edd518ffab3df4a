import { Loader2 } from 'lucide-react';
import { forwardRef, useCallback, useEffect, useLayoutEffect, useRef, useState, type ButtonHTMLAttributes, type FocusEvent, type ForwardedRef, type MouseEvent, type ReactNode } from 'react';
import { FOCUS_BACK } from './focusReturn';
import { Tooltip } from './Tooltip';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';
export type ButtonSize = 'sm' | 'md' | 'icon';

export interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  isLoading?: boolean;
  pressed?: boolean;
  type?: 'button' | 'submit' | 'reset';
}

export function buttonClass(variant: ButtonVariant = 'secondary', size: ButtonSize = 'sm', extra?: string): string {
  return ['btn', variant !== 'secondary' && `btn--${variant}`, size !== 'sm' && `btn--${size}`, extra].filter(Boolean).join(' ');
}

/**
 * A busy button stays in the tab order and keeps the focus (a disabled one would drop it to the
 * page, so the next Tab starts over at the top): it says it is busy and unavailable, and its
 * clicks (also Enter and Space, and a form's implicit submit) are ignored until the work ends.
 * A button disabled while it has the focus keeps it the same way, unavailable to screen readers
 * and to clicks, and is disabled for good once the focus leaves it; one disabled when the focus
 * is given back to it (`returnFocus`) takes it the same way.
 */
function useBusyProps(ref: ForwardedRef<HTMLButtonElement>, busy: boolean, disabled: boolean | undefined, onClick: ButtonProps['onClick'], onFocus: ButtonProps['onFocus'], onBlur: ButtonProps['onBlur']) {
  const [focused, setFocused] = useState(false);
  const [claimed, setClaimed] = useState(false);
  const own = useRef<HTMLButtonElement | null>(null);
  const holding = !!disabled && (focused || claimed);
  const setRef = useCallback(
    (el: HTMLButtonElement | null) => {
      own.current = el;
      if (typeof ref === 'function') ref(el);
      else if (ref) ref.current = el;
    },
    [ref],
  );
  useEffect(() => {
    const el = own.current;
    if (!el) return;
    const claim = () => setClaimed(true);
    el.addEventListener(FOCUS_BACK, claim);
    return () => el.removeEventListener(FOCUS_BACK, claim);
  }, []);
  // Asked for the focus while disabled: now it can take it.
  useLayoutEffect(() => {
    if (!claimed) return;
    setClaimed(false);
    own.current?.focus();
  }, [claimed]);
  return {
    ref: setRef,
    disabled: disabled && !holding,
    'aria-busy': busy || undefined,
    'aria-disabled': (busy && !disabled) || holding ? true : undefined,
    onFocus: (e: FocusEvent<HTMLButtonElement>) => {
      setFocused(true);
      onFocus?.(e);
    },
    onBlur: (e: FocusEvent<HTMLButtonElement>) => {
      setFocused(false);
      onBlur?.(e);
    },
    onClick: (e: MouseEvent<HTMLButtonElement>) => {
      if (busy || disabled) {
        e.preventDefault();
        return;
      }
      onClick?.(e);
    },
  } as const;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'sm', isLoading = false, pressed, disabled, type = 'button', className, children, onClick, onFocus, onBlur, ...rest },
  ref,
) {
  const busyProps = useBusyProps(ref, isLoading, disabled, onClick, onFocus, onBlur);
  return (
    <button
      type={type}
      className={buttonClass(variant, size, className)}
      aria-pressed={pressed}
      {...rest}
      {...busyProps}
    >
      {isLoading && <Loader2 size={13} className="spin" aria-hidden />}
      {children}
    </button>
  );
});

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'type' | 'children'> {
  label: string;
  icon: ReactNode;
  busy?: boolean;
  pressed?: boolean;
  variant?: ButtonVariant;
  tooltip?: ReactNode;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, busy = false, pressed, disabled, variant = 'ghost', className, tooltip, onClick, onFocus, onBlur, ...rest },
  ref,
) {
  const busyProps = useBusyProps(ref, busy, disabled, onClick, onFocus, onBlur);
  return (
    <Tooltip label={tooltip ?? label}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        className={buttonClass(variant, 'icon', className)}
        {...rest}
        {...busyProps}
      >
        {busy ? <Loader2 size={15} className="spin" aria-hidden /> : icon}
      </button>
    </Tooltip>
  );
});
