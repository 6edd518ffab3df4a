import { Check, Columns3 } from 'lucide-react';
import * as RC from '@radix-ui/react-context-menu';
import * as RD from '@radix-ui/react-dropdown-menu';
import { Button } from '../../kit';
import type { Column } from './column';
import { tableMessages as m } from './messages';

// The table's two menus: the toolbar's column chooser and the cells' context menu.

interface ColumnsMenuProps<R> {
  columns: readonly Column<R>[];
  hidden: ReadonlySet<string>;
  visibleCount: number;
  onShow: (id: string, on: boolean) => void;
}

/** Shows and hides columns; the last one shown cannot be hidden. */
export function ColumnsMenu<R>({ columns, hidden, visibleCount, onShow }: ColumnsMenuProps<R>) {
  return (
    <RD.Root>
      <RD.Trigger asChild>
        <Button variant="ghost"><Columns3 size={13} aria-hidden />{m.columns}</Button>
      </RD.Trigger>
      <RD.Portal>
        <RD.Content className="popover" align="end" sideOffset={6} collisionPadding={8}>
          {columns.map((c) => (
            <RD.CheckboxItem
              key={c.id}
              className="menu-item"
              checked={!hidden.has(c.id)}
              disabled={!hidden.has(c.id) && visibleCount <= 1}
              onSelect={(e) => e.preventDefault()}
              onCheckedChange={(on) => onShow(c.id, on)}
            >
              <span style={{ width: 14 }}><RD.ItemIndicator><Check size={13} /></RD.ItemIndicator></span>
              {c.label}
            </RD.CheckboxItem>
          ))}
        </RD.Content>
      </RD.Portal>
    </RD.Root>
  );
}

interface CellMenuProps {
  single: boolean;
  valueViewer: boolean;
  csvExport: boolean;
  onViewer: () => void;
  onCopy: (kind: 'text' | 'names' | 'json') => void;
  onSelectColumn: () => void;
  onExport: () => void;
}

/** The context menu of the selected cells. */
export function CellMenu({ single, valueViewer, csvExport, onViewer, onCopy, onSelectColumn, onExport }: CellMenuProps) {
  return (
    <RC.Portal>
      <RC.Content className="popover" aria-label={m.cellActions}>
        {valueViewer &&
          (single ? (
            <RC.Item className="menu-item" onSelect={onViewer}>{m.openViewer}</RC.Item>
          ) : (
            <RC.Item className="menu-item" disabled>{m.viewerOneCell}</RC.Item>
          ))}
        <RC.Item className="menu-item" onSelect={() => onCopy('text')}>{single ? m.copyValue : m.copyCellsMenu}</RC.Item>
        <RC.Item className="menu-item" onSelect={() => onCopy('names')}>{m.copyWithNames}</RC.Item>
        <RC.Item className="menu-item" onSelect={() => onCopy('json')}>{m.copyJson}</RC.Item>
        <RC.Item className="menu-item" onSelect={onSelectColumn}>{m.selectColumn}</RC.Item>
        {csvExport && <RC.Item className="menu-item" onSelect={onExport}>{m.exportCsvMenu}</RC.Item>}
      </RC.Content>
    </RC.Portal>
  );
}
