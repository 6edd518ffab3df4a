import type { Where } from './commands';

export function ParquetView(_: { where: Where; objectKey: string; onOpened: (columns: { name: string; dataType: string }[], compression: string) => void }) {
  return null;
}
