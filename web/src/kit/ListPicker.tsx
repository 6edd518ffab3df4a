import * as RP from '@radix-ui/react-popover';
import { Check, ChevronDown } from 'lucide-react';
import { useMemo, useState } from 'react';
import { SearchField } from './layout';
import { kitMessages } from './messages';
import type { SelectOption } from './Select';
import { VirtualList } from './VirtualList';

// A choice among very many options (a bucket among thousands): a trigger like the select's, and a
// popover with a filter field over a virtual list, so only the options in view are drawn.

export function filterOptions(options: readonly SelectOption[], text: string): readonly SelectOption[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return options;
  return options.filter((o) => o.label.toLowerCase().includes(needle));
}

const optionKey = (o: SelectOption) => o.value;

export function ListPicker({ label, value, options, onChange, placeholder = kitMessages.selectPlaceholder, disabled }: {
  label: string;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const chosen = options.find((o) => o.value === value);
  const shown = useMemo(() => filterOptions(options, text), [options, text]);
  const choose = (o: SelectOption) => {
    if (o.disabled) return;
    setOpen(false);
    setText('');
    onChange(o.value);
  };
  return (
    <RP.Root open={open} onOpenChange={setOpen}>
      <RP.Trigger asChild disabled={disabled}>
        <button type="button" role="combobox" aria-label={label} aria-expanded={open} aria-haspopup="listbox" className="select-trigger">
          <span className={chosen ? 'select-trigger__value' : 'select-trigger__value select-trigger__placeholder'}>{chosen ? chosen.label : placeholder}</span>
          <ChevronDown size={13} className="select-trigger__chevron" aria-hidden />
        </button>
      </RP.Trigger>
      <RP.Portal>
        <RP.Content className="popover select-content list-picker" align="start" sideOffset={4} collisionPadding={8} aria-label={label}>
          <div
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown') {
                e.preventDefault();
                e.currentTarget.parentElement?.querySelector<HTMLElement>('.list-picker__list [tabindex="0"]')?.focus();
              } else if (e.key === 'Enter' && shown.length > 0) {
                e.preventDefault();
                choose(shown[0]);
              }
            }}
          >
            <SearchField label={kitMessages.filterOptions} value={text} onChange={setText} className="list-picker__filter" />
          </div>
          {shown.length === 0 ? (
            <div className="list-hint">{kitMessages.noOptionMatch}</div>
          ) : (
            <VirtualList
              items={shown}
              itemKey={optionKey}
              label={label}
              rowHeight={26}
              fixedHeight
              className="list-picker__list"
              itemClassName="select-item"
              selected={chosen ? value : null}
              onOpen={choose}
              renderItem={(o) => (
                <>
                  <span className="select-item__check">{o.value === value && <Check size={13} aria-hidden />}</span>
                  <span>{o.label}</span>
                  {o.detail && <span className="select-item__detail">{o.detail}</span>}
                </>
              )}
            />
          )}
        </RP.Content>
      </RP.Portal>
    </RP.Root>
  );
}
