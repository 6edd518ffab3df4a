/** Runs task over items in order with at most `workers` at a time; single failures are ignored. */
export async function runPool<T>(items: readonly T[], workers: number, task: (item: T) => Promise<unknown>): Promise<void> {
  let next = 0;
  const count = Math.max(0, Math.min(Math.floor(workers), items.length));
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      try {
        await task(item);
      } catch {
        // one item's failure does not stop the others
      }
    }
  };
  await Promise.all(Array.from({ length: count }, worker));
}
