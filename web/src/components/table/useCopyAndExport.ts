import { useState } from 'react';
import { errorText } from '../../commands/errorText';
import { exportText } from '../../commands/textTransfer';
import { writeClipboard } from '../../lib/clipboard';
import { formatInteger } from '../../lib/format';
import { cellText, type Column } from './column';
import { rectToJson, rectToTsv, type Rect } from './copying';
import { csvFileName, toCsv } from './csv';
import { tableMessages as m } from './messages';

// What leaves the table: the selected cells to the clipboard (a value, tab-separated lines with or
// without the column names, or JSON) and the loaded rows to a CSV file; each says how it went.

interface Output<R> {
  rows: readonly R[];
  columns: readonly Column<R>[];
  rect: Rect;
  single: boolean;
  /** The CSV file's name before its extension. */
  fileName: string;
}

export function useCopyAndExport<R>({ rows, columns, rect, single, fileName }: Output<R>) {
  const [copied, setCopied] = useState(false);
  const [note, setNote] = useState<string | null>(null);

  const copy = async (kind: 'text' | 'names' | 'json') => {
    if (!rows.length || !columns.length) return;
    const text =
      kind === 'json' ? rectToJson(rows, columns, rect) : single && kind === 'text' ? cellText(columns[rect.left], rows[rect.top]) : rectToTsv(rows, columns, rect, kind === 'names');
    try {
      await writeClipboard(text);
      setCopied(true);
      setNote(null);
      setTimeout(() => setCopied(false), 1500);
    } catch {
      setNote(m.copyFailed);
    }
  };

  const exportCsv = async () => {
    const name = csvFileName(fileName);
    try {
      // Null: the save dialog was cancelled and nothing was written.
      const saved = await exportText(name, toCsv(rows, columns), 'csv');
      setNote(saved === null ? m.exportCancelled : m.exported(formatInteger(rows.length), name));
    } catch (error) {
      setNote(errorText(error, m.exportFailed));
    }
  };

  return { copied, note, copy, exportCsv };
}
