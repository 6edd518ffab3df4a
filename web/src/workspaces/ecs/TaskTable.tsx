import { useState } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { Button, EmptyState, LoadingLine, Notice, SearchField, Select } from '../../kit';
import { formatDuration, relativeTime } from '../../lib/format';
import { useScrollCue } from '../../lib/useScrollCue';
import { shortTaskDefinition, taskColumns, taskExitCode, type LoadState, type Task, type TaskColumn, type TaskListing, type TaskStatus } from './ecsModel';
import { statusInWords } from './format';
import { m } from './messages';

// The task table of a service or a whole cluster: status choice, text filter, and a table that
// keeps its task column in view and cues the columns past its edge.

export function TaskTable({ tasks, status, wholeCluster = false, onStatus, onRefresh, selected, onSelect }: {
  tasks: LoadState<TaskListing>;
  status: TaskStatus;
  wholeCluster?: boolean;
  onStatus: (s: TaskStatus) => void;
  onRefresh: () => void;
  selected: string | null;
  onSelect: (t: Task) => void;
}) {
  const [text, setText] = useState('');
  const [scrollRef, cue] = useScrollCue<HTMLDivElement>();
  const columns = taskColumns(status, wholeCluster);
  const now = Date.now();
  const needle = text.trim().toLowerCase();
  const rows = (tasks.value?.tasks ?? []).filter(
    (t) =>
      !needle ||
      [t.id, t.privateIp, t.availabilityZone, t.stoppedReason, t.group, t.startedBy, t.taskDefinitionArn, ...t.containers.map((c) => c.name)].some((v) => v?.toLowerCase().includes(needle)),
  );
  const keys = useRowKeys({ count: rows.length, label: m.serviceTabs.tasks, selected: rows.findIndex((t) => t.arn === selected), onOpen: (i) => onSelect(rows[i]) });
  return (
    <>
      <div className="ecs__row">
        <Select
          label={m.taskStatus}
          value={status}
          options={[
            { value: 'RUNNING', label: m.running },
            { value: 'STOPPED', label: m.stopped },
          ]}
          onChange={(v) => onStatus(v as TaskStatus)}
        />
        <SearchField label={m.filterTasks} value={text} onChange={setText} placeholder={m.filterTasks} />
        <span className="ecs__muted">
          {status === 'RUNNING' ? m.runningHeading : m.stoppedHeading}
          {tasks.value?.truncated ? m.firstHundred : ''}
        </span>
        <Button onClick={onRefresh}>{m.refreshTasks}</Button>
      </div>
      {tasks.loading && !tasks.value && <LoadingLine label={m.loadingTasks} />}
      {tasks.error && <Notice>{tasks.error}</Notice>}
      {tasks.value && tasks.value.tasks.length === 0 && (
        <EmptyState title={status === 'RUNNING' ? m.noRunning : m.noStopped} description={status === 'RUNNING' ? (wholeCluster ? m.noRunningCluster : m.noRunningService) : m.noStoppedBody} />
      )}
      {rows.length > 0 && (
        <div className="ecs__table-box" data-more-left={cue.left || undefined} data-more-right={cue.right || undefined}>
        <div className="ecs__table-scroll" ref={scrollRef} role="region" aria-label={m.serviceTabs.tasks}>
        <table className="ecs__table ecs__tasks" {...keys.tableProps}>
          <thead>
            <tr>
              {columns.map((c) => (
                <th key={c}>{m.taskColumns[c]}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((t, i) => (
              <tr key={t.arn} aria-selected={selected === t.arn} className="ecs__task-row" {...keys.rowProps(i)}>
                {columns.map((c) => (
                  <td key={c} className={MONO_COLUMNS.has(c) ? 'mono' : c === 'stoppedReason' ? 'ecs__reason' : c === 'stopCode' ? 'ecs__stop-code' : undefined} title={cellTitle(t, c)}>
                    {taskCell(t, c, now)}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
        </div>
        </div>
      )}
    </>
  );
}

/** The whole text behind a cell that shows less of it: the reason, the code as ECS names it, the task ARN. */
function cellTitle(t: Task, column: TaskColumn): string | undefined {
  if (column === 'stoppedReason') return t.stoppedReason ?? undefined;
  if (column === 'stopCode') return t.stopCode ?? undefined;
  if (column === 'task') return t.arn;
  return undefined;
}

const MONO_COLUMNS = new Set<TaskColumn>(['task', 'revision', 'taskDefinition', 'privateIp', 'exit']);

function taskCell(t: Task, column: TaskColumn, now: number): string {
  switch (column) {
    case 'task':
      return t.id.slice(0, 8);
    case 'lastStatus':
      return statusInWords(t.lastStatus) + (t.desiredStatus && t.desiredStatus !== t.lastStatus ? ` → ${statusInWords(t.desiredStatus)}` : '');
    case 'startedBy':
      return t.group?.startsWith('service:') ? t.group.slice(8) : t.startedBy ?? 'Standalone';
    case 'revision':
      return t.revision === null || t.revision === undefined ? '—' : String(t.revision);
    case 'taskDefinition':
      return shortTaskDefinition(t.taskDefinitionArn);
    case 'health':
      return t.healthStatus ? statusInWords(t.healthStatus) : '—';
    case 'started':
      return relativeTime(t.startedAt, now);
    case 'uptime':
      return formatDuration(t.startedAt, now);
    case 'stopped':
      return relativeTime(t.stoppedAt, now);
    case 'exit':
      return taskExitCode(t);
    case 'stopCode':
      return t.stopCode ? statusInWords(t.stopCode) : '—';
    case 'stoppedReason':
      return t.stoppedReason ?? '—';
    case 'ranFor':
      return formatDuration(t.startedAt ?? t.createdAt, t.stoppedAt);
    case 'zone':
      return t.availabilityZone ?? '—';
    case 'privateIp':
      return t.privateIp ?? '—';
    case 'size':
      return `${t.cpu ?? '—'} · ${t.memory ?? '—'}`;
  }
}
