import type { ReactNode } from 'react';
import type { Tone } from './tone';

export function CountBadge({ children }: { children?: ReactNode }) {
  return <span className="count-badge">{children}</span>;
}

export function StatusChip({ tone = 'neutral', children, title, live = false }: { tone?: Tone; children?: ReactNode; title?: string; live?: boolean }) {
  return (
    <span className={`chip chip--${tone}`} title={title} role={live ? 'status' : undefined}>
      <span className={`dot dot--${tone}`} aria-hidden />
      {children}
    </span>
  );
}

export interface SegmentOption<V extends string> {
  value: V;
  label: ReactNode;
  title?: string;
  disabled?: boolean;
}

export function SegmentedControl<V extends string>({ label, value, options, onChange, disabled }: {
  label: string;
  value: V;
  options: readonly SegmentOption<V>[];
  onChange: (value: V) => void;
  disabled?: boolean;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          title={o.title}
          aria-pressed={o.value === value}
          disabled={disabled || o.disabled}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
