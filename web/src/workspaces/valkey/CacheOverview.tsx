import { DetailGrid, LoadingLine, Notice, StatusChip } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { m } from './messages';
import type { UsersState } from './useValkeyCaches';
import { atRestText, authLabel, endpointText, inTransitText, listText, logDeliveryLine, primaryLabel, userAccessLabel, userRulesText, type CacheDetail, type ValkeyCache } from './valkeyModel';

// The overview tab of a cache: its endpoints and nodes, security, users and operations.

function Users({ cache, users }: { cache: ValkeyCache; users: UsersState }) {
  const read = users && users.arn === cache.arn && 'users' in users ? users.users : null;
  return (
    <>
      <h3>{read ? m.usersCount(read.length) : m.users}</h3>
      {cache.userGroupIds.length === 0 ? (
        <p className="valkey__note">{m.noUserGroup}</p>
      ) : users && users.arn === cache.arn && 'error' in users ? (
        <Notice>{users.error}</Notice>
      ) : !read ? (
        <LoadingLine label={m.users} />
      ) : read.length === 0 ? (
        <p className="valkey__note">{m.noUserGroup}</p>
      ) : (
        <table className="valkey__table" aria-label={m.usersTable}>
          <thead>
            <tr><th>{m.colUser}</th><th>{m.colAuth}</th><th>{m.colAccess}</th><th>{m.colRules}</th><th>{m.colAccessString}</th><th>{m.colNote}</th></tr>
          </thead>
          <tbody>
            {read.map((u) => {
              const access = userAccessLabel(u);
              return (
                <tr key={u.userId} data-user={u.userId}>
                  <td className="mono">{u.userId}</td>
                  <td>{u.authType}</td>
                  <td><StatusChip tone={access.tone} title={access.title}>{access.text}</StatusChip></td>
                  <td className="mono valkey__wrap">{userRulesText(u)}</td>
                  <td className="mono valkey__wrap">{u.accessString || '—'}</td>
                  <td>{u.unusable ?? ''}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </>
  );
}

export function Overview({ d, cache, users }: { d: CacheDetail; cache: ValkeyCache; users: UsersState }) {
  return (
    <div className="valkey__section">
      <h3>{m.endpoints}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: primaryLabel(d), value: endpointText(d.primary) ?? '—', mono: true },
          { label: m.reader, value: endpointText(d.reader) ?? '—', mono: true },
        ]}
      />
      {d.nodesError && <Notice>{d.nodesError}</Notice>}
      {d.nodes.length > 0 && (
        <table className="valkey__table" aria-label={m.nodesTable}>
          <thead><tr><th>{m.colNode}</th><th>{m.colRole}</th><th>{m.colEndpoint}</th><th>{m.colZone}</th><th>{m.colStatus}</th></tr></thead>
          <tbody>
            {d.nodes.map((n) => (
              <tr key={n.id}>
                <td className="mono">{n.id}</td>
                <td>{n.role ?? '—'}</td>
                <td className="mono">{endpointText(n.endpoint) ?? '—'}</td>
                <td>{n.availabilityZone ?? '—'}</td>
                <td>{n.status ?? '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <h3>{m.security}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.inTransit, value: inTransitText(d) },
          { label: m.atRest, value: atRestText(d) },
          { label: m.auth, value: authLabel(d.auth) },
          { label: m.authToken, value: d.authTokenEnabled ? m.enabled : m.off },
          { label: m.userGroups, value: listText(d.userGroupIds), mono: true },
          { label: m.securityGroups, value: listText(d.securityGroups), mono: true },
          { label: m.subnetGroup, value: d.subnetGroup ?? listText(d.subnetIds), mono: true },
        ]}
      />
      <Users cache={cache} users={users} />
      <h3>{m.operations}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.multiAz, value: d.multiAz ?? '—' },
          { label: m.automaticFailover, value: d.automaticFailover ?? '—' },
          { label: m.snapshotRetention, value: d.snapshotRetentionDays === null ? '—' : m.days(d.snapshotRetentionDays) },
          { label: m.created, value: d.createdMs === null ? '—' : formatDateTime(d.createdMs) },
          ...d.logDelivery.map(logDeliveryLine),
        ]}
      />
    </div>
  );
}
