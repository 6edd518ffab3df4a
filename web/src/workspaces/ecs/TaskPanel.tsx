import { useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import CopyButton from '../../controls/CopyButton';
import { formatDateTime, formatDuration, relativeTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { Button, DetailGrid, DetailSection, EmptyState, IconButton, LoadingLine, Notice, Select, StatusChip } from '../../kit';
import { X } from 'lucide-react';
import { LogLine } from '../../components/log/LogLine';
import { LogTail } from '../../components/log/LogTail';
import { logs } from '../logs/commands';
import { ecs, ecsLogStreamName } from './commands';
import { defaultLogContainer, exitCodeText, logContainers, shortTaskDefinition, taskRunning, type Task, type TaskDefinition } from './ecsModel';
import { healthTone, statusInWords, taskStatusTone } from './format';
import { m } from './messages';
import { logGroupArn, PROBLEM_PATTERN, taskLogTexts as tl, taskRuns, taskSearchWindow } from './taskLogs';
import './taskLogs.css';
import { visibleLines } from '../../lib/visibleText';

type TaskTab = 'details' | 'containers' | 'logs';
const MAX_EVENTS = 10000;

interface LogEvent {
  timestamp: number;
  message: string;
}

interface SearchState {
  pattern: string;
  window: { startTime: number; endTime: number };
  events: LogEvent[] | null;
  token: string | null;
  partial: boolean;
  busy: boolean;
  error: string | null;
}

/** The side panel of one task: details, containers and the logs of one awslogs container. */
export function TaskPanel({ task, definition, definitionError, profile, region, onClose, onOpenLogs }: {
  task: Task;
  definition: TaskDefinition | null;
  definitionError: string | null;
  profile: string;
  region: string;
  onClose: () => void;
  onOpenLogs?: (profile: string, region: string, group: string, stream?: string) => void;
}) {
  const [tab, setTab] = useState<TaskTab>('details');
  return (
    <aside className="ecs__task" aria-label={m.task}>
      <div className="ecs__task-head">
        <strong>{m.task}</strong>
        <span className="mono ecs__task-id" title={task.arn}>{task.id}</span>
        <CopyButton value={task.id} label={m.copyTaskId} />
        <StatusChip tone={taskStatusTone(task.lastStatus)}>{statusInWords(task.lastStatus)}</StatusChip>
        {task.desiredStatus && task.desiredStatus !== task.lastStatus && <span>→ {statusInWords(task.desiredStatus)}</span>}
        {task.healthStatus && task.healthStatus !== 'UNKNOWN' && <StatusChip tone={healthTone(task.healthStatus)}>{statusInWords(task.healthStatus)}</StatusChip>}
        <span className="spacer" />
        <IconButton label={m.hideTask} icon={<X size={13} aria-hidden />} onClick={onClose} />
      </div>
      <div className="ecs__task-sub">{shortTaskDefinition(task.taskDefinitionArn)}</div>
      <div className="ecs__tabs" role="tablist" aria-label={m.task}>
        {(['details', 'containers', 'logs'] as TaskTab[]).map((t) => (
          <button key={t} type="button" role="tab" className="ecs__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
            {m.taskTabs[t]}
            {t === 'containers' ? ` (${task.containers.length})` : ''}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={m.taskTabs[tab]} className="ecs__panel">
        {tab === 'details' && <TaskDetails task={task} />}
        {tab === 'containers' && <TaskContainers task={task} />}
        {tab === 'logs' && <TaskLogs task={task} definition={definition} definitionError={definitionError} profile={profile} region={region} onOpenLogs={onOpenLogs} />}
      </div>
    </aside>
  );
}

function when(t: number | null): string {
  return t === null ? '—' : `${formatDateTime(t)} (${relativeTime(t)})`;
}

function TaskDetails({ task }: { task: Task }) {
  const failedExit = task.containers.some((c) => (c.exitCode ?? 0) !== 0);
  const stopTone = failedExit || task.stopCode === 'TaskFailedToStart' || task.stopCode === 'EssentialContainerExited' ? 'error' : 'warning';
  return (
    <>
      {(task.stopCode || task.stoppedReason) && (
        <Notice tone={stopTone}>
          {task.stopCode ? statusInWords(task.stopCode) : m.stopped}
          {task.stoppedReason ? ` · ${visibleLines(task.stoppedReason)}` : ''}
        </Notice>
      )}
      <DetailSection title={m.lifecycle}>
        <DetailGrid
          items={[
            { label: 'Created', value: when(task.createdAt) },
            { label: 'Started', value: when(task.startedAt) },
            taskRunning(task)
              ? { label: 'Uptime', value: formatDuration(task.startedAt, Date.now()) }
              : { label: 'Stopped', value: when(task.stoppedAt) },
            { label: 'Ran for', value: formatDuration(task.startedAt ?? task.createdAt, task.stoppedAt ?? (taskRunning(task) ? Date.now() : null)) },
            { label: 'Started by', value: task.startedBy ?? '—' },
            { label: 'Group', value: task.group ?? '—' },
          ]}
        />
      </DetailSection>
      <DetailSection title={m.placement}>
        <DetailGrid
          items={[
            { label: 'Availability zone', value: task.availabilityZone ?? '—' },
            { label: 'Private IP', value: task.privateIp ?? '—' },
            { label: 'Launch type', value: task.capacityProvider ? `${task.launchType ?? '—'} · ${task.capacityProvider}` : task.launchType ?? '—' },
            { label: 'Platform version', value: task.platformVersion ?? '—' },
            { label: 'Task size', value: `${task.cpu ?? '—'} · ${task.memory ?? '—'}` },
            { label: 'Revision', value: task.revision === null ? '—' : String(task.revision) },
          ]}
        />
      </DetailSection>
      <DetailSection title={m.attachments}>
        {task.attachments.map((a) => (
          <div key={a.id}>
            <strong>{a.kind}</strong> {a.status !== 'ATTACHED' && a.status}
            <DetailGrid items={a.details.map((d) => ({ label: d.name, value: d.value }))} />
          </div>
        ))}
      </DetailSection>
    </>
  );
}

function TaskContainers({ task }: { task: Task }) {
  return (
    <>
      {task.containers.map((c) => {
        const exit = exitCodeText(c.exitCode);
        return (
          <DetailSection
            key={c.name}
            title={
              <>
                {c.name} <StatusChip tone={taskStatusTone(c.lastStatus)}>{statusInWords(c.lastStatus)}</StatusChip>
                {c.healthStatus && c.healthStatus !== 'UNKNOWN' && <StatusChip tone={healthTone(c.healthStatus)}>{statusInWords(c.healthStatus)}</StatusChip>}
              </>
            }
          >
            {exit ? (
              <Notice tone="error">
                {exit}
                {c.reason ? ` · ${c.reason}` : ''}
              </Notice>
            ) : (
              c.reason && <Notice tone="warning">{c.reason}</Notice>
            )}
            <DetailGrid
              items={[
                { label: 'Image', value: c.image ?? '—' },
                { label: 'Digest', value: c.imageDigest ?? '—' },
                { label: 'Exit code', value: c.exitCode === null ? '—' : String(c.exitCode) },
                { label: 'Private IP', value: c.privateIp ?? task.privateIp ?? '—' },
                { label: 'CPU / memory', value: `${c.cpu ?? '—'} units · ${c.memory ?? '—'}` },
                { label: 'Ports', value: c.ports.join(', ') || '—' },
              ]}
            />
          </DetailSection>
        );
      })}
    </>
  );
}

function TaskLogs({ task, definition, definitionError, profile, region, onOpenLogs }: {
  task: Task;
  definition: TaskDefinition | null;
  definitionError: string | null;
  profile: string;
  region: string;
  onOpenLogs?: (profile: string, region: string, group: string, stream?: string) => void;
}) {
  const containers = logContainers(definition);
  const [chosen, setChosen] = useState<string | null>(null);
  const [events, setEvents] = useState<LogEvent[] | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [more, setMore] = useState(true);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [search, setSearch] = useState<SearchState | null>(null);
  const [tailing, setTailing] = useState(false);
  const reads = useLatestRequest();
  const searches = useLatestRequest();
  const container = containers.find((c) => c.name === chosen) ?? defaultLogContainer(definition);
  const awslogs = container?.awslogs ?? null;
  const stream = awslogs?.streamPrefix && container ? ecsLogStreamName(awslogs.streamPrefix, container.name, task.arn) : null;
  const logRegion = awslogs?.region || region;
  const groupArn = awslogs ? logGroupArn(task.arn, logRegion, awslogs.group) : null;
  const canTail = !!stream && !!groupArn && taskRuns(task);

  // A new task or task definition starts over.
  useEffect(() => {
    setChosen(null);
  }, [task.arn, definition?.arn]);

  const read = async (next: string | null) => {
    if (!awslogs || !stream) return;
    const latest = reads.begin();
    setLoading(true);
    setError(null);
    try {
      const page = (await ecs.getContainerLogs(profile, logRegion, awslogs.group, stream, 200, next)) as { events: LogEvent[]; nextBackwardToken: string | null };
      if (!latest()) return;
      const newest = [...page.events].reverse();
      setEvents((old) => (next && old ? [...old, ...newest] : newest).slice(0, MAX_EVENTS));
      setMore(page.events.length > 0 && page.nextBackwardToken !== null && page.nextBackwardToken !== next);
      setToken(page.nextBackwardToken);
    } catch (e) {
      if (latest()) setError(errorText(e, m.logsFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  };

  /** Searches the stream over the task's window; an empty pattern ends the search. */
  const runSearch = async (pattern: string, from: SearchState | null = null) => {
    if (!awslogs || !stream) return;
    const trimmed = pattern.trim();
    if (!trimmed) {
      searches.begin();
      setSearch(null);
      return;
    }
    const latest = searches.begin();
    const window = from?.window ?? taskSearchWindow(task, Date.now());
    setSearch((s) => ({ pattern: trimmed, window, events: from ? s?.events ?? [] : null, token: from?.token ?? null, partial: false, busy: true, error: null }));
    try {
      const page = (await logs.search({
        profile, region: logRegion, logGroup: awslogs.group, logStreamNames: [stream], newestFirst: true, filterPattern: trimmed, requestId: '',
        startTime: window.startTime, endTime: window.endTime, limit: 200, nextToken: from?.token ?? null,
      })) as { events: LogEvent[]; nextToken: string | null; partialScan: boolean };
      if (!latest()) return;
      setSearch((s) => ({
        pattern: trimmed, window, busy: false, error: null, partial: page.partialScan,
        events: [...(from && s?.events ? s.events : []), ...page.events].slice(0, MAX_EVENTS),
        token: page.nextToken,
      }));
    } catch (e) {
      if (latest()) setSearch((s) => ({ pattern: trimmed, window, events: s?.events ?? null, token: s?.token ?? null, partial: false, busy: false, error: errorText(e, tl.searchFailed) }));
    }
  };

  useEffect(() => {
    setEvents(null);
    setToken(null);
    setMore(true);
    setSearch(null);
    setFilter('');
    setTailing(false);
    searches.begin();
    void read(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stream, awslogs?.group, logRegion]);

  // A task that stops while tailed goes back to its lines.
  useEffect(() => {
    if (!canTail) setTailing(false);
  }, [canTail]);

  if (!definition) return definitionError ? <Notice>{definitionError}</Notice> : <LoadingLine label={m.loadingTaskDefinition} />;
  if (!container || !awslogs) return <EmptyState title={m.noAwslogs} description={m.noAwslogsBody} />;
  const problems = search?.pattern === PROBLEM_PATTERN;
  const shown = search ? search.events : events;
  return (
    <div className="ecs__logs">
      {containers.length > 1 && (
        <Select label={m.container} value={container.name} options={containers.map((c) => ({ value: c.name, label: c.name }))} onChange={setChosen} />
      )}
      <div className="mono ecs__stream">
        {awslogs.group} › {stream ?? 'no stream prefix configured'}
      </div>
      {!stream && <Notice tone="warning">{m.noStreamPrefix}</Notice>}
      {stream && !tailing && (
        <>
          <form className="ecs__log-search" onSubmit={(e) => { e.preventDefault(); void runSearch(filter); }}>
            <input className="input input--mono" aria-label={tl.filterLabel} placeholder={tl.filterPlaceholder} value={filter} onChange={(e) => setFilter(e.target.value)} />
            <Button
              pressed={problems}
              onClick={() => {
                const next = problems ? '' : PROBLEM_PATTERN;
                setFilter(next);
                void runSearch(next);
              }}
            >
              {problems ? tl.allLines : tl.problems}
            </Button>
          </form>
          <div className="ecs__row">
            <Button onClick={() => void (search ? runSearch(search.pattern) : read(null))} disabled={loading || !!search?.busy}>
              {m.reloadLogs}
            </Button>
            {onOpenLogs && <Button onClick={() => onOpenLogs(profile, logRegion, awslogs.group, stream)}>{m.openInLogs}</Button>}
            {canTail && <Button onClick={() => setTailing(true)}>{tl.liveTail}</Button>}
            {search ? (
              search.events && <span className="ecs__muted" role="status">{tl.matching(search.events.length)}</span>
            ) : (
              events && <span className="ecs__muted" role="status">{m.logCount(events.length)}</span>
            )}
          </div>
        </>
      )}
      {stream && tailing && groupArn && (
        <>
          <div className="ecs__row">
            <Button onClick={() => setTailing(false)}>{tl.stopLiveTail}</Button>
          </div>
          <LogTail
            compact
            autoStart
            active
            target={{ profile, region: logRegion, groupArns: [groupArn], streamNames: [stream] }}
            label={tl.tailLabel(container.name)}
          />
        </>
      )}
      {!tailing && (
        <>
          {error && !search && <Notice>{error}</Notice>}
          {search?.error && <Notice>{search.error}</Notice>}
          {search?.partial && search.token && <Notice tone="warning">{tl.partial}</Notice>}
          {!search && loading && !events && <LoadingLine label={m.readingLogs} />}
          {search?.busy && !search.events && <LoadingLine label={tl.searching} />}
          {!search && events && events.length === 0 && <div className="ecs__muted">{m.noLogEvents}</div>}
          {search && search.events && search.events.length === 0 && !search.busy && <div className="ecs__muted">{tl.noMatches}</div>}
          {shown && shown.length > 0 && (
            <div className="ecs__log-lines" role="log" aria-label={m.taskTabs.logs}>
              {shown.map((e, i) => (
                <LogLine key={i} timestamp={e.timestamp} message={e.message.trimEnd()} />
              ))}
            </div>
          )}
          {!search && events && more && token && events.length < MAX_EVENTS && (
            <Button onClick={() => void read(token)} disabled={loading}>
              {m.loadOlder}
            </Button>
          )}
          {search?.events && search.token && search.events.length < MAX_EVENTS && (
            <Button onClick={() => void runSearch(search.pattern, search)} disabled={search.busy}>
              {m.loadOlder}
            </Button>
          )}
        </>
      )}
    </div>
  );
}
