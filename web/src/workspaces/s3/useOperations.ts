// The list view's object operations, run against the selected bucket: each ends with a toast, and
// the listing is refreshed after a success. The rules they follow (names, checks, sentences)
// live in the models; the operations only run the commands in order, grouped by what they do
// (editOperations, uploadOperations, fileOperations, moveOperations) over the shared steps of
// objectSteps. This hook holds the workspace's latest context for them.
import { useRef } from 'react';
import { editOperations } from './editOperations';
import { fileOperations } from './fileOperations';
import { moveOperations } from './moveOperations';
import { objectSteps, type OperationsContext } from './objectSteps';
import type { S3Account } from './s3Model';
import { uploadOperations } from './uploadOperations';

export type { Clipboard } from './objectSteps';

export function useOperations(ctx: OperationsContext) {
  const latest = useRef(ctx);
  latest.current = ctx;
  const c = () => latest.current;
  const steps = objectSteps(c);
  const { activity } = steps;

  /** A favourite added or removed: recorded on the account that owns its bucket. */
  const favouriteActivity = (account: S3Account | null, actionType: 'add_favorite' | 'remove_favorite', key: string) => activity(actionType, key, null, 'success', null, null, account);

  return {
    favouriteActivity,
    ...editOperations(c, steps),
    ...uploadOperations(c, steps),
    ...fileOperations(c, steps),
    ...moveOperations(c, steps),
  };
}
