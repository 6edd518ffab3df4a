export { DataTable, type DataTableProps } from './DataTable';
export type { Column, SortDirection } from './column';
export { cellText } from './column';
export { csvField, toCsv, csvFileName } from './csv';
