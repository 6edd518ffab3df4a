import * as RC from '@radix-ui/react-context-menu';
import * as RD from '@radix-ui/react-dropdown-menu';
import { Fragment, type ReactElement, type ReactNode } from 'react';
import { focusLost, takeFocusAfterMenu } from './focusReturn';

export function DropdownMenu({ trigger, children, align = 'start', side = 'bottom', label }: {
  trigger: ReactElement;
  children?: ReactNode;
  align?: 'start' | 'center' | 'end';
  side?: 'top' | 'right' | 'bottom' | 'left';
  label?: string;
}) {
  return (
    <RD.Root>
      <RD.Trigger asChild>{trigger}</RD.Trigger>
      <RD.Portal>
        <RD.Content
          className="popover"
          align={align}
          side={side}
          sideOffset={6}
          collisionPadding={8}
          aria-label={label}
          // An item that opened something which takes the focus (a confirm strip) gives it there.
          onCloseAutoFocus={(e) => {
            const next = takeFocusAfterMenu();
            if (next) {
              e.preventDefault();
              next.focus();
            } else if (!focusLost()) e.preventDefault();
          }}
        >
          {children}
        </RD.Content>
      </RD.Portal>
    </RD.Root>
  );
}

export function MenuItem({ icon, children, shortcut, onSelect, disabled, tone }: {
  icon?: ReactNode;
  children?: ReactNode;
  shortcut?: string;
  onSelect?: () => void;
  disabled?: boolean;
  tone?: 'danger';
}) {
  return (
    <RD.Item className={tone === 'danger' ? 'menu-item menu-item--danger' : 'menu-item'} disabled={disabled} onSelect={onSelect}>
      {icon && <span style={{ display: 'inline-flex', width: 14 }}>{icon}</span>}
      {children}
      {shortcut && <span className="menu-item__shortcut">{shortcut}</span>}
    </RD.Item>
  );
}

export function MenuRadioItem({ value, children }: { value: string; children?: ReactNode }) {
  return (
    <RD.RadioItem className="menu-item" value={value}>
      <span style={{ width: 14 }}>
        <RD.ItemIndicator>✓</RD.ItemIndicator>
      </span>
      {children}
    </RD.RadioItem>
  );
}

export const MenuRadioGroup = RD.RadioGroup;

export function MenuLabel({ children }: { children?: ReactNode }) {
  return <RD.Label className="menu-label">{children}</RD.Label>;
}

export function MenuSeparator() {
  return <RD.Separator className="menu-separator" />;
}

export interface ContextEntry {
  label: string;
  icon?: ReactNode;
  onSelect: () => void;
  disabled?: boolean;
  separatorBefore?: boolean;
}

/** A menu's entries, or a function that builds them as the menu opens. */
export type ContextEntries = readonly ContextEntry[] | (() => readonly ContextEntry[]);

function ContextItems({ entries }: { entries: ContextEntries }) {
  const list = typeof entries === 'function' ? entries() : entries;
  return list.map((e, i) => (
    <Fragment key={`${e.label}-${i}`}>
      {e.separatorBefore && i > 0 && <RC.Separator className="menu-separator" />}
      <RC.Item className="menu-item" disabled={e.disabled} onSelect={e.onSelect}>
        {e.icon && <span style={{ display: 'inline-flex', width: 14 }}>{e.icon}</span>}
        {e.label}
      </RC.Item>
    </Fragment>
  ));
}

/**
 * A right-click menu on `children`. Given a function, the entries are built only as the menu
 * opens, so what holds the menu can be drawn once and still offer what is true when it opens.
 */
export function ContextMenu({ entries, label, children }: { entries: ContextEntries; label?: string; children: ReactElement }) {
  if (typeof entries !== 'function' && entries.length === 0) return children;
  return (
    <RC.Root>
      <RC.Trigger asChild>{children}</RC.Trigger>
      <RC.Portal>
        <RC.Content className="popover" aria-label={label} collisionPadding={8}>
          <ContextItems entries={entries} />
        </RC.Content>
      </RC.Portal>
    </RC.Root>
  );
}
