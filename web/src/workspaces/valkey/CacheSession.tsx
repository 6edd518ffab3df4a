import { Button, EmptyState, Notice } from '../../kit';
import { WriteConfirm } from './ConnectionBar';
import { KeysTab } from './KeysTab';
import type { LiveLimits, RecentKind, Recents } from './liveModel';
import { PubSubTab } from './PubSubTab';
import { sessionMessages as sm } from './sessionMessages';
import { connectBody } from './sessionModel';
import { StreamsTab } from './StreamsTab';
import type { Tab } from './useCacheTabs';
import type { ValkeySession } from './useValkeySession';
import type { UsersState } from './useValkeyCaches';
import type { CacheUser, ValkeyCache } from './valkeyModel';

/**
 * Behind the tunnel gate: the user to choose, the connect step, then the session tabs, each
 * mounted on its first visit and kept while another is shown.
 */
export function CacheSession({ tunnelId, cache, user, users, readUsers, session, tab, visited, active, recents, onRecent, limits, onLimits }: {
  tunnelId: string;
  cache: ValkeyCache;
  user: CacheUser | null;
  users: UsersState;
  readUsers: CacheUser[] | null;
  session: ValkeySession;
  tab: Tab;
  visited: ReadonlySet<Tab>;
  active: boolean;
  recents: Recents;
  onRecent: (kind: RecentKind, name: string, forget?: boolean) => void;
  limits: LiveLimits;
  onLimits: (next: LiveLimits) => void;
}) {
  const arn = cache.arn;
  if (!user) {
    const usersError = users && users.arn === arn && 'error' in users ? users.error : null;
    return <EmptyState title={sm.chooseUserTitle} description={usersError ?? sm.chooseUserBody} />;
  }
  const c = session.connection;
  if (!c || c.tunnelId !== tunnelId || c.userId !== user.userId || c.cacheArn !== arn) {
    return (
      <div className="valkey__connect">
        <EmptyState
          title={sm.connectTitle(user.userId)}
          description={connectBody(user)}
          action={
            <Button variant="primary" isLoading={session.connecting} onClick={() => void session.connect(tunnelId, arn, user.userId)}>
              {sm.connect}
            </Button>
          }
        />
        {session.connectError && <Notice>{session.connectError}</Notice>}
      </div>
    );
  }
  const shared = { sessionId: c.sessionId, session, user };
  return (
    <div className="valkey__session">
      <WriteConfirm session={session} cacheId={cache.id} user={user} />
      {visited.has('keys') && (
        <div className="valkey__keep" hidden={tab !== 'keys'}>
          <KeysTab
            {...shared}
            cacheId={cache.id}
            visible={active && tab === 'keys'}
            recents={recents}
            onRecent={(p) => onRecent('keyPattern', p)}
            onForget={(p) => onRecent('keyPattern', p, true)}
          />
        </div>
      )}
      {visited.has('pubsub') && (
        <div className="valkey__keep" hidden={tab !== 'pubsub'}>
          <PubSubTab {...shared} users={readUsers ?? []} visible={active && tab === 'pubsub'} limits={limits} onLimits={onLimits} recents={recents} onRecent={onRecent} />
        </div>
      )}
      {visited.has('streams') && (
        <div className="valkey__keep" hidden={tab !== 'streams'}>
          <StreamsTab {...shared} users={readUsers ?? []} visible={active && tab === 'streams'} limits={limits} onLimits={onLimits} recents={recents} onRecent={onRecent} />
        </div>
      )}
    </div>
  );
}
