/**
 * Where a key moves the cursor of a list of `count` items that is one Tab stop: the arrows step,
 * Home and End jump to the ends. Null when the key is not one of these or the list is empty.
 */
export function listKeyTarget(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(count - 1, index + 1);
    case 'ArrowUp':
      return Math.max(0, index - 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/** Rows from the end of the loaded ones at which a list loaded page by page asks for the next. */
export const FETCH_AHEAD_ROWS = 200;

/** Whether the rows shown come near enough to the end of what is loaded to fetch the next page. */
export function nearEnd(lastShownIndex: number, loaded: number, ahead = FETCH_AHEAD_ROWS): boolean {
  return loaded === 0 || lastShownIndex >= loaded - 1 - ahead;
}
