import * as RT from '@radix-ui/react-tooltip';
import { useRef, useState, type ReactElement, type ReactNode } from 'react';

/** Whether focus on this element came from the keyboard (the browser's own :focus-visible rule). */
function keyboardFocus(el: Element | null): boolean {
  try {
    return !!el?.matches(':focus-visible');
  } catch {
    return true;
  }
}

/**
 * A hover tooltip; a provider is created per tooltip so components work anywhere. It opens for a
 * resting pointer or for keyboard focus, never for focus handed back after a click (a menu that
 * closes returns focus to its trigger, and the tooltip would cover what the menu opened), and a
 * click or key press puts it away until the pointer leaves.
 */
export function Tooltip({ label, children, delay = 400, offset = 5, side }: {
  label: ReactNode;
  children: ReactElement;
  delay?: number;
  offset?: number;
  side?: 'top' | 'right' | 'bottom' | 'left';
}) {
  const [open, setOpen] = useState(false);
  const used = useRef(false);
  const hovered = useRef(false);
  const trigger = useRef<HTMLButtonElement | null>(null);
  if (label === undefined || label === null || label === '') return children;
  const putAway = () => {
    used.current = true;
    setOpen(false);
  };
  return (
    <RT.Provider delayDuration={delay}>
      <RT.Root
        open={open}
        onOpenChange={(next) => {
          if (!next) return setOpen(false);
          if (used.current) return;
          if (!hovered.current && !keyboardFocus(trigger.current)) return;
          setOpen(true);
        }}
      >
        <RT.Trigger
          asChild
          ref={trigger}
          onPointerDown={putAway}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') putAway();
          }}
          onPointerEnter={() => {
            hovered.current = true;
          }}
          onPointerLeave={() => {
            hovered.current = false;
            used.current = false;
          }}
          onBlur={() => {
            used.current = false;
          }}
        >
          {children}
        </RT.Trigger>
        <RT.Portal>
          <RT.Content className="tooltip" sideOffset={offset} side={side} collisionPadding={8}>
            {label}
          </RT.Content>
        </RT.Portal>
      </RT.Root>
    </RT.Provider>
  );
}
