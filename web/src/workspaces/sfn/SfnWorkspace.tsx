import { RefreshCw, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { JsonView } from '../../components/code/CodeView';
import { ResizablePanel } from '../../components/ResizablePanel';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, DetailGrid, EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl, StatusChip, VirtualList } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useDeniedText } from '../../permissions';
import { sfn } from './commands';
import { ExecutionsTab } from './ExecutionsTab';
import { ExecutionView } from './ExecutionView';
import { m } from './messages';
import { stateCount, SfnGraph } from './SfnGraph';
import { buildRun } from './runModel';
import { allStates, isExpress, parseDefinition } from './sfnModel';
import { StateDetails } from './StatePanel';
import { StartDialog } from './StartDialog';
import { logGroupNames } from './executionsModel';
import { useExecutions } from './useExecutions';
import './sfn.css';

interface MachineRow {
  arn: string;
  name: string;
  type: string;
  createdAt: number | null;
}
const machineKey = (r: MachineRow) => r.arn;

interface MachineDetail extends MachineRow {
  status: string | null;
  definition: string;
  roleArn: string;
  description: string | null;
  revisionId: string | null;
  logLevel: string | null;
  logGroups: string[];
  includeExecutionData: boolean;
  tracing: boolean;
}

const EMPTY_RUN = buildRun([], false);

function DefinitionTab({ detail }: { detail: MachineDetail | null }) {
  const [view, setView] = useState<'graph' | 'json'>('graph');
  const [selected, setSelected] = useState<string | null>(null);
  const states = useMemo(() => {
    const parsed = parseDefinition(detail?.definition);
    return parsed ? allStates(parsed) : null;
  }, [detail?.definition]);
  if (!detail) return <LoadingLine label={m.loadingDefinition} />;
  const count = stateCount(detail.definition);
  let pretty = detail.definition;
  try {
    pretty = JSON.stringify(JSON.parse(detail.definition), null, 2);
  } catch {
    // shown as stored
  }
  return (
    <div className="sfn__definition">
      <div className="sfn__toolbar">
        <SegmentedControl label={m.definitionView} value={view} onChange={setView} options={[{ value: 'graph', label: 'Graph' }, { value: 'json', label: 'JSON' }]} />
        {count !== null && <span className="tone-muted">{m.stateCount(count)}</span>}
      </div>
      {view === 'json' ? (
        <JsonView value={pretty} label={m.definitionJson} maxHeight={2000} />
      ) : (
        <div className="sfn__body">
          <div className="sfn__panel">
            <SfnGraph definition={detail.definition} run={null} selected={selected} onSelect={setSelected} />
          </div>
          {selected && (
            <ResizablePanel storageKey="calderix.sfn.sidePanel.width" label={m.sidePanel} defaultWidth={380}>
              <aside className="sfn__side" aria-label={selected}>
                <div className="sfn__side-head">
                  <strong className="mono">{selected}</strong>
                  <span className="spacer" />
                  <IconButton label={m.closeState} icon={<X size={14} />} onClick={() => setSelected(null)} />
                </div>
                <div className="sfn__side-body">
                  <StateDetails name={selected} state={(states?.get(selected) as Record<string, unknown> | undefined) ?? null} run={EMPTY_RUN} now={Date.now()} />
                </div>
              </aside>
            </ResizablePanel>
          )}
        </div>
      )}
    </div>
  );
}

function DetailsTab({ detail }: { detail: MachineDetail | null }) {
  if (!detail) return <LoadingLine label={m.loadingDetails} />;
  const level = detail.logLevel && detail.logLevel !== 'OFF' ? `${detail.logLevel}${detail.includeExecutionData ? ', with execution data' : ''}` : 'Off';
  const d = m.details;
  return (
    <DetailGrid columns={2} items={[
      { label: d.arn, value: detail.arn, mono: true },
      { label: d.type, value: isExpress(detail.type) ? 'Express' : 'Standard' },
      { label: d.role, value: detail.roleArn, mono: true },
      { label: d.status, value: detail.status ?? '—' },
      { label: d.created, value: formatDateTime(detail.createdAt) },
      { label: d.revision, value: detail.revisionId ?? '—', mono: true },
      { label: d.logging, value: level },
      { label: d.logGroups, value: detail.logGroups.length ? logGroupNames(detail.logGroups).join(', ') : '—', mono: true },
      { label: d.tracing, value: detail.tracing ? 'On' : 'Off' },
      ...(detail.description ? [{ label: d.description, value: detail.description }] : []),
    ]} />
  );
}

export default function SfnWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const [list, setList] = useState<{ region: string; stateMachines: MachineRow[]; truncated: boolean } | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [filter, setFilter] = useState('');
  const [machine, setMachine] = useState<MachineRow | null>(null);
  const [detail, setDetail] = useState<MachineDetail | null>(null);
  const [banner, setBanner] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const [tab, setTab] = useState<'executions' | 'definition' | 'details'>('executions');
  const [openExecution, setOpenExecution] = useState<string | null>(null);
  const [start, setStart] = useState<{ input: string | null } | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const requests = useLatestRequest();
  const describes = useLatestRequest();
  const answeredRegion = list?.region || region;
  const executions = useExecutions(profile ?? '', answeredRegion, machine?.arn ?? null);
  const startDenied = useDeniedText('states:StartExecution');
  // The run view's Back button: where the focus goes once a started run has replaced the machine's
  // view and the Start button with it.
  const backRef = useRef<HTMLButtonElement>(null);

  const loadList = useCallback(async (force: boolean) => {
    if (!profile) return;
    const latest = requests.begin();
    setLoading(true);
    setMachine(null);
    setOpenExecution(null);
    executions.clear();
    try {
      const answer = (await sfn.listStateMachines(profile, region, force)) as { region: string; stateMachines: MachineRow[]; truncated: boolean };
      if (!latest()) return;
      setList(answer);
      setListError(null);
      onContextChange({ resource: m.context, region: answer.region });
    } catch (e) {
      if (latest()) setListError(errorText(e, m.listFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [profile, region, onContextChange]);

  useEffect(() => {
    setList(null);
    setListError(null);
    if (profile) void loadList(false);
    else {
      setMachine(null);
      onContextChange(null);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile, region]);

  const select = useCallback((row: MachineRow) => {
    setMachine(row);
    setDetail(null);
    setBanner(null);
    setOpenExecution(null);
    setTab('executions');
    onContextChange({ resource: row.name, region: answeredRegion });
    const latest = describes.begin();
    sfn.describeStateMachine(profile, answeredRegion, row.arn)
      .then((d) => latest() && setDetail(d as MachineDetail))
      .catch((e) => latest() && setBanner({ tone: 'error', text: errorText(e, m.describeFailed) }));
  }, [profile, answeredRegion, onContextChange]);

  // A new machine loads its executions (Standard machines only).
  useEffect(() => {
    executions.clear();
    if (machine && !isExpress(machine.type)) void executions.reload();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [machine?.arn]);

  const [refreshInterval, setRefreshInterval] = useAutoRefresh('sfn', async () => {
    setNow(Date.now());
    await executions.refreshNewest();
  }, !!machine && !isExpress(machine.type) && !openExecution);

  useOpenRequest(open, list?.stateMachines ?? [], (r) => r.arn, select);

  const started = (executionArn: string) => {
    setStart(null);
    if (!machine) return;
    if (isExpress(machine.type)) {
      setBanner({ tone: 'info', text: m.expressStarted(executionArn.split(':').pop() ?? executionArn) });
      return;
    }
    setOpenExecution(executionArn);
    void executions.reload();
  };

  const shown = useMemo(() => (list?.stateMachines ?? []).filter((r) => r.name.toLowerCase().includes(filter.trim().toLowerCase())), [list, filter]);
  let listBody;
  if (!profile) listBody = <ListHint>{m.chooseProfile}</ListHint>;
  else if (listError && !list) listBody = <div style={{ padding: 10 }}><Notice>{listError}</Notice></div>;
  else if (!list) listBody = loading ? <LoadingLine label={m.loading} /> : <ListHint>{m.autoLoad}</ListHint>;
  else if (list.stateMachines.length === 0) listBody = <EmptyState title={m.none} />;
  else if (shown.length === 0) listBody = <ListHint>{m.noMatch}</ListHint>;
  else
    listBody = (
      <VirtualList
        items={shown}
        itemKey={machineKey}
        label={m.paneTitle}
        rowHeight={28}
        itemClassName="sfn__item"
        selected={machine?.arn ?? null}
        onOpen={select}
        itemProps={(r) => ({ 'data-machine': r.name })}
        renderItem={(r) => (
          <>
            <span className="grow">{r.name}</span>
            {isExpress(r.type) && <StatusChip tone="info" title={m.expressTooltip}>{m.express}</StatusChip>}
          </>
        )}
      />
    );

  const express = isExpress(machine?.type);
  const loaded = executions.rows?.length ?? 0;
  let main;
  if (!profile) main = <EmptyState title={m.noProfileTitle} description={m.noProfileBody} />;
  // A region without machines says so once, in the list: there is nothing here to select.
  else if (!machine && list?.stateMachines.length === 0) main = null;
  else if (!machine) main = <EmptyState title={m.selectTitle} description={m.selectBody} />;
  else if (openExecution)
    main = (
      <ExecutionView
        profile={profile}
        region={answeredRegion}
        arn={openExecution}
        fallbackDefinition={detail?.definition ?? null}
        machine={{ logGroups: detail?.logGroups ?? [], logLevel: detail?.logLevel ?? null }}
        backRef={backRef}
        onBack={() => setOpenExecution(null)}
        onRunAgain={(input) => setStart({ input })}
        onChanged={() => void executions.reload()}
      />
    );
  else
    main = (
      <>
        <div className="sfn__head">
          <CopyTitle value={machine.name} copies={[{ label: 'ARN', value: machine.arn }]} />
          {express && <StatusChip tone="info">Express</StatusChip>}
          <span className="mono tone-muted sfn__arn">{machine.arn}</span>
          <span className="spacer" />
          <Button variant="primary" onClick={() => setStart({ input: null })} disabled={!!startDenied} title={startDenied ?? undefined}>{m.startExecution}</Button>
        </div>
        {banner && <Banner tone={banner.tone} onDismiss={() => setBanner(null)}>{banner.text}</Banner>}
        <div className="sfn__tabs" role="tablist" aria-label={machine.name}>
          {(['executions', 'definition', 'details'] as const).map((t) => (
            <button key={t} type="button" role="tab" className="sfn__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
              {m.tabs[t]}
              {t === 'executions' && !express && executions.rows && <span className="sfn__badge">{`${loaded}${executions.token ? '+' : ''}`}</span>}
            </button>
          ))}
        </div>
        <div className="sfn__panel" role="tabpanel">
          {tab === 'executions' && (
            <ExecutionsTab
              executions={executions}
              express={express}
              logGroups={detail?.logGroups ?? []}
              now={now}
              onOpen={setOpenExecution}
              onStart={() => setStart({ input: null })}
              startDisabled={startDenied}
              refreshInterval={refreshInterval}
              onRefreshInterval={setRefreshInterval}
              onRefresh={() => { setNow(Date.now()); void executions.reload(); }}
            />
          )}
          {tab === 'definition' && <DefinitionTab detail={detail} />}
          {tab === 'details' && <DetailsTab detail={detail} />}
        </div>
      </>
    );

  return (
    <div className="workspace sfn" data-workspace="sfn">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="sfn-machines"
        left={
          <div className="sfn__list">
            <ResourcePane
              title={m.paneTitle}
              actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void loadList(true)} disabled={!profile} />}
              search={<SearchField label={m.filter} value={filter} onChange={setFilter} />}
              scope={<ScopeLine profile={profile} region={answeredRegion} count={list?.stateMachines.length} more={list?.truncated} />}
            >
              {listBody}
            </ResourcePane>
          </div>
        }
      >
        <div className="sfn__main">{main}</div>
      </SplitPane>
      {start && machine && profile && (
        <StartDialog profile={profile} region={answeredRegion} machine={machine} initialInput={start.input} returnFocusTo={() => backRef.current} onClose={() => setStart(null)} onStarted={started} />
      )}
    </div>
  );
}
