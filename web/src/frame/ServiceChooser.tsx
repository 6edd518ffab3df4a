import { Fragment } from 'react';
import { groupCaptions, serviceCatalogue } from './catalogue';
import { ServiceIcon } from './icons';

/** Checkboxes for every workspace, grouped as in the sidebar. */
export function ServiceChooser({ selected, onChange, lastTitle }: { selected: ReadonlySet<string>; onChange: (next: Set<string>) => void; lastTitle?: string }) {
  // With lastTitle, the check box of the one service still shown cannot be cleared.
  const last = lastTitle && selected.size === 1 ? [...selected][0] : null;
  return (
    <div className="chooser" role="group" aria-label="Services">
      {serviceCatalogue.map((s, i) => (
        <Fragment key={s.id}>
          {(i === 0 || serviceCatalogue[i - 1].group !== s.group) && <div className="chooser__group">{groupCaptions[s.group]}</div>}
          <label className="chooser__item" data-checked={selected.has(s.id)} title={last === s.id ? lastTitle : undefined}>
            <input
              type="checkbox"
              checked={selected.has(s.id)}
              disabled={last === s.id}
              onChange={(e) => {
                const next = new Set(selected);
                if (e.target.checked) next.add(s.id);
                else next.delete(s.id);
                onChange(next);
              }}
            />
            <ServiceIcon id={s.id} size={16} />
            <span>
              {s.name}
              <small>{s.summary}</small>
            </span>
          </label>
        </Fragment>
      ))}
    </div>
  );
}
