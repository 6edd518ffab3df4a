import * as RT from '@radix-ui/react-tooltip';
import type { ReactElement, ReactNode } from 'react';

/** A hover tooltip; a provider is created per tooltip so components work anywhere. */
export function Tooltip({ label, children, delay = 400, offset = 5, side }: {
  label: ReactNode;
  children: ReactElement;
  delay?: number;
  offset?: number;
  side?: 'top' | 'right' | 'bottom' | 'left';
}) {
  if (label === undefined || label === null || label === '') return children;
  return (
    <RT.Provider delayDuration={delay}>
      <RT.Root>
        <RT.Trigger asChild>{children}</RT.Trigger>
        <RT.Portal>
          <RT.Content className="tooltip" sideOffset={offset} side={side} collisionPadding={8}>
            {label}
          </RT.Content>
        </RT.Portal>
      </RT.Root>
    </RT.Provider>
  );
}
