const BARE = /^[A-Za-z0-9_.@:+/-]+$/;

/** Quotes a value for a POSIX shell, leaving plain words bare. */
export function shellQuote(value: string): string {
  return BARE.test(value) ? value : `'${value.replace(/'/g, `'\\''`)}'`;
}
