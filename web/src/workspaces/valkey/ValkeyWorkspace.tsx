import { useCallback, useEffect, useState } from 'react';
import { useTunnelConnection } from '../../components/tunnel/tunnelConnection';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { EmptyState } from '../../kit';
import { SplitPane } from '../../components/SplitPane';
import { CacheListPane } from './CacheListPane';
import { CacheSession } from './CacheSession';
import { CacheView } from './CacheView';
import { m } from './messages';
import { defaultUserId } from './sessionModel';
import { storedUser, storeUser, useLiveLimits, useRecents } from './useCachePrefs';
import { useCacheTabs } from './useCacheTabs';
import { useValkeyCaches } from './useValkeyCaches';
import { useValkeySession } from './useValkeySession';
import './valkey.css';

// The Valkey workspace: the caches on the left (useValkeyCaches), the chosen one's tabs in the
// middle (useCacheTabs), and behind a tunnel gate the one session (useValkeySession) as the
// user chosen here; what is kept between runs is in useCachePrefs.
export default function ValkeyWorkspace({ profile, region = '', leftCollapsed, onContextChange, open, onOpenTunnels }: WorkspaceProps & { onOpenTunnels?: () => void }) {
  const active = useWorkspaceActive();
  const tabs = useCacheTabs();
  const { tab, visited } = tabs;
  const [userId, setUserId] = useState<string | null>(null);
  const { limits, changeLimits } = useLiveLimits();
  const session = useValkeySession(active && tab !== 'overview');
  const closeSession = session.close;
  const resetTabs = tabs.reset;
  // Another scope or cache: the session ends, the tabs start on the overview, no user is chosen.
  const startOver = useCallback(() => {
    closeSession();
    resetTabs();
    setUserId(null);
  }, [closeSession, resetTabs]);
  const caches = useValkeyCaches({ profile, region, onContextChange, open, startOver });
  const { selected, readUsers } = caches;
  const arn = selected?.arn ?? '';
  const connection = useTunnelConnection('valkey', arn, 'calderix.valkey.tunnel.');
  const user = readUsers?.find((u) => u.userId === userId) ?? null;

  // Users arrive: keep a chosen user, else offer the stored one, a read-only one, or the first.
  useEffect(() => {
    if (!readUsers || userId) return;
    setUserId(defaultUserId(readUsers, storedUser(arn)));
  }, [readUsers, userId, arn]);

  const { recents, remember } = useRecents(arn);

  // The connection ends when the ready tunnel, the chosen user or the cache changes.
  const open_ = session.connection;
  const readyId = connection.ready?.id ?? null;
  useEffect(() => {
    if (open_ && (open_.tunnelId !== readyId || open_.userId !== userId || open_.cacheArn !== arn)) closeSession();
  }, [open_, readyId, userId, arn, closeSession]);

  const chooseUser = (id: string) => {
    setUserId(id);
    if (arn) storeUser(arn, id);
  };

  return (
    <div className="workspace valkey" data-workspace="valkey">
      <SplitPane leftCollapsed={leftCollapsed} leftPaneId="valkey-caches" left={<CacheListPane profile={profile} caches={caches} />}>
        <div className="valkey__main">
          {!selected ? (
            <EmptyState title={m.exploreTitle} description={m.exploreBody} />
          ) : (
            <CacheView selected={selected} caches={caches} tab={tab} onTab={tabs.setTab} visited={visited} connection={connection} onOpenTunnels={onOpenTunnels} user={user} session={session} onChooseUser={chooseUser}>
              {(tunnelId) => (
                <CacheSession
                  tunnelId={tunnelId}
                  cache={selected}
                  user={user}
                  users={caches.users}
                  readUsers={readUsers}
                  session={session}
                  tab={tab}
                  visited={visited}
                  active={active}
                  recents={recents}
                  onRecent={remember}
                  limits={limits}
                  onLimits={changeLimits}
                />
              )}
            </CacheView>
          )}
        </div>
      </SplitPane>
    </div>
  );
}
