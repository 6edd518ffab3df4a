import { useEffect, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { Button, DetailGrid, DetailSection, ModalDialog, Notice, StatusChip, formatDateTime } from '../../../kit';
import { useLatestRequest } from '../../../lib/useLatestRequest';
import type { ManagedFile } from '../commands';
import { deploy, type DirectApplyItem, type DirectPlan, type DirectPlanItem, type ManagedFileStatus } from './commands';
import {
  applyCount,
  applyLabel,
  applyOutcome,
  applyStatusText,
  applyStatusTone,
  confirmText,
  detailsOpenAtFirst,
  fileValueOf,
  metadataText,
  planChips,
  planCounts,
  planDrift,
  plannedText,
  s3ChangedSincePlan,
  splitItems,
  staleText,
  terraformConfirmWarning,
  terraformManagedNote,
  unchangedTitle,
  versionText,
  type DeployDocument,
  type DriftRecord,
} from './deployModel';
import { m } from './messages';

interface Reveal {
  file: string;
  deployed: string | null;
}

interface ApplyShown {
  results: DirectApplyItem[];
  someFailed: boolean;
  restart: boolean;
}

const ACTION_TONE: Record<string, 'success' | 'info' | 'neutral' | 'danger'> = { create: 'success', update: 'info', unchanged: 'neutral', blocked: 'danger' };

export function DirectDeploy({ file, profile, region, hasTarget, status, document, onRefreshStatus, onDeployed, onDrift }: {
  file: ManagedFile;
  profile: string;
  region: string;
  hasTarget: boolean;
  status: ManagedFileStatus | null;
  document: DeployDocument | null;
  onRefreshStatus: () => void;
  onDeployed: () => void;
  onDrift: (d: DriftRecord) => void;
}) {
  const [plan, setPlan] = useState<DirectPlan | null>(null);
  const [plannedAt, setPlannedAt] = useState<string | null>(null);
  const [planning, setPlanning] = useState(false);
  const [applying, setApplying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [stale, setStale] = useState<string[] | null>(null);
  const [applied, setApplied] = useState<ApplyShown | null>(null);
  const [reveals, setReveals] = useState<Record<string, Reveal>>({});
  const [confirming, setConfirming] = useState(false);
  const [ticked, setTicked] = useState(false);
  const plans = useLatestRequest();

  // Another target makes everything shown here about the old one meaningless.
  useEffect(() => {
    plans.drop();
    setPlan(null);
    setPlanning(false);
    setError(null);
    setStale(null);
    setApplied(null);
    setReveals({});
  }, [file.id, profile, region, plans]);

  const runPlan = async () => {
    const current = plans.begin();
    setPlanning(true);
    setError(null);
    setStale(null);
    setReveals({});
    try {
      const answer = await deploy.planDirect(file.id);
      if (!current()) return;
      const at = new Date();
      setPlan(answer);
      setPlannedAt(formatDateTime(at));
      setApplied(null);
      onDrift(planDrift(answer, at.toISOString()));
      // The S3 side is compared with the plan's from now on; read it as it is now.
      onRefreshStatus();
    } catch (e) {
      if (!current()) return;
      const message = errorText(e, m.planFailed);
      setError(message);
      onDrift({ state: 'error', changes: 0, etag: null, at: new Date().toISOString(), message });
    } finally {
      if (current()) setPlanning(false);
    }
  };

  const counts = plan ? planCounts(plan) : null;
  const toApply = counts ? applyCount(counts) : 0;
  const s3Changed = s3ChangedSincePlan(status?.object?.etag, plan);
  const parts = plan ? splitItems(plan) : { changed: [], unchanged: [] };
  const managedChanged = parts.changed.filter((i) => i.terraformManaged).length;
  const version = plan ? versionText(plan.fingerprint.s3VersionId, plan.fingerprint.s3Etag) : '';

  const apply = async () => {
    if (!plan || !counts) return;
    setConfirming(false);
    setApplying(true);
    setError(null);
    const fingerprint = plan.fingerprint;
    try {
      const answer = await deploy.applyDirect(file.id, fingerprint, {
        account: fingerprint.account, profile: fingerprint.profile, region: fingerprint.region, create: counts.create, update: counts.update,
      });
      setPlan(null);
      setReveals({});
      if (answer.status === 'stale') {
        setStale(answer.reasons);
        return;
      }
      const at = answer.lastDeploy?.at ?? new Date().toISOString();
      const outcome = applyOutcome(answer.results, fingerprint.s3Etag, at);
      setApplied({ results: answer.results, someFailed: outcome.someFailed, restart: outcome.restart });
      onDrift(outcome.drift);
      onDeployed();
    } catch (e) {
      setError(errorText(e, m.applyFailed));
    } finally {
      setApplying(false);
    }
  };

  const toggleReveal = async (item: DirectPlanItem, key: string, change: string) => {
    const id = `${item.name}\u0000${key}`;
    if (reveals[id]) {
      const next = { ...reveals };
      delete next[id];
      setReveals(next);
      return;
    }
    const fileValue = fileValueOf(document, plan?.fingerprint.s3Etag ?? '', file.wrapperKey, item.name, key, change);
    let deployed: string;
    if (!item.arn) deployed = m.absent;
    else {
      try {
        deployed = (await deploy.revealDeployedValue(file.id, item.name, key)) ?? m.absent;
      } catch (e) {
        deployed = errorText(e, m.revealFailed);
      }
    }
    setReveals((r) => ({ ...r, [id]: { file: fileValue, deployed } }));
  };

  const itemView = (item: DirectPlanItem) => {
    const meta = metadataText(item);
    return (
      <details key={item.name} className="secrets-deploy-item" open={detailsOpenAtFirst(item, parts.changed.length) || undefined}>
        <summary>
          <StatusChip tone={ACTION_TONE[item.diff.action] ?? 'neutral'}>{item.diff.action}</StatusChip>
          <span className="secrets-deploy-name">{item.name}</span>
          {item.terraformManaged && <span className="secrets-deploy-mark" title={item.terraformManaged}>{m.terraformMark}</span>}
        </summary>
        <div className="secrets-deploy-item-body">
          {item.diff.note && <p>{item.diff.note}</p>}
          {item.terraformManaged && <p className="secrets-deploy-muted">{item.terraformManaged}</p>}
          {meta && <p>{meta}</p>}
          {item.diff.keys.length === 0 && <p className="secrets-deploy-muted">{m.noPayloadKeys}</p>}
          {item.diff.keys.length > 0 && (
            <ul className="secrets-deploy-keys">
              {item.diff.keys.map((k) => {
                const shown = reveals[`${item.name}\u0000${k.key}`];
                return (
                  <li key={k.key}>
                    <div className="secrets-deploy-key">
                      <span className="mono">{k.key}</span>
                      <span className={`secrets-deploy-change secrets-deploy-change--${k.change}`}>{k.change}</span>
                      {k.change !== 'unchanged' && (
                        <Button variant="ghost" onClick={() => toggleReveal(item, k.key, k.change)}>
                          {shown ? `Hide ${k.key} values` : `Reveal ${k.key} values`}
                        </Button>
                      )}
                    </div>
                    {shown && (
                      <dl className="secrets-deploy-values">
                        <dt>{m.fileValue}</dt>
                        <dd className="mono">{shown.file}</dd>
                        <dt>{m.deployedValue}</dt>
                        <dd className="mono">{shown.deployed}</dd>
                      </dl>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </details>
    );
  };

  return (
    <DetailSection title={m.direct} actions={<Button variant="ghost" onClick={onRefreshStatus}>{m.refreshFileStatus}</Button>}>
      <div className="secrets-deploy-body">
        <DetailGrid
          columns={2}
          items={[
            { label: m.targetProfile, value: profile || '—' },
            { label: m.region, value: region || '—' },
            { label: m.account, value: plan?.fingerprint.account || m.resolvedOnPlan },
            { label: m.s3Version, value: status?.object ? versionText(status.object.versionId, status.object.etag) : plan ? version : '—' },
          ]}
        />
        {document?.dirty && <Notice tone="warning" live={false}>{m.unsavedNote}</Notice>}
        <div className="secrets-deploy-actions">
          <Button variant={plan ? 'secondary' : 'primary'} disabled={!hasTarget || applying} isLoading={planning} onClick={runPlan}>
            {plan ? m.replan : m.plan}
          </Button>
          {plan && plannedAt && <span className="secrets-deploy-muted">{plannedText(plannedAt, plan.callerArn)}</span>}
        </div>
        {error && <Notice>{error}</Notice>}
        {stale && (
          <Notice tone="warning">
            <span>{staleText(stale)}</span>{' '}
            <Button onClick={runPlan} disabled={planning || applying}>{m.staleReplan}</Button>
          </Notice>
        )}
        {plan && counts && (
          <section className="secrets-deploy-plan" aria-label={m.planSection}>
            <h3>{m.planSection}</h3>
            <div className="secrets-deploy-chips">
              {planChips(counts).map((c) => (
                <StatusChip key={c.text} tone={c.tone}>{c.text}</StatusChip>
              ))}
            </div>
            {s3Changed && <Notice tone="warning">{m.s3Changed}</Notice>}
            {plan.warnings.map((w) => (
              <Notice key={w} tone="warning" live={false}>{w}</Notice>
            ))}
            {parts.changed.map(itemView)}
            {parts.unchanged.length > 0 && (
              <details className="secrets-deploy-unchanged">
                <summary>{unchangedTitle(parts.unchanged.length)}</summary>
                <ul>
                  {parts.unchanged.map((i) => (
                    <li key={i.name} className="mono">{i.name}</li>
                  ))}
                </ul>
              </details>
            )}
            {managedChanged > 0 && (
              <div className="secrets-deploy-managed">
                <p>{terraformManagedNote(managedChanged)}</p>
                <pre>{m.ignoreExample}</pre>
              </div>
            )}
            {plan.orphans.length > 0 && (
              <div className="secrets-deploy-orphans">
                <h4>{m.orphansTitle}</h4>
                <ul>
                  {plan.orphans.map((o) => (
                    <li key={o.name}>
                      <span className="mono">{o.name}</span>
                      {o.fromThisFile && <StatusChip tone="info">{m.fromThisFile}</StatusChip>}
                      {o.pendingDeletion && <StatusChip tone="warning">{m.pendingDeletion}</StatusChip>}
                    </li>
                  ))}
                </ul>
              </div>
            )}
            {toApply > 0 ? (
              <div className="secrets-deploy-actions">
                <Button variant="primary" disabled={s3Changed || applying || planning} isLoading={applying} onClick={() => { setTicked(false); setConfirming(true); }}>
                  {applyLabel(toApply)}
                </Button>
              </div>
            ) : (
              <p className="secrets-deploy-ok">{m.inSync}</p>
            )}
          </section>
        )}
        {applied && (
          <section className="secrets-deploy-result" aria-label={m.applyResult}>
            <h3>{m.applyResult}</h3>
            <ul>
              {applied.results.map((r) => (
                <li key={r.name}>
                  <span className={`dot dot--${applyStatusTone(r.status)}`} aria-hidden />
                  <span className="mono secrets-deploy-name">{r.name}</span>
                  <span className="secrets-deploy-status">{applyStatusText(r.status)}</span>
                  {r.message && <span className="secrets-deploy-muted">{r.message}</span>}
                </li>
              ))}
            </ul>
            {applied.someFailed && <Notice tone="warning">{m.someFailed}</Notice>}
            {applied.restart && <RestartNote />}
          </section>
        )}
      </div>
      <ModalDialog
        open={confirming && !!plan}
        title={m.confirmTitle}
        onClose={() => setConfirming(false)}
        footer={
          <>
            <Button onClick={() => setConfirming(false)}>{m.cancel}</Button>
            <Button variant="primary" disabled={!ticked} onClick={apply}>{`Apply to ${plan?.fingerprint.account ?? ''}`}</Button>
          </>
        }
      >
        {plan && counts && (
          <div className="secrets-deploy-confirm">
            <DetailGrid
              columns={3}
              items={[
                { label: m.account, value: plan.fingerprint.account },
                { label: m.profile, value: plan.fingerprint.profile },
                { label: m.region, value: plan.fingerprint.region },
              ]}
            />
            <p>{confirmText(counts.create, counts.update, version)}</p>
            {managedChanged > 0 && <Notice tone="warning" live={false}>{terraformConfirmWarning(managedChanged)}</Notice>}
            <label className="secrets-deploy-check">
              <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              {`I am deploying to account ${plan.fingerprint.account}.`}
            </label>
          </div>
        )}
      </ModalDialog>
    </DetailSection>
  );
}

export function RestartNote() {
  return (
    <Notice tone="info" live={false} className="secrets-deploy-restart">
      <strong>{m.restart}</strong>
      {m.restartDetail}
    </Notice>
  );
}
