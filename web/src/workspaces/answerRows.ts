/** The rows of a list answer: the answer itself when it is a list, else its first list-valued field. */
export function answerRows(answer: unknown): Record<string, unknown>[] {
  const pick = (v: unknown): unknown[] | null => (Array.isArray(v) ? v : null);
  let list = pick(answer);
  if (!list && answer && typeof answer === 'object') {
    for (const value of Object.values(answer)) {
      list = pick(value);
      if (list) break;
    }
  }
  return (list ?? []).map((item) => (item && typeof item === 'object' && !Array.isArray(item) ? (item as Record<string, unknown>) : { value: item }));
}
