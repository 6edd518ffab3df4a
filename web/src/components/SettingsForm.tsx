import type { ReactNode } from 'react';

export function FormSection({ title, description, children }: { title: string; description?: string; children?: ReactNode }) {
  return (
    <fieldset className="form-section">
      <legend>{title}</legend>
      {description && <p className="form-field__hint" style={{ marginTop: 0 }}>{description}</p>}
      {children}
    </fieldset>
  );
}

export function FormField({ label, hint, children }: { label: string; hint?: ReactNode; children?: ReactNode }) {
  return (
    <label className="form-field">
      <span>{label}</span>
      {children}
      {hint && <span className="form-field__hint">{hint}</span>}
    </label>
  );
}

export function FormBody({ children }: { children?: ReactNode }) {
  return <div className="form-body">{children}</div>;
}

export function FormFooter({ status, children }: { status?: string; children?: ReactNode }) {
  return (
    <div className="form-footer">
      <span className="form-footer__status" title={status}>{status}</span>
      {children}
    </div>
  );
}

export function CheckboxRow({ title, description, checked, onChange, disabled }: { title: string; description?: string; checked: boolean; onChange: (on: boolean) => void; disabled?: boolean }) {
  return (
    <label className="checkbox-row" data-disabled={disabled || undefined}>
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {title}
        {description && <span className="form-field__hint" style={{ display: 'block' }}>{description}</span>}
      </span>
    </label>
  );
}

export function SettingsRow({ label, hint, tone, children }: { label: string; hint?: ReactNode; tone?: 'error'; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <span>{label}</span>
      <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>{children}</div>
      {hint && <span className={`settings-row__hint ${tone === 'error' ? 'settings-row__hint--error' : ''}`}>{hint}</span>}
    </div>
  );
}

/** Shared class strings of the workspace forms and lists. */
export const styleTokens = {
  tabStrip: 'tabs-strip',
  tab: 'tabs-strip__tab',
  resourceRow: 'resource-row',
  resourceRowSelected: 'resource-row resource-row--selected',
  chip: 'chip chip--neutral',
  fieldLabel: 'form-field',
  input: 'input',
  monoInput: 'input input--mono',
} as const;
