import { Minus, Plus } from 'lucide-react';
import { IconButton } from '../../kit';
import { keysMessages as k } from './keysMessages';
import { MAX_ROWS, type Row } from './keysModel';

// Rows of cells typed by the user for a write: fields and values, members, scores.

export function RowsEditor({ columns, rows, onChange, label }: { columns: string[]; rows: Row[]; onChange: (rows: Row[]) => void; label: string }) {
  const set = (i: number, j: number, value: string) => onChange(rows.map((r, x) => (x === i ? r.map((c, y) => (y === j ? value : c)) : r)));
  return (
    <div className="valkey__rows" role="group" aria-label={label}>
      {rows.map((r, i) => (
        <div className="valkey__row" key={i}>
          {columns.map((col, j) => (
            <input key={col} className="input mono" aria-label={`${col} ${i + 1}`} placeholder={col} value={r[j] ?? ''} onChange={(e) => set(i, j, e.target.value)} />
          ))}
          <IconButton label={k.removeRow} icon={<Minus size={13} />} disabled={rows.length <= 1} onClick={() => onChange(rows.filter((_, x) => x !== i))} />
        </div>
      ))}
      <div>
        <IconButton label={k.addRow} icon={<Plus size={13} />} disabled={rows.length >= MAX_ROWS} onClick={() => onChange([...rows, columns.map(() => '')])} />
      </div>
    </div>
  );
}

export const emptyRows = (columns: number): Row[] => [Array.from({ length: columns }, () => '')];
