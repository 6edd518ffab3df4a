import { AlertCircle, CheckCircle2, Loader2 } from 'lucide-react';
import type { OperationState } from './operationStatus';

// The small overlay of the list view's current operation: its name with a spinner while it runs,
// a tick or a warning sign once it has ended.

export function OperationOverlay({ state }: { state: OperationState | null }) {
  if (!state) return null;
  const icon =
    state.status === 'processing' ? <Loader2 size={14} className="spin" aria-hidden /> : state.status === 'completed' ? <CheckCircle2 size={14} className="s3-operation__ok" aria-hidden /> : <AlertCircle size={14} className="s3-operation__error" aria-hidden />;
  return (
    <div className="s3-operation" role="status" data-status={state.status}>
      {icon}
      <span className="s3-operation__name" title={state.name}>{state.name}</span>
    </div>
  );
}
