const SIZE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

function oneDecimal(value: number): string {
  const text = value.toFixed(1);
  return text.endsWith('.0') ? text.slice(0, -2) : text;
}

/** "--" for 0 or no value; else the size in the largest unit that keeps it at least 1 ("1.5 KB"). */
export function formatSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes)) return '--';
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${oneDecimal(value)} ${SIZE_UNITS[unit]}`;
}

/** "--" for no value; else the local date with short month, day, year, hour and minute. */
export function formatDateTime(time: string | number | Date | null | undefined): string {
  if (time === null || time === undefined || time === '') return '--';
  const date = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(date.getTime())) return '--';
  return date.toLocaleString(undefined, {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** Runs the action with the value and drops the focus when the action answers true. */
export async function submitAndBlur<T>(
  element: HTMLElement | null,
  value: T,
  action: (value: T) => boolean | Promise<boolean>,
): Promise<void> {
  if (await action(value)) element?.blur();
}
