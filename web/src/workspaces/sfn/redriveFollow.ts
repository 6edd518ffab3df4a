// Following a redrive the user asked for: what each reload of the execution says about it.
import type { RunModel } from './runModel';

export const REDRIVE_WAIT_MS = 30_000;

export interface PendingRedrive {
  before: number;
  at: number;
}
export interface FollowStep {
  text: string | null;
  tone: 'info' | 'error';
  done: boolean;
}

const STATUS_WORDS: Record<string, string> = { FAILED: 'failed', TIMED_OUT: 'timed out', ABORTED: 'aborted', SUCCEEDED: 'succeeded' };

export function followRedrive(pending: PendingRedrive, execution: { status: string; redriveCount: number }, run: RunModel | null, historyComplete: boolean, now: number): FollowStep {
  const n = execution.redriveCount;
  if (n <= pending.before) {
    if (now - pending.at >= REDRIVE_WAIT_MS) return { text: 'The redrive was accepted, but the execution has not reported it yet. Refresh to check.', tone: 'info', done: true };
    return { text: null, tone: 'info', done: false };
  }
  if (execution.status === 'RUNNING' || execution.status === 'PENDING_REDRIVE') return { text: `Redrive #${n} started. Following the execution…`, tone: 'info', done: false };
  if (execution.status === 'SUCCEEDED') return { text: `Redrive #${n} succeeded.`, tone: 'info', done: true };
  const outcome = execution.status === 'FAILED' ? 'failed again' : `ended ${STATUS_WORDS[execution.status] ?? execution.status.toLowerCase()}`;
  const where = run?.failedState ? ` in ${run.failedState}` : '';
  const recorded = run?.redrives.find((r) => r.count === n);
  const nothingRerun = !!recorded && historyComplete && !run?.visits.some((v) => v.redrive === n);
  return { text: `Redrive #${n} ${outcome}${where}${nothingRerun ? ' immediately — no task was rerun.' : '.'}`, tone: 'error', done: true };
}
