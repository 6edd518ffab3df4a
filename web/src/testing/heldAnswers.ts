import { act } from 'react';

/** Answers for a test transport that wait, by key, until the test lets them go. */
export function heldAnswers() {
  const waiting = new Map<string, () => void>();
  return {
    hold: <T>(key: string, value: T) => new Promise<T>((resolve) => waiting.set(key, () => resolve(value))),
    release: async (key: string) => {
      await act(async () => waiting.get(key)?.());
    },
  };
}
