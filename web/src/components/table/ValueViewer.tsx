import { Copy, X } from 'lucide-react';
import { IconButton } from '../../kit';
import { CodeView } from '../code/CodeView';
import { ResizablePanel } from '../ResizablePanel';
import { cellText, type Column } from './column';
import { tableMessages as m } from './messages';

export const VIEWER_KEY = 'calderix.grid.valueViewer';
export const VIEWER_WIDTH_KEY = 'calderix.grid.valueViewerWidth';

/** What the viewer shows for one value: pretty JSON for objects and JSON-looking text. */
export function viewerText(value: unknown, text: string): { text: string; language?: string } {
  if (value !== null && typeof value === 'object') return { text, language: 'json' };
  if (typeof value === 'string' && /^\s*[[{]/.test(value)) {
    try {
      return { text: JSON.stringify(JSON.parse(value), null, 2), language: 'json' };
    } catch {
      // plain text after all
    }
  }
  return { text };
}

export function ValueViewer<R>({ rows, columns, rect, onClose, onCopy }: {
  rows: readonly R[];
  columns: readonly Column<R>[];
  rect: { top: number; left: number; bottom: number; right: number };
  onClose: () => void;
  onCopy: () => void;
}) {
  const single = rect.top === rect.bottom && rect.left === rect.right;
  const column = columns[rect.left];
  const row = rows[rect.top];
  let body;
  if (!single) {
    body = <p className="value-viewer__note">{m.viewerRect(rect.bottom - rect.top + 1, rect.right - rect.left + 1)}</p>;
  } else if (!column || row === undefined) {
    body = null;
  } else {
    const value = column.value(row);
    if (value === null || value === undefined) body = <p className="value-viewer__null mono">NULL</p>;
    else {
      const shown = viewerText(value, cellText(column, row));
      body = <CodeView value={shown.text} language={shown.language} readOnly wrap label={m.viewer} documentId={`${rect.top}:${rect.left}`} style={{ height: '100%' }} />;
    }
  }
  return (
    <ResizablePanel storageKey={VIEWER_WIDTH_KEY} label={m.viewer} defaultWidth={360} className="value-viewer">
      <div className="value-viewer__head">
        <div className="value-viewer__title">
          <strong>{column?.label}</strong>
          {column?.dataType && <span className="tone-muted"> {column.dataType}</span>}
          {single && <span className="tone-muted"> · {m.row(rect.top + 1)}</span>}
        </div>
        <IconButton label={m.copyValue} icon={<Copy size={14} />} onClick={onCopy} />
        <IconButton label={m.closeViewer} icon={<X size={14} />} onClick={onClose} />
      </div>
      <div className="value-viewer__body">{body}</div>
    </ResizablePanel>
  );
}
