import { useState } from 'react';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { Button, EmptyState, MetricStrip } from '../../kit';
import { useDeniedText } from '../../permissions';
import { FunctionListPane } from './FunctionListPane';
import { functionSubtitle, functionSummary } from './lambdaFormat';
import { InsightsPanel } from './InsightsPanel';
import { InvocationView } from './InvocationView';
import { InvokeDialog } from './InvokeDialog';
import { m } from './messages';
import { SearchPanel } from './SearchPanel';
import { StreamsPanel } from './StreamsPanel';
import { useFunctionList, type LambdaFunction } from './useFunctionList';
import { useFunctionTail } from './useFunctionTail';
import { useFunctionRefresh, useInvocations } from './useInvocations';
import './lambda.css';

// The Lambda workspace: the functions on the left (useFunctionList, FunctionListPane) and the open
// function on the right: its header with refresh, tail and invoke, its figures and insights, and
// below them its tabs or the invocation view (useFunctionTail, useInvocations).

export default function LambdaWorkspace({ profile, leftCollapsed, onContextChange, open: openRequest }: WorkspaceProps) {
  const [open, setOpen] = useState<LambdaFunction | null>(null);
  const [tab, setTab] = useState<keyof typeof m.tabs>('search');
  const active = useWorkspaceActive();
  const tail = useFunctionTail(profile, open, active);
  const refresh = useFunctionRefresh(!!open && tail.state === 'idle');
  const invokeDenied = useDeniedText('lambda:InvokeFunction');
  const run = useInvocations(profile, open, tail);
  const functions = useFunctionList({ profile, onContextChange, open: openRequest }, open, setOpen);
  const { error, region } = functions;
  const { view, openStream, streamLoading, invoking } = run;

  const idle = tail.state === 'idle';
  const refreshFunction = () => {
    refresh.tick();
    if (view === 'invocations' && openStream) void run.openStreamView(openStream, true);
    else if (tab === 'streams') refresh.reloadStreams();
  };
  const invokeBlocked = !!invokeDenied || !tail.ready || invoking || streamLoading || tail.state === 'connecting' || tail.state === 'stopping';
  let none = <EmptyState title={m.selectFunction} description={m.selectFunctionHint} />;
  if (!profile) none = <EmptyState title={m.selectProfile} description={m.selectProfileHint} />;
  else if (error) none = <EmptyState title={m.accessRequired} description={error} />;
  const main = !open ? none : (
    <>
      <div className="lambda__header">
        <div className="grow">
          <CopyTitle value={open.name} copies={[{ label: 'ARN', value: open.arn }]} />
          <div className="lambda__subtitle" title={functionSubtitle(open)}>{functionSubtitle(open)}</div>
        </div>
        <RefreshControl label={m.refreshFunction} onRefresh={refreshFunction} busy={refresh.searchBusy || streamLoading} disabled={streamLoading || !idle}
          interval={refresh.refreshInterval} onIntervalChange={refresh.setRefreshInterval} scopeHint={m.refreshFunctionHint} />
        {idle ? (
          <Button onClick={() => void run.startTail()} disabled={!tail.ready}>{m.tailFunction}</Button>
        ) : (
          <Button onClick={() => void tail.stop()} disabled={tail.state === 'stopping'}>{tail.state === 'stopping' ? m.stopping : m.stopTail}</Button>
        )}
        {invoking && <Button onClick={run.cancelInvoke}>{m.cancelInvoke}</Button>}
        <Button variant="primary" onClick={() => run.setDialog(true)} disabled={invokeBlocked} title={invokeDenied ?? undefined}>{m.invoke}</Button>
      </div>
      <div className="lambda__summary" aria-label={m.summaryLabel}>
        <MetricStrip items={functionSummary(open, region).map((item) => ({ ...item, mono: item.label === 'Version' }))} />
      </div>
      <InsightsPanel key={open.arn} profile={profile} region={region} functionName={open.name} logGroup={open.logGroup} range={refresh.range} onRange={refresh.setRange} refreshTick={refresh.refreshTick} />
      {view === 'invocations' ? (
        <InvocationView
          log={tail.log} state={tail.state} sampled={tail.sampled} error={tail.error ?? run.invokeError} response={run.response}
          logGroup={open.logGroup} stream={openStream} loading={streamLoading}
          onBack={idle ? run.backToTabs : null}
        />
      ) : (
        <>
          <div className="lambda__tabs" role="tablist" aria-label={open.name}>
            {(Object.keys(m.tabs) as (keyof typeof m.tabs)[]).map((t) => (
              <button key={t} type="button" role="tab" className="lambda__tab" aria-selected={tab === t} onClick={() => setTab(t)}>{m.tabs[t]}</button>
            ))}
          </div>
          <div role="tabpanel" aria-label={m.tabs[tab]} className={tab === 'streams' ? 'lambda__tabpanel--fill' : undefined}>
            {tab === 'search' && <SearchPanel key={open.arn} profile={profile} region={region} logGroup={open.logGroup} range={refresh.range} refreshTick={refresh.refreshTick} onBusy={refresh.setSearchBusy} />}
            {tab === 'streams' && <StreamsPanel key={open.arn} profile={profile} fn={open} reload={refresh.streamsReload} onOpen={(name) => void run.openStreamView(name)} />}
          </div>
        </>
      )}
      {run.dialog && (
        <InvokeDialog fn={open} profile={profile} region={region} busy={invoking} onClose={() => run.setDialog(false)} onInvoke={run.runInvoke} />
      )}
    </>
  );

  return (
    <div className="workspace lambda" data-workspace="lambda">
      <SplitPane leftCollapsed={leftCollapsed && !!open} leftPaneId="lambda-functions" left={<div className="lambda__list"><FunctionListPane profile={profile} functions={functions} open={open} /></div>}>
        <div className="lambda__main">{main}</div>
      </SplitPane>
    </div>
  );
}
