import * as RS from '@radix-ui/react-select';
import { Check, ChevronDown } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { kitMessages } from './messages';

export interface SelectOption {
  value: string;
  label: string;
  detail?: string;
  group?: string;
  disabled?: boolean;
}

// The select primitive cannot carry an empty value; empty options travel under this one.
export const EMPTY_VALUE = '__empty__';
export const toPrimitive = (v: string) => (v === '' ? EMPTY_VALUE : v);
export const fromPrimitive = (v: string) => (v === EMPTY_VALUE ? '' : v);

/** Consecutive options with the same group form one group; options without one stand alone. */
export function groupOptions(options: readonly SelectOption[]): { group?: string; options: SelectOption[] }[] {
  const out: { group?: string; options: SelectOption[] }[] = [];
  for (const o of options) {
    const last = out.at(-1);
    if (last && last.group === o.group && o.group !== undefined) last.options.push(o);
    else out.push({ group: o.group, options: [o] });
  }
  return out;
}

export function Select({ label, value, options, onChange, placeholder = kitMessages.selectPlaceholder, icon, disabled, inlineLabel, mono, bordered, title, className }: {
  label: string;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  icon?: ReactNode;
  disabled?: boolean;
  inlineLabel?: boolean;
  mono?: boolean;
  bordered?: boolean;
  title?: string;
  className?: string;
}) {
  const chosen = options.find((o) => o.value === value);
  // The trigger's tooltip is dropped while the list is open: it would cover the list's first rows.
  const [open, setOpen] = useState(false);
  return (
    <RS.Root value={chosen ? toPrimitive(value) : undefined} onValueChange={(v) => onChange(fromPrimitive(v))} disabled={disabled} open={open} onOpenChange={setOpen}>
      <RS.Trigger
        aria-label={label}
        title={open ? undefined : title}
        className={['select-trigger', bordered && 'select-trigger--bordered', mono && 'mono', className].filter(Boolean).join(' ')}
      >
        {icon}
        {inlineLabel && <span className="select-trigger__inline">{label}</span>}
        <span className={chosen ? 'select-trigger__value' : 'select-trigger__value select-trigger__placeholder'}>
          {chosen ? chosen.label : placeholder}
        </span>
        <ChevronDown size={13} className="select-trigger__chevron" aria-hidden />
      </RS.Trigger>
      <RS.Portal>
        <RS.Content className="popover select-content" position="popper" sideOffset={4} collisionPadding={8}>
          <RS.Viewport>
            {groupOptions(options).map((g, gi) => {
              const items = g.options.map((o) => (
                <RS.Item key={o.value || EMPTY_VALUE} value={toPrimitive(o.value)} disabled={o.disabled} className="select-item">
                  <span className="select-item__check">
                    <RS.ItemIndicator>
                      <Check size={13} />
                    </RS.ItemIndicator>
                  </span>
                  <RS.ItemText>{o.label}</RS.ItemText>
                  {o.detail && <span className="select-item__detail">{o.detail}</span>}
                </RS.Item>
              ));
              return g.group ? (
                <RS.Group key={`${g.group}-${gi}`}>
                  <RS.Label className="select-group-label">{g.group}</RS.Label>
                  {items}
                </RS.Group>
              ) : (
                items
              );
            })}
          </RS.Viewport>
        </RS.Content>
      </RS.Portal>
    </RS.Root>
  );
}
