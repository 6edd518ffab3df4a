import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../../commands/errorText';
import { newSessionId } from '../../../components/log/useLogTail';
import { Button, DetailGrid, DetailSection, ModalDialog, Notice, Select, StatusChip, formatDateTime } from '../../../kit';
import { useLatestRequest } from '../../../lib/useLatestRequest';
import type { ManagedFile } from '../commands';
import { deploy, type TerraformPlanSummary, type TerraformRunResult, type TerraformStatus, type TerraformStep } from './commands';
import {
  actionTone,
  appendOutput,
  argsText,
  backendLine,
  destroyWarning,
  emptyOutput,
  pickTarget,
  pullText,
  repoActions,
  repoLine,
  runDrift,
  runTexts,
  shownSummary,
  summaryLine,
  terraformButtons,
  tfConfirmText,
  type DriftRecord,
  type OutputLog,
} from './deployModel';
import { RestartNote } from './DirectDeploy';
import { m } from './messages';

export interface TerraformTargetRecord {
  id: string;
  label: string;
  workingDir: string;
  initArgs: string[];
  planArgs: string[];
  awsProfile: string;
}

export function TerraformDeploy({ file, onFileStatus, onDeployed, onDrift }: {
  file: ManagedFile;
  onFileStatus: () => void;
  onDeployed: () => void;
  onDrift: (d: DriftRecord) => void;
}) {
  const targets = (file.terraformTargets ?? []) as TerraformTargetRecord[];
  const [chosen, setChosen] = useState<string | null>(null);
  const targetId = pickTarget(targets, chosen);
  const target = targets.find((t) => t.id === targetId) ?? null;
  const [status, setStatus] = useState<TerraformStatus | null>(null);
  const [statusError, setStatusError] = useState<string | null>(null);
  const [running, setRunning] = useState<{ runId: string; step: TerraformStep } | null>(null);
  const [output, setOutput] = useState<OutputLog>(emptyOutput());
  const [result, setResult] = useState<TerraformRunResult | null>(null);
  const [runError, setRunError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [sync, setSync] = useState<'pull' | 'push' | null>(null);
  const [syncBusy, setSyncBusy] = useState(false);
  const [syncError, setSyncError] = useState<string | null>(null);
  const statusRequests = useLatestRequest();
  const outputBox = useRef<HTMLPreElement | null>(null);

  // One subscription for the panel's life; lines of runs other than the current one are dropped.
  useEffect(() => {
    let gone = false;
    let off: (() => void) | null = null;
    deploy.onTerraformOutput((line) => setOutput((log) => appendOutput(log, line))).then(
      (unlisten) => (gone ? unlisten() : (off = unlisten)),
      () => {},
    );
    return () => {
      gone = true;
      off?.();
    };
  }, []);

  const readStatus = useCallback(() => {
    if (!targetId) return;
    const current = statusRequests.begin();
    deploy.terraformStatus(file.id, targetId).then(
      (s) => {
        if (!current()) return;
        setStatus(s);
        setStatusError(null);
      },
      (e) => current() && setStatusError(errorText(e, m.statusFailed)),
    );
  }, [file.id, targetId, statusRequests]);

  useEffect(() => {
    setStatus(null);
    setStatusError(null);
    setResult(null);
    setRunError(null);
    setOutput(emptyOutput());
    readStatus();
  }, [readStatus]);

  useEffect(() => {
    const box = outputBox.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [output]);

  if (!targets.length || !target || !targetId) {
    return (
      <DetailSection title={m.terraformBare}>
        <p className="secrets-deploy-muted secrets-deploy-body">{m.noTargets}</p>
      </DetailSection>
    );
  }

  const run = async (step: TerraformStep) => {
    const runId = newSessionId();
    setOutput(emptyOutput(runId));
    setRunning({ runId, step });
    setResult(null);
    setRunError(null);
    const etag = status?.object.etag ?? null;
    try {
      const r = await deploy.terraformRun(file.id, targetId, runId, step);
      setResult(r);
      const drift = runDrift(r, etag, new Date().toISOString());
      if (drift) onDrift(drift);
      if (r.step === 'apply' && r.ok) onDeployed();
    } catch (e) {
      setRunError(errorText(e, `terraform ${step} failed to start.`));
    } finally {
      setRunning(null);
      readStatus();
    }
  };

  const cancel = () => {
    if (running) deploy.terraformCancel(running.runId).catch(() => {});
  };

  const discard = async () => {
    try {
      await deploy.terraformDiscardPlan(file.id, targetId);
      setResult(null);
    } catch (e) {
      setRunError(errorText(e, m.statusFailed));
    }
    readStatus();
  };

  const doSync = async () => {
    if (!sync || !status) return;
    setSyncBusy(true);
    setSyncError(null);
    try {
      if (sync === 'pull') await deploy.repoPull(file.id, status.object.etag);
      else {
        const answer = await deploy.repoPush(file.id, status.object.etag, status.repo.repoSha256 ?? '');
        if (answer && answer.status === 'conflict') setSyncError(answer.message ?? m.syncFailed);
      }
      setSync(null);
    } catch (e) {
      setSyncError(errorText(e, m.syncFailed));
      setSync(null);
    } finally {
      setSyncBusy(false);
      onFileStatus();
      readStatus();
    }
  };

  const buttons = terraformButtons(status, !!running);
  const texts = result ? runTexts(result) : null;
  const shown = shownSummary(result, status);
  const backend = status ? backendLine(status) : null;
  const repo = status ? repoLine(status.repo) : null;
  const actions = status ? repoActions(status.repo) : { pull: false, push: false };
  const saved = status?.savedPlan ?? null;
  const destroying = !!saved && (saved.summary.hasDestroy || saved.summary.destroy + saved.summary.replace > 0);

  return (
    <DetailSection title={m.terraform} actions={<Button variant="ghost" onClick={readStatus}>{m.refreshTerraform}</Button>}>
      <div className="secrets-deploy-body">
        {targets.length > 1 && (
          <label className="secrets-deploy-field">
            <span>{m.stackTarget}</span>
            <Select
              label={m.stackTarget}
              bordered
              value={targetId}
              disabled={!!running}
              options={targets.map((t) => ({ value: t.id, label: t.label, detail: t.awsProfile }))}
              onChange={setChosen}
            />
          </label>
        )}
        <DetailGrid items={[{ label: m.workingDir, value: target.workingDir, mono: true }]} />
        <DetailGrid
          columns={3}
          items={[
            { label: m.awsProfile, value: target.awsProfile },
            { label: m.initArgs, value: argsText(target.initArgs), mono: true },
            { label: m.planArgs, value: argsText(target.planArgs), mono: true },
          ]}
        />
        {statusError && <Notice>{statusError}</Notice>}
        {status && backend && repo && (
          <ul className="secrets-deploy-lines">
            <li className={backend.ok ? 'ok' : 'bad'}>{backend.text}</li>
            <li className={repo.ok ? 'ok' : 'bad'}>{repo.text}</li>
            {!status.repoInsideWorkingDir && status.repo.path && <li className="warn">{m.repoOutside}</li>}
          </ul>
        )}
        {(actions.pull || actions.push) && (
          <div className="secrets-deploy-actions">
            {actions.pull && <Button onClick={() => setSync('pull')}>{m.writeToRepo}</Button>}
            {actions.push && <Button onClick={() => setSync('push')}>{m.uploadToS3}</Button>}
          </div>
        )}
        {syncError && <Notice>{syncError}</Notice>}
        <div className="secrets-deploy-actions">
          <Button variant={buttons.initPrimary ? 'primary' : 'secondary'} disabled={!!running} onClick={() => run('init')}>{m.init}</Button>
          <Button variant={buttons.planPrimary ? 'primary' : 'secondary'} disabled={!buttons.planEnabled} onClick={() => run('plan')}>{m.planStep}</Button>
          <Button variant={buttons.applyEnabled && !buttons.planPrimary ? 'primary' : 'secondary'} disabled={!buttons.applyEnabled}
            onClick={() => { setTicked(false); setConfirming(true); }}>
            {m.applyPlan}
          </Button>
          {buttons.cancel && <Button variant="danger" onClick={cancel}>{m.cancelRun}</Button>}
          {buttons.discard && <Button variant="ghost" onClick={discard}>{m.discardPlan}</Button>}
        </div>
        {runError && <Notice>{runError}</Notice>}
        {texts?.warning && <Notice tone="warning">{texts.warning}</Notice>}
        {texts?.error && <Notice>{texts.error}</Notice>}
        {texts?.info && <Notice tone="success">{texts.info}</Notice>}
        {texts?.restart && <RestartNote />}
        {shown && <PlanSummaryView title={shown.title} summary={shown.summary} plannedAt={shown.plannedAt} />}
        {(running || output.lines.length > 0) && (
          <section className="secrets-deploy-output" aria-label={m.output}>
            <h3>{m.output}</h3>
            <pre ref={outputBox} data-testid="terraform-output">
              {running && output.lines.length === 0 && <span className="system">{`terraform ${running.step}…`}</span>}
              {output.lines.map((l, i) => (
                <span key={i} className={l.stream === 'stderr' ? 'stderr' : l.stream === 'system' ? 'system' : undefined}>
                  {l.line}
                  {'\n'}
                </span>
              ))}
            </pre>
          </section>
        )}
      </div>
      <ModalDialog
        open={confirming && !!saved}
        title={m.tfConfirmTitle}
        onClose={() => setConfirming(false)}
        footer={
          <>
            <Button onClick={() => setConfirming(false)}>{m.cancel}</Button>
            <Button variant={destroying ? 'danger' : 'primary'} disabled={!ticked}
              onClick={() => { setConfirming(false); run('apply'); }}>
              {m.applyPlan}
            </Button>
          </>
        }
      >
        {saved && (
          <div className="secrets-deploy-confirm">
            <DetailGrid columns={2} items={[{ label: m.target, value: target.label }, { label: m.awsProfile, value: target.awsProfile }]} />
            <p>{tfConfirmText(saved.summary)}</p>
            {destroying && <Notice tone="warning" live={false}>{m.tfDestroys}</Notice>}
            <label className="secrets-deploy-check">
              <input type="checkbox" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              {`I reviewed this plan for ${target.label}.`}
            </label>
          </div>
        )}
      </ModalDialog>
      <ModalDialog
        open={!!sync && !!status}
        busy={syncBusy}
        title={sync === 'pull' ? m.pullTitle : m.pushTitle}
        onClose={() => setSync(null)}
        footer={
          <>
            <Button onClick={() => setSync(null)} disabled={syncBusy}>{m.cancel}</Button>
            <Button variant="primary" isLoading={syncBusy} onClick={doSync}>{sync === 'pull' ? m.pullButton : m.pushButton}</Button>
          </>
        }
      >
        {status && <p>{sync === 'pull' ? pullText(status.repo.path ?? '', status.object.etag) : m.pushText}</p>}
      </ModalDialog>
    </DetailSection>
  );
}

function PlanSummaryView({ title, summary, plannedAt }: { title: string; summary: TerraformPlanSummary; plannedAt: string | null }) {
  const warning = destroyWarning(summary);
  return (
    <section className="secrets-deploy-summary" aria-label={title}>
      <h3>{title}</h3>
      <p>
        {summaryLine(summary)}
        {plannedAt ? ` · planned ${formatDateTime(plannedAt)}` : ''}
      </p>
      {warning && <Notice tone="warning" live={false}>{warning}</Notice>}
      {summary.resources.length > 0 && (
        <ul className="secrets-deploy-resources">
          {summary.resources.map((r) => (
            <li key={r.address}>
              <StatusChip tone={actionTone(r.actions)}>{r.actions.join('/')}</StatusChip>
              <span className="mono secrets-deploy-name">{r.address}</span>
              {r.changedAttributes.length > 0 && (
                <span className="secrets-deploy-attrs">
                  {r.changedAttributes.map((a) => `${a}${r.sensitiveAttributes.includes(a) ? m.sensitive : ''}`).join(', ')}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
      {summary.drifted.length > 0 && (
        <div>
          <h4>{m.driftedTitle}</h4>
          <ul className="secrets-deploy-resources">
            {summary.drifted.map((d) => (
              <li key={d.address} className="mono">{d.address}</li>
            ))}
          </ul>
        </div>
      )}
      {summary.outputChanges.length > 0 && <p>{`Outputs: ${summary.outputChanges.join(', ')}`}</p>}
    </section>
  );
}
