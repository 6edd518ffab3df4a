import { isInsideShell } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { tunnelClient, useTunnelsSnapshot } from '../../components/tunnel/tunnelClient';
import { SplitPane } from '../../components/SplitPane';
import { useOpenRequest, useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState } from '../../kit';
import { postgres } from './commands';
import { m } from './messages';
import { checkConnect, chosenTunnel, connectionsOf, connectRequest, elsewhereTunnel, endpointOf, rdsTargetKey, reconnectRequest, tunnelsTo } from './rdsModel';
import ConnectFormView from './ConnectForm';
import { PostgresConsole } from './console';
import { RdsListPane } from './RdsListPane';
import { TargetView } from './TargetView';
import { useChosenTarget } from './useChosenTarget';
import { useFavouriteOpenRequest, useRdsFavourites } from './useRdsFavourites';
import { useRdsSession, useSessionHealth } from './useRdsSession';
import { useRdsTargets } from './useRdsTargets';
import './rds.css';

// The RDS workspace: the targets and favourite statements on the left (useRdsTargets,
// useRdsFavourites, RdsListPane), the chosen target on the right (useChosenTarget, TargetView)
// and the PostgreSQL session to it (useRdsSession): its connect form, or its console once open.

export { rdsTargetKey };

export default function RdsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, profiles = [], onSwitchScope }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const inShell = isInsideShell();
  const tunnels = useTunnelsSnapshot();
  const session = useRdsSession(inShell);
  const targets = useRdsTargets({ profile, region, onContextChange }, session);
  const chosen = useChosenTarget(profile, onContextChange, targets, session);
  const favourites = useRdsFavourites({ profile, region, profiles, onSwitchScope }, targets, chosen.select, chosen.addToConsole);
  useOpenRequest(open, targets.list?.targets ?? [], (t) => t.id, chosen.select);
  useFavouriteOpenRequest(open, favourites);
  useSessionHealth(session, active);

  const { selected, all, answeredRegion } = targets;
  const { form, storedTunnel, targetKey } = chosen;
  const { saved, loadSaved, connect, setConnectError } = session;
  const current = session.session;

  let main;
  if (!selected) {
    // With a profile chosen and nothing listed (none found, or the listing failed, as the list
    // says) there is nothing to ask of the user here.
    main = <EmptyState title={m.browseTitle} description={all && all.length > 0 ? m.browseBody : profile ? undefined : m.noTargetsBody} />;
  } else {
    const t = selected;
    const mine = connectionsOf(saved, targetKey);
    const snapshot = tunnels.snapshot?.tunnels ?? [];
    const endpoint = endpointOf(t, form.endpoint);
    const matching = tunnelsTo(snapshot, endpoint, t.port);
    const tunnel = chosenTunnel(matching, storedTunnel);
    const elsewhere = elsewhereTunnel(snapshot, matching, profile);
    const submit = () => {
      const problem = checkConnect(form, tunnel);
      if (problem) {
        setConnectError(problem);
        return;
      }
      void connect(connectRequest(t, profile, answeredRegion, form, tunnel));
    };
    const connectPane = current ? (
      <PostgresConsole
        session={current}
        health={session.health}
        insert={chosen.insert}
        switchError={session.switchError}
        onSwitchDatabase={session.switchDatabase}
        onReconnect={session.reconnect}
        onDisconnect={() => session.installSession(null)}
        onHealthCheck={session.checkHealth}
        onAddFavourite={(sql) => favourites.setAdding({ sql, database: current.database })}
        metricsPanel={{ shown: chosen.metricsPanel, onToggle: () => chosen.toggleMetricsPanel(!chosen.metricsPanel) }}
      />
    ) : (
      <ConnectFormView
        target={t}
        form={form}
        setForm={chosen.setForm}
        mine={mine}
        matching={matching}
        tunnel={tunnel}
        elsewhere={elsewhere}
        inShell={inShell}
        connecting={session.connecting}
        connectError={session.connectError}
        info={chosen.info}
        onChooseTunnel={chosen.chooseTunnel}
        onStartTunnel={(id) => void tunnelClient.start(id).then(tunnels.install).catch((e) => setConnectError(errorText(e, m.loadFallback)))}
        onSubmit={submit}
        onReconnect={(c) => void connect(reconnectRequest(t, profile, answeredRegion, c, storedTunnel))}
        onForget={(c) => void postgres.deleteConnection(c.id).then(loadSaved).catch((e) => setConnectError(errorText(e, m.loadFallback)))}
      />
    );
    main = <TargetView target={t} chosen={chosen} session={current} connectPane={connectPane} profile={profile} region={answeredRegion} active={active} />;
  }

  return (
    <div className="workspace rds" data-workspace="rds">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="rds-targets"
        left={<RdsListPane profile={profile} profiles={profiles} saved={saved} targets={targets} favourites={favourites} onSelect={chosen.select} />}
      >
        <div className="rds__main">{main}</div>
      </SplitPane>
    </div>
  );
}
