import { ChevronDown, Copy, TerminalSquare } from 'lucide-react';
import { useState } from 'react';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { ServiceIcon } from '../../frame/icons';
import { Banner, Button, ConfirmStrip, DropdownMenu, EmptyState, LoadingLine, MenuItem, MetricStrip, Notice, StatusChip } from '../../kit';
import { writeClipboard } from '../../lib/clipboard';
import { useScrollCue } from '../../lib/useScrollCue';
import { formatDuration, relativeTime } from '../../lib/format';
import { deniedText, permissionMessages, useDeniedText, usePermissionState } from '../../permissions';
import { ssmCommandLine } from './commands';
import { ACTIONS, checksSummary, displayName, ec2Timers, instanceStateTone, offeredActions, stateWord, type Ec2Action, type InstanceSummary } from './ec2Model';
import { ConsoleTab, MonitoringTab, NetworkingTab, OverviewTab, StatusTab, StorageTab, type Detail } from './InstanceTabs';
import { m } from './messages';
import type { InstanceActions } from './useInstanceActions';
import type { Instances, Tab } from './useInstances';

// The chosen instance in the middle: its name and state with the terminal, the SSM command and
// the state menu, the confirmation and notices of what was done to it, its summary and its tabs.

const TABS: Tab[] = ['overview', 'monitoring', 'networking', 'storage', 'status', 'console'];

export function InstanceView({ profile, noProfiles, instances, actions }: { profile: string; noProfiles: boolean; instances: Instances; actions: InstanceActions }) {
  const { selected, detail, describing, describeError, tab, setTab, tabReload, confirm, setConfirm, answeredRegion, interval, setIntervalValue } = instances;
  const { acting, following } = actions;
  const [copied, setCopied] = useState(false);
  // The tabs scroll sideways in a narrow pane; a shade at an edge says more tabs lie that way.
  const [tabsRef, tabsCue] = useScrollCue<HTMLDivElement>();
  // The role's refusals mark the actions; a denied action is disabled.
  const permissions = usePermissionState();
  const actionDenied = (a: Ec2Action) => deniedText(permissions.report, [ACTIONS[a].iam]);
  const terminalDenied = useDeniedText('ssm:StartSession');

  if (!profile) {
    return noProfiles ? (
      <EmptyState icon={<ServiceIcon id="ec2" />} title={m.noConfigTitle} description={m.noConfigBody} />
    ) : (
      <EmptyState icon={<ServiceIcon id="ec2" />} title={m.inspectTitle} description={m.selectProfile} />
    );
  }
  if (!selected) return <EmptyState icon={<ServiceIcon id="ec2" />} title={m.inspectTitle} description={m.inspectBody} />;
  const view = { ...selected, ...(detail ?? {}) } as Detail;
  const name = displayName(view as InstanceSummary);
  const running = view.state === 'running';
  const command = ssmCommandLine(selected.id, profile, answeredRegion);
  const checks = checksSummary(detail?.status ?? null);
  const menuDisabled = acting || !!following || !detail;
  const follow = following && following.instance === selected.id ? following : null;
  return (
    <>
      <div className="ec2__head">
        <CopyTitle
          value={name}
          copies={[
            { label: 'instance ID', value: selected.id },
            { label: 'ARN', value: view.arn ?? '' },
            { label: 'private IP', value: view.privateIp ?? '' },
            { label: 'public IP', value: view.publicIp ?? '' },
            { label: 'private DNS', value: view.privateDns ?? '' },
            { label: 'public DNS', value: view.publicDns ?? '' },
          ]}
        />
        <StatusChip tone={instanceStateTone(view.state)} live>{stateWord(view.state)}</StatusChip>
        {view.name && <span className="mono">{selected.id}</span>}
        <span className="spacer" />
        <Button onClick={() => void actions.openTerminal()} disabled={!running || !!terminalDenied} title={terminalDenied ?? (running ? m.terminalTooltip(command) : m.terminalNeedsRunning)}>
          <TerminalSquare size={13} aria-hidden /> {m.openTerminal}
        </Button>
        <Button
          onClick={() => {
            void writeClipboard(command).then(() => {
              setCopied(true);
              setTimeout(() => setCopied(false), ec2Timers.copiedMs);
            });
          }}
        >
          <Copy size={13} aria-hidden /> {copied ? m.copiedSsm : m.copySsm}
        </Button>
        <DropdownMenu
          label={m.stateMenu}
          trigger={
            <Button disabled={menuDisabled}>
              {m.stateMenu} <ChevronDown size={13} aria-hidden />
            </Button>
          }
        >
          {offeredActions(detail?.hibernationConfigured === true).map((a) => (
            <MenuItem key={a} disabled={view.state !== ACTIONS[a].needs || !!actionDenied(a)} tone={ACTIONS[a].tone === 'danger' ? 'danger' : undefined} onSelect={() => setConfirm(a)}>
              {m.actionItem(ACTIONS[a].label)}
              {actionDenied(a) ? ` ${permissionMessages.notAllowedMark}` : ''}
            </MenuItem>
          ))}
        </DropdownMenu>
        <RefreshControl label={m.refresh} onRefresh={() => void instances.refreshAll()} busy={describing} interval={interval} onIntervalChange={setIntervalValue} scopeHint={m.refreshHint} />
      </div>
      {confirm && (
        <ConfirmStrip
          label={m.confirmTitle(ACTIONS[confirm].label)}
          tone={ACTIONS[confirm].tone}
          confirmLabel={m.actionItem(ACTIONS[confirm].label)}
          busy={acting}
          onCancel={() => setConfirm(null)}
          onConfirm={() => void actions.runAction(confirm)}
        >
          {m.confirmText(ACTIONS[confirm].label, name, selected.id, !!view.name, profile, answeredRegion)} {ACTIONS[confirm].effect}
        </ConfirmStrip>
      )}
      {follow && <Banner busy>{m.following(follow.doing, follow.name, follow.path.join(' → '), follow.settle)}</Banner>}
      {actions.notices
        .filter((n) => n.instance === selected.id)
        .map((n, i) => (
          <Banner key={i} tone={n.tone} onDismiss={() => actions.dismiss(n)}>
            {n.text}
            {n.links?.map((l) => (
              <div key={l.name}>
                {m.installTool(l.name, l.url)}{' '}
                <Button variant="ghost" onClick={() => void writeClipboard(l.url)}>
                  {m.copyLink}
                </Button>
              </div>
            ))}
          </Banner>
        ))}
      <div style={{ padding: '0 12px' }}>
        <MetricStrip
          items={[
            { label: m.summary.state, value: stateWord(view.state), tone: instanceStateTone(view.state) },
            { label: m.summary.type, value: view.instanceType ?? '—' },
            { label: m.summary.az, value: view.availabilityZone ?? '—' },
            { label: m.summary.privateIp, value: view.privateIp ?? '—' },
            { label: m.summary.publicIp, value: view.publicIp ?? '—', tone: view.publicIp ? undefined : 'muted' },
            typeof view.launchTime === 'number'
              ? running
                ? { label: m.summary.up, value: formatDuration(view.launchTime, Date.now()) }
                : { label: m.summary.launched, value: relativeTime(view.launchTime) }
              : { label: m.summary.launched, value: '—' },
            { label: m.summary.checks, value: checks ? m.checksPassed(checks.passed, checks.total) : '—', tone: checks?.tone },
          ]}
        />
      </div>
      <div className="scroll-cue ec2__tabs-box" data-more-left={tabsCue.left || undefined} data-more-right={tabsCue.right || undefined}>
        <div className="ec2__tabs" role="tablist" aria-label={name} ref={tabsRef}>
          {TABS.map((t) => (
            <button key={t} type="button" role="tab" className="ec2__tab" aria-selected={tab === t} onClick={() => setTab(t)}>
              {t === 'storage' && detail ? `${m.tabs.storage} (${(detail.volumes ?? []).length})` : m.tabs[t]}
            </button>
          ))}
        </div>
      </div>
      <div role="tabpanel" aria-label={m.tabs[tab]}>
        {describeError && <div style={{ padding: 12 }}><Notice>{describeError}</Notice></div>}
        {!detail && describing && <LoadingLine label={m.describing} />}
        {detail && tab === 'overview' && <OverviewTab detail={detail} />}
        {detail && tab === 'monitoring' && <MonitoringTab profile={profile} region={answeredRegion} detail={detail} reloadKey={tabReload} />}
        {detail && tab === 'networking' && <NetworkingTab detail={detail} />}
        {detail && tab === 'storage' && <StorageTab detail={detail} />}
        {detail && tab === 'status' && <StatusTab detail={detail} />}
        {detail && tab === 'console' && <ConsoleTab profile={profile} region={answeredRegion} instance={detail.id} reloadKey={tabReload} />}
      </div>
    </>
  );
}
