import { useCallback, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { readSetting, writeSetting } from '../../lib/storage';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { postgres, rds } from './commands';
import { m } from './messages';
import type { InstanceDetails } from './metricsModel';
import { appendToDraft, connectionsOf, DEFAULT_FORM, formFrom, rdsTargetKey, tunnelChoiceKey, type ConnectForm, type RdsTarget } from './rdsModel';
import type { RdsSession } from './useRdsSession';
import type { RdsTargets } from './useRdsTargets';

// What belongs to the chosen target: its tab, the connect form and tunnel choice, the instance
// details the metrics read, and statements sent to its console (or to its saved draft while no
// session to it is open).

export type Tab = 'connect' | 'metrics' | 'topSql';

const METRICS_PANEL_KEY = 'calderix.rds.metricsPanel';

export function useChosenTarget(profile: string, onContextChange: WorkspaceProps['onContextChange'], targets: RdsTargets, session: RdsSession) {
  const { selected, setSelected, answeredRegion } = targets;
  const { saved, installSession, sessionRef, setConnectError } = session;
  const [tab, setTab] = useState<Tab>('connect');
  const [form, setForm] = useState<ConnectForm>(DEFAULT_FORM);
  const [storedTunnel, setStoredTunnel] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [insert, setInsert] = useState<{ sql: string; nonce: number } | null>(null);
  const [details, setDetails] = useState<InstanceDetails | null>(null);
  const [detailsError, setDetailsError] = useState<string | null>(null);
  const [metricsPanel, setMetricsPanel] = useState(() => readSetting(METRICS_PANEL_KEY) === '1');
  // Beside the connect form a switch shows the panel; in the console it is one of the tool windows.
  const toggleMetricsPanel = (shown: boolean) => {
    setMetricsPanel(shown);
    writeSetting(METRICS_PANEL_KEY, shown ? '1' : '0');
  };
  const detailRequests = useLatestRequest();
  const targetKey = selected ? rdsTargetKey(profile, answeredRegion, selected.identifier) : '';

  const select = useCallback(
    (t: RdsTarget) => {
      if (selected?.id === t.id) return;
      installSession(null);
      setSelected(t);
      setConnectError(null);
      setInfo(null);
      setTab('connect');
      const key = rdsTargetKey(profile, answeredRegion, t.identifier);
      setStoredTunnel(readSetting(tunnelChoiceKey(key)));
      setForm(formFrom(t, connectionsOf(saved, key)[0]));
      onContextChange({ resource: t.identifier, region: answeredRegion });
      setDetails(null);
      setDetailsError(null);
      const latest = detailRequests.begin();
      rds
        .describe(profile, answeredRegion, t.kind, t.identifier)
        .then((d) => latest() && setDetails(d as InstanceDetails))
        .catch((e) => latest() && setDetailsError(errorText(e, m.loadFallback)));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [selected, profile, answeredRegion, saved, onContextChange, installSession],
  );

  const addToConsole = useCallback(
    async (t: RdsTarget, statement: string) => {
      setTab('connect');
      const key = rdsTargetKey(profile, answeredRegion, t.identifier);
      if (sessionRef.current && sessionRef.current.targetKey === key) {
        setInsert({ sql: statement, nonce: Date.now() });
        return;
      }
      try {
        const draft = await postgres.getDraft(key);
        const text = typeof draft === 'string' ? draft : ((draft as { sql?: string } | null)?.sql ?? '');
        await postgres.saveDraft(key, appendToDraft(text, statement));
        setInfo(m.draftAdded);
      } catch (e) {
        setConnectError(errorText(e, m.loadFallback));
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [profile, answeredRegion],
  );

  const chooseTunnel = (id: string | null) => {
    setStoredTunnel(id);
    writeSetting(tunnelChoiceKey(targetKey), id);
  };

  return { tab, setTab, form, setForm, storedTunnel, chooseTunnel, info, insert, details, detailsError, metricsPanel, toggleMetricsPanel, targetKey, select, addToConsole };
}
