import type { ReactNode } from 'react';
import { Notice, StatusChip } from '../../kit';
import { readSetting } from '../../lib/storage';
import { m } from './messages';
import MetricsView from './MetricsView';
import { kindLabel, type RdsTarget } from './rdsModel';
import TopSqlView from './TopSqlView';
import type { Tab, useChosenTarget } from './useChosenTarget';
import type { Session } from './useRdsSession';

// The chosen target: its head, the tabs and their panels. The connect tab shows the connect form
// or, once connected, the console (built by the workspace), with the metrics beside it on demand.

export function TargetView({ target: t, chosen, session, connectPane, profile, region, active }: {
  target: RdsTarget;
  chosen: ReturnType<typeof useChosenTarget>;
  session: Session | null;
  connectPane: ReactNode;
  profile: string;
  region: string;
  active: boolean;
}) {
  const { tab, setTab, metricsPanel, toggleMetricsPanel, targetKey, details, detailsError, addToConsole } = chosen;
  return (
    <div className="rds__target">
      <div className="rds__head">
        <h2>{t.identifier}</h2>
        <StatusChip tone="neutral">{kindLabel(t.kind)}</StatusChip>
        {t.status !== 'available' && <StatusChip tone="warning">{t.status}</StatusChip>}
        <span className="rds__hint mono">{`${t.endpoint}:${t.port}`}</span>
      </div>
      <div className="rds__tabs">
        {/* The tab list holds only its tabs; the side panel's switch sits beside it. */}
        <div className="rds__tablist" role="tablist" aria-label={m.tabsLabel}>
          {(['connect', 'metrics', 'topSql'] as Tab[]).map((x) => (
            <button key={x} type="button" role="tab" className="rds__tab" aria-selected={tab === x} onClick={() => setTab(x)}>
              {x === 'connect' ? (session ? m.tabs.query : m.tabs.connect) : m.tabs[x]}
            </button>
          ))}
        </div>
        <span className="spacer" />
        {tab === 'connect' && !session && (
          <label className="rds__switch">
            <input type="checkbox" role="switch" checked={metricsPanel} onChange={(e) => toggleMetricsPanel(e.target.checked)} />
            <span>{m.metricsPanel}</span>
          </label>
        )}
      </div>
      <div role="tabpanel" className="rds__panel" hidden={tab !== 'connect'}>
        {session?.storageNotice && <Notice tone="warning">{session.storageNotice}</Notice>}
        <div className={session ? 'rds__connect rds__connect--console' : 'rds__connect'}>
          <div className="rds__connect-main">{connectPane}</div>
          {metricsPanel && (
            <div className="rds__side" style={{ width: Number(readSetting('calderix.rds.sidePanel.width')) || 300 }}>
              <MetricsView profile={profile} region={region} target={t} targetKey={targetKey} details={details} detailsError={detailsError} active={active && tab === 'connect'} variant="side" onClose={() => toggleMetricsPanel(false)} />
            </div>
          )}
        </div>
      </div>
      {tab === 'metrics' && (
        <div role="tabpanel" className="rds__panel">
          <MetricsView profile={profile} region={region} target={t} targetKey={targetKey} details={details} detailsError={detailsError} active={active} variant="full" />
        </div>
      )}
      <div role="tabpanel" className="rds__panel" hidden={tab !== 'topSql'}>
        <TopSqlView
          key={t.id}
          profile={profile}
          region={region}
          details={details}
          detailsError={detailsError}
          session={session}
          active={active && tab === 'topSql'}
          onOpenStatement={(sql) => void addToConsole(t, sql)}
          onGoToQuery={() => setTab('connect')}
        />
      </div>
    </div>
  );
}
