import type { Task } from './ecsModel';

// The task panel's log search and live tail: the window a task's search covers, whether it may
// be tailed, and the ARN of its log group.

export const PROBLEM_PATTERN = '?ERROR ?Error ?error ?WARN ?WARNING ?warn ?Exception ?Traceback ?panic';

const MINUTE = 60_000;
const DAY = 86_400_000;

export const taskLogTexts = {
  filterLabel: 'CloudWatch filter pattern (Enter to search)',
  filterPlaceholder: 'Filter pattern, Enter',
  problems: 'Search warnings and errors',
  allLines: 'Show all lines',
  searching: 'Searching the stream…',
  matching: (n: number) => `${n.toLocaleString('en-US')} matching · newest first`,
  noMatches: 'No matching events while this task ran.',
  searchFailed: 'Could not search container logs.',
  partial: 'CloudWatch has not finished scanning this window. Results so far are shown; load older to keep scanning.',
  liveTail: 'Live tail this container (billed per minute)',
  stopLiveTail: 'Stop live tail',
  tailLabel: (container: string) => `Live tail of ${container}`,
};

/** The span a search covers: the task's run, a minute either side, at most 30 days, never past now. */
export function taskSearchWindow(task: Pick<Task, 'startedAt' | 'createdAt' | 'stoppedAt'>, now: number): { startTime: number; endTime: number } {
  const endTime = Math.min(now, (task.stoppedAt ?? now) + MINUTE);
  const began = task.startedAt ?? task.createdAt ?? endTime - DAY;
  const startTime = Math.max(began - MINUTE, endTime - (30 * DAY - MINUTE));
  return { startTime, endTime };
}

/** A task may be tailed while it runs: not stopped, and stopping is not its last or desired state. */
export function taskRuns(task: Pick<Task, 'lastStatus' | 'desiredStatus' | 'stoppedAt'>): boolean {
  return task.stoppedAt === null && task.lastStatus !== 'STOPPED' && task.desiredStatus !== 'STOPPED';
}

/** The log group's ARN in the task's partition and account, in the log region. */
export function logGroupArn(taskArn: string, logRegion: string, group: string): string | null {
  const parts = taskArn.split(':');
  if (parts.length < 6 || parts[0] !== 'arn' || !parts[1] || !parts[4]) return null;
  return `arn:${parts[1]}:logs:${logRegion}:${parts[4]}:log-group:${group}`;
}
