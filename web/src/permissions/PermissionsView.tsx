import { useEffect, useState } from 'react';
import { Button, DetailGrid, Notice, Select, StatusChip } from '../kit';
import { usePermissionEntry } from './hooks';
import { permissionMessages as m } from './messages';
import { permissionStore, permissionSummary, timeAgo } from './permissions';

/** Settings → Permissions: the report of a chosen profile, checked read-only. */
export function PermissionsView({ profiles, pageProfile, pageRegion }: { profiles: readonly string[]; pageProfile: string; pageRegion: string }) {
  const [chosen, setChosen] = useState(() => (pageProfile && profiles.includes(pageProfile) ? pageProfile : profiles[0] ?? ''));
  useEffect(() => {
    if (!chosen && profiles.length) setChosen(pageProfile && profiles.includes(pageProfile) ? pageProfile : profiles[0]);
  }, [chosen, profiles, pageProfile]);
  const region = chosen === pageProfile ? pageRegion : '';
  const entry = usePermissionEntry(chosen, region);
  useEffect(() => {
    if (chosen) void permissionStore.ensure(chosen, region);
  }, [chosen, region]);

  if (!profiles.length) {
    return (
      <div className="permissions-view">
        <strong>{m.noProfiles}</strong>
        <div className="settings-row__hint">{m.noProfilesHint}</div>
      </div>
    );
  }
  const r = entry.report;
  const summary = r && r.source === 'simulator' ? permissionSummary(r) : null;
  return (
    <div className="permissions-view" data-testid="permissions-view">
      <div className="permissions-view__row">
        <Select label={m.profileToCheck} bordered mono value={chosen} onChange={setChosen} options={profiles.map((p) => ({ value: p, label: p }))} />
        <Button isLoading={entry.checking} onClick={() => void permissionStore.recheck(chosen, region)}>
          {m.checkNow}
        </Button>
        {r && !r.needsSignIn && <span className="settings-row__hint">{m.checkedAt(timeAgo(r.checkedAt), r.stale)}</span>}
      </div>
      {!r && entry.error && <Notice tone="warning">{entry.error}</Notice>}
      {r?.needsSignIn && <Notice tone="warning">{m.signInThenCheck}</Notice>}
      {r && r.source === 'unavailable' && !r.needsSignIn && (
        <Notice tone="info" live={false}>
          {m.unavailableNote(r.unavailableReason ?? m.notCheckedReason)}
        </Notice>
      )}
      {r?.deniedAt && <Notice tone="warning">{m.refusedAfterThisCheck}</Notice>}
      {r && summary && (
        <>
          <div className="permissions-view__chips">
            <StatusChip tone="success">{m.allowedChip(summary.allowed)}</StatusChip>
            <StatusChip tone={summary.denied > 0 ? 'danger' : 'neutral'}>{m.deniedChip(summary.denied)}</StatusChip>
            <StatusChip tone="neutral" title={m.unconfirmedTip}>
              {m.unconfirmedChip(summary.unconfirmed)}
            </StatusChip>
          </div>
          <DetailGrid
            columns={3}
            items={[
              { label: m.role, value: r.principal, mono: true },
              { label: m.account, value: r.account, mono: true },
              { label: m.region, value: r.region, mono: true },
            ]}
          />
          {summary.deniedActions.length > 0 && (
            <section aria-label={m.deniedList}>
              <h4 className="permissions-view__heading">{m.deniedList}</h4>
              <ul className="permissions-view__list">
                {summary.deniedActions.map((d) => (
                  <li key={d.action}>
                    <span className="mono">{d.action}</span>
                    {d.write && <span className="permissions-view__write">{m.changesThings}</span>}
                    {d.reason && <span className="permissions-view__reason">{d.reason}</span>}
                  </li>
                ))}
              </ul>
            </section>
          )}
        </>
      )}
    </div>
  );
}
