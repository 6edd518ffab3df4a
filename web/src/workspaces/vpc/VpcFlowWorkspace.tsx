import { RefreshCw } from 'lucide-react';
import { useMemo, useState } from 'react';
import { SplitPane } from '../../components/SplitPane';
import CopyTitle from '../../controls/CopyTitle';
import { useOpenRequest, type WorkspaceProps } from '../../frame/workspaceContext';
import { Banner, Button, EmptyState, IconButton, Notice, ResourcePane, ScopeLine, SearchField, SegmentedControl } from '../../kit';
import { formatBytes, formatCount } from '../../lib/format';
import { AnalysisViews } from './AnalysisViews';
import { FlowLogDetails, ResourceDetails } from './DetailsPane';
import { Intro, NoFlowLogs, NotQueryable } from './FlowLogPages';
import { fold } from './flowModel';
import { m } from './messages';
import { useFlowAnalysis } from './useFlowAnalysis';
import { useVpcCatalog } from './useVpcCatalog';
import { VpcList } from './VpcList';
import { destinationWord, displayName, filterVpcs, RANGES, rangeText } from './vpcModel';
import './vpc.css';

// The VPC flow-log workspace: the VPC list (useVpcCatalog), the chosen flow log's analysis
// (useFlowAnalysis), and the panes that show them.

export default function VpcFlowWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const flow = useFlowAnalysis();
  const list = useVpcCatalog(profile, region, onContextChange, flow.clear);
  const [filter, setFilter] = useState('');
  const [detailsHidden, setDetailsHidden] = useState(false);
  const { analysis, resource } = flow;
  const { selected, flowLog, answered, vpcs, classify } = list;
  const conversations = useMemo(() => fold(analysis?.conversations ?? []), [analysis]);
  const filtered = useMemo(() => filterVpcs(vpcs, filter), [vpcs, filter]);
  useOpenRequest(open, vpcs, (v) => v.id, list.select);

  return (
    <div className="workspace vpc" data-workspace="vpc">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="vpc-list"
        rightPaneId="vpc-details"
        rightDefaultWidth={340}
        left={
          <ResourcePane
            title={m.paneTitle}
            label={m.paneTitle}
            actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={list.listLoading} onClick={() => void list.loadList(true)} disabled={!profile} />}
            search={<SearchField label={m.filter} value={filter} onChange={setFilter} placeholder={m.filterPlaceholder} />}
            scope={<ScopeLine profile={profile} region={answered} count={list.catalog ? vpcs.length : undefined} />}
          >
            <VpcList profile={profile} catalog={list.catalog} loading={list.listLoading} error={list.listError} vpcs={vpcs} filtered={filtered} selectedId={list.selectedId} onOpen={list.select} />
            <div className="vpc__footnote vpc__muted">{m.footnote}</div>
          </ResourcePane>
        }
        right={
          selected && selected.flowLogs.length > 0 && flowLog && !detailsHidden ? (
            resource ? (
              <ResourceDetails resource={resource} interfaces={list.interfaces} conversations={conversations} classify={classify} onBack={() => flow.setResource(null)} />
            ) : (
              <FlowLogDetails log={flowLog} onHide={() => setDetailsHidden(true)} />
            )
          ) : undefined
        }
      >
        <div className="vpc__main">
          {!selected ? (
            <EmptyState title={m.noneSelectedTitle} description={m.noneSelected} />
          ) : (
            <>
              <header className="vpc__head">
                <CopyTitle value={displayName(selected)} copies={[{ label: 'VPC ID', value: selected.id }, { label: 'CIDR', value: selected.cidrs.join(', ') }]} />
                <span className="vpc__muted">
                  {selected.id} · {selected.cidrs.join(', ')}
                </span>
                <span className="grow" />
                {selected.flowLogs.length > 1 && (
                  <label className="vpc__field">
                    {m.flowLog}
                    <select className="input vpc__select" aria-label={m.flowLog} value={flowLog?.id ?? ''} onChange={(e) => list.chooseFlowLog(e.target.value)}>
                      {selected.flowLogs.map((f) => (
                        <option key={f.id} value={f.id} title={f.id}>
                          {destinationWord(f.destinationType)} · {f.resourceId}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                {flowLog?.queryable && (
                  <>
                    <SegmentedControl label={m.timeRange} value={String(flow.range)} options={RANGES} onChange={(v) => flow.setRange(Number(v))} disabled={flow.running} />
                    {flow.running ? (
                      <Button onClick={flow.cancel}>{m.cancel}</Button>
                    ) : (
                      <Button variant="primary" onClick={() => void flow.run(profile, answered, flowLog)}>
                        {analysis ? m.runAgain : m.run}
                      </Button>
                    )}
                  </>
                )}
                {detailsHidden && selected.flowLogs.length > 0 && (
                  <Button variant="ghost" onClick={() => setDetailsHidden(false)}>
                    {m.flowLog}
                  </Button>
                )}
              </header>
              {flow.running && (
                <Banner busy>
                  {m.scanning(rangeText(flow.range))} {m.progress(formatBytes(flow.progress.bytes), formatCount(flow.progress.records))}
                </Banner>
              )}
              {flow.banner && (
                <Banner tone={flow.banner.tone} onDismiss={() => flow.setBanner(null)}>
                  {flow.banner.text}
                </Banner>
              )}
              {list.interfacesFailed && !analysis && <Notice tone="warning">{m.interfacesFailed}</Notice>}
              {!selected.flowLogs.length ? (
                <NoFlowLogs vpc={displayName(selected)} />
              ) : flowLog && !flowLog.queryable ? (
                <NotQueryable log={flowLog} several={selected.flowLogs.length > 1} />
              ) : analysis ? (
                <AnalysisViews
                  analysis={analysis}
                  tab={flow.tab}
                  onTab={flow.setTab}
                  classify={classify}
                  conversations={conversations}
                  onResource={(r) => {
                    flow.setResource(r);
                    setDetailsHidden(false);
                  }}
                  profile={profile ?? ''}
                  region={answered}
                  flowLog={flowLog!}
                  recordsAbort={flow.recordsAbort}
                  interfaces={list.interfaces}
                />
              ) : (
                <Intro vpc={displayName(selected)} log={flowLog!} range={flow.range} />
              )}
            </>
          )}
        </div>
      </SplitPane>
    </div>
  );
}
