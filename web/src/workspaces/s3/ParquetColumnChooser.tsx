import { useEffect, useMemo, useState } from 'react';
import { Button } from '../../kit';
import { formatInteger } from '../../lib/format';
import { COLUMN_CAP, chosenColumns, columnMatches, type ParquetColumn } from './parquetModel';
import { pm } from './parquetMessages';

/** The line of a wide file: how many columns the table shows, and a chooser for which. */
export function ColumnChooser({ columns, shown, busy, onChoose }: {
  columns: ParquetColumn[];
  shown: string[];
  busy: boolean;
  onChoose: (names: string[] | undefined) => void;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [chosen, setChosen] = useState<Set<string>>(() => new Set(shown));
  useEffect(() => setChosen(new Set(shown)), [shown]);
  const matches = useMemo(() => columnMatches(columns, text), [columns, text]);
  const full = chosen.size >= COLUMN_CAP;
  return (
    <div className="parquet__columns">
      <span>{pm.columnsShown(formatInteger(shown.length), formatInteger(columns.length))}</span>
      <Button aria-expanded={open} onClick={() => setOpen(!open)}>
        {pm.chooseColumns}
      </Button>
      {open && (
        <fieldset className="parquet__chooser" disabled={busy} aria-label={pm.columnChooser}>
          <input className="input" type="search" aria-label={pm.findColumn} placeholder={pm.findColumn} value={text} onChange={(e) => setText(e.target.value)} />
          <span>{pm.chosenCount(formatInteger(chosen.size), formatInteger(COLUMN_CAP))}</span>
          <ul>
            {matches.map((c) => (
              <li key={c.name}>
                <label className="checkbox-row">
                  <input
                    type="checkbox"
                    checked={chosen.has(c.name)}
                    disabled={!chosen.has(c.name) && full}
                    onChange={(e) => {
                      const next = new Set(chosen);
                      if (e.target.checked) next.add(c.name);
                      else next.delete(c.name);
                      setChosen(next);
                    }}
                  />
                  {c.name}
                </label>
              </li>
            ))}
          </ul>
          {matches.length >= 200 && <span>{pm.moreMatches}</span>}
          <Button
            variant="primary"
            disabled={chosen.size === 0}
            onClick={() => {
              setOpen(false);
              onChoose(chosenColumns(columns, chosen));
            }}
          >
            {pm.showColumns}
          </Button>
        </fieldset>
      )}
    </div>
  );
}
