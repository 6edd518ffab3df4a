import { cellText, type Column } from './column';

/** One CSV field: quoted when it holds a quote, comma, CR or LF, or starts or ends with white space. */
export function csvField(text: string): string {
  if (text === '') return '""';
  if (/["\r\n,]/.test(text) || /^\s|\s$/.test(text)) return `"${text.replace(/"/g, '""')}"`;
  return text;
}

/** The header of column labels and one line per row; CR LF after every line, the last one too. */
export function toCsv<R>(rows: readonly R[], columns: readonly Column<R>[]): string {
  const lines = [columns.map((c) => csvField(c.label)).join(',')];
  for (const row of rows) {
    lines.push(
      columns
        .map((c) => {
          const value = c.value(row);
          return value === null || value === undefined ? '' : csvField(cellText(c, row));
        })
        .join(','),
    );
  }
  return lines.map((l) => `${l}\r\n`).join('');
}

export function csvFileName(name: string): string {
  const base = name.replace(/[^A-Za-z0-9_.-]+/g, '_').replace(/^_+|_+$/g, '');
  return `${base || 'export'}.csv`;
}
