import type { ReactNode } from 'react';

/** One titled group of the settings page. */
export function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <fieldset className="form-section" aria-label={title}>
      <legend>{title}</legend>
      <p className="settings-row__hint">{description}</p>
      {children}
    </fieldset>
  );
}
