import { Loader2 } from 'lucide-react';
import { forwardRef, type ButtonHTMLAttributes, type MouseEvent, type ReactNode } from 'react';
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
 */
function busyProps(busy: boolean, disabled: boolean | undefined, onClick: ButtonProps['onClick']) {
  return {
    disabled,
    'aria-busy': busy || undefined,
    'aria-disabled': busy && !disabled ? true : undefined,
    onClick: (e: MouseEvent<HTMLButtonElement>) => {
      if (busy) {
        e.preventDefault();
        return;
      }
      onClick?.(e);
    },
  } as const;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'sm', isLoading = false, pressed, disabled, type = 'button', className, children, onClick, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={buttonClass(variant, size, className)}
      aria-pressed={pressed}
      {...rest}
      {...busyProps(isLoading, disabled, onClick)}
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
  { label, icon, busy = false, pressed, disabled, variant = 'ghost', className, tooltip, onClick, ...rest },
  ref,
) {
  return (
    <Tooltip label={tooltip ?? label}>
      <button
        ref={ref}
        type="button"
        aria-label={label}
        aria-pressed={pressed}
        className={buttonClass(variant, 'icon', className)}
        {...rest}
        {...busyProps(busy, disabled, onClick)}
      >
        {busy ? <Loader2 size={15} className="spin" aria-hidden /> : icon}
      </button>
    </Tooltip>
  );
});
