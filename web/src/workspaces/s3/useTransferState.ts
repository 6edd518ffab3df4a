import { useEffect, useRef, useState } from 'react';
import type { OperationsContext } from './objectSteps';
import { OperationStatusTracker, type OperationState } from './operationStatus';
import type { Conflict } from './S3Dialogs';
import { updateUpload, type UploadJob } from './uploadJobs';

// What the workspace's operations report while they run: the status overlay of the one under
// way, the rows of the uploads in the Transfers panel, and the question about a taken name.

/** The status overlay's state and the tracker that operations begin and end in it. */
export function useOperationStatus() {
  const [operationState, setOperationState] = useState<OperationState | null>(null);
  const tracker = useRef<OperationStatusTracker | null>(null);
  if (!tracker.current) tracker.current = new OperationStatusTracker(setOperationState);
  useEffect(() => () => tracker.current?.dispose(), []);
  return { operationState, setOperationState, tracker: tracker.current };
}

/** The uploads' rows, and the ids the user cancelled (read by an upload between its parts). */
export function useUploadJobs() {
  const [uploads, setUploads] = useState<UploadJob[]>([]);
  const cancelledUploads = useRef(new Set<string>()).current;
  const sink: OperationsContext['uploads'] = {
    add: (job) => setUploads((u) => [...u, job]),
    update: (id, change) => setUploads((u) => updateUpload(u, id, change)),
    apply: (change) => setUploads((u) => change(u)),
    cancelled: (id) => cancelledUploads.has(id),
  };
  return { uploads, setUploads, cancelledUploads, sink };
}

/** The conflict dialog's question, answered once: which choice, and whether for the whole batch. */
export function useConflictQuestion() {
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const askConflict: OperationsContext['askConflict'] = (name, count) =>
    new Promise((resolve) =>
      setConflict({
        name,
        batch: count > 1,
        answer: (choice, all) => {
          setConflict(null);
          resolve({ choice, all });
        },
      }),
    );
  return { conflict, askConflict };
}
