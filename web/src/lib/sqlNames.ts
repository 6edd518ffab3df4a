/** A PostgreSQL identifier, always double-quoted, its inner double quotes doubled. */
export function quoteIdent(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}
