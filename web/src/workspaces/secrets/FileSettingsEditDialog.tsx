import { Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { Button, IconButton, ModalDialog, Select, type SelectOption } from '../../kit';
import { chooseFolder, chooseSavePath } from '../../lib/nativeDialogs';
import type { ManagedFile, SecretsRegistry } from './commands';
import { settingsTexts as t } from './editorTexts';
import { fileCommands } from './fileCommands';
import {
  addTarget, detectMappings, draftOf, fileOf, kmsAccounts, labelSlug, settingsProblems, type SettingsDraft, type TargetDraft,
} from './settingsModel';
import './settings.css';

function errorText(e: unknown, fallback: string): string {
  if (typeof e === 'string' && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return fallback;
}

function Field({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <label className="secrets-field">
      <span>{label}</span>
      {children}
      {hint && <small className="secrets-muted">{hint}</small>}
    </label>
  );
}

/**
 * The settings of an existing managed file. `kmsArns` are the file's KMS keys when its document
 * has been opened; their accounts join the accounts already mapped.
 */
export function FileSettingsEditDialog({ open, file, kmsArns = [], profiles, region, onClose, onSaved }: {
  open: boolean;
  file: ManagedFile;
  kmsArns?: readonly string[];
  profiles: readonly string[];
  region: string;
  onClose: () => void;
  onSaved: (registry: SecretsRegistry, id: string) => void;
}) {
  const [draft, setDraft] = useState<SettingsDraft>(() => draftOf(file, region));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [detecting, setDetecting] = useState(false);
  const [notSignedIn, setNotSignedIn] = useState<string[]>([]);
  const [detectError, setDetectError] = useState<string | null>(null);
  const [profileAccounts, setProfileAccounts] = useState<Record<string, string>>({});
  useEffect(() => {
    if (!open) return;
    setDraft(draftOf(file, region || 'us-east-1'));
    setError(null);
    setNotSignedIn([]);
    setDetectError(null);
  }, [open, file, region]);

  const accounts = useMemo(() => kmsAccounts(kmsArns, file.kmsProfileMap ?? {}), [kmsArns, file]);
  const problems = settingsProblems(draft);
  const profileOptions: SelectOption[] = profiles.map((p) => ({ value: p, label: p, detail: profileAccounts[p] }));
  const set = (patch: Partial<SettingsDraft>) => setDraft((d) => ({ ...d, ...patch }));
  const setTarget = (i: number, patch: Partial<TargetDraft>) =>
    setDraft((d) => ({ ...d, targets: d.targets.map((x, j) => (j === i ? { ...x, ...patch } : x)) }));

  const submit = async () => {
    if (problems.length || busy) return;
    setBusy(true);
    setError(null);
    try {
      const saved = fileOf(draft, accounts);
      onSaved(await fileCommands.saveFileConfig(saved), saved.id);
    } catch (e) {
      setError(errorText(e, t.saveFailed));
    } finally {
      setBusy(false);
    }
  };

  const detect = async () => {
    setDetecting(true);
    setDetectError(null);
    try {
      const found = await fileCommands.profileAccounts(profiles);
      const result = detectMappings(accounts, draft.kmsProfileMap, found);
      set({ kmsProfileMap: result.map });
      setNotSignedIn(result.notSignedIn);
      setProfileAccounts(Object.fromEntries(found.filter((f) => f.account).map((f) => [f.profile, f.account as string])));
    } catch (e) {
      setDetectError(errorText(e, t.detectFailed));
    } finally {
      setDetecting(false);
    }
  };

  const chooseRepo = async () => {
    const path = await chooseSavePath({ defaultPath: draft.gitPath || `${labelSlug(draft.label)}.enc.json`, filters: [{ name: t.sopsJson, extensions: ['json'] }] }).catch(() => null);
    if (path) set({ gitPath: path });
  };

  const terraform = draft.deployMode === 'terraform';
  return (
    <ModalDialog
      open={open}
      title={t.title(file.label)}
      onClose={onClose}
      busy={busy}
      className="secrets-settings-dialog"
      footer={
        <>
          {error && <span className="secrets-dialog-error" role="alert">{error}</span>}
          {!error && problems.length > 0 && <span className="secrets-dialog-check" title={problems.join('\n')}>{problems[0]}</span>}
          <Button onClick={onClose} disabled={busy}>{t.cancel}</Button>
          <Button variant="primary" disabled={problems.length > 0} isLoading={busy} onClick={submit}>{t.save}</Button>
        </>
      }
    >
      <section className="secrets-settings-section">
        <h3>{t.encryptedFile}</h3>
        <Field label={t.label}>
          <input className="input" value={draft.label} onChange={(e) => set({ label: e.target.value })} />
        </Field>
        <Field label={t.location} hint={t.locationFixed}>
          {/* The location of an existing file is fixed, so it shows as a plain field. */}
          <input className="input input--mono" value={draft.s3Uri} disabled readOnly />
        </Field>
        <div className="secrets-field">
          <span>{t.s3Profile}</span>
          <Select label={t.s3Profile} value={draft.s3Profile} options={profileOptions} onChange={(v) => set({ s3Profile: v })} bordered />
        </div>
        <Field label={t.wrapperKey} hint={t.wrapperHint}>
          <input className="input input--mono" value={draft.wrapperKey} onChange={(e) => set({ wrapperKey: e.target.value })} />
        </Field>
      </section>

      <section className="secrets-settings-section">
        <h3>{t.mappingTitle}</h3>
        <p className="secrets-muted">{t.mappingNote}</p>
        {accounts.length === 0 && <p className="secrets-muted">{t.noAccounts}</p>}
        {accounts.map((a) => (
          <div key={a} className="secrets-mapping-row">
            <span className="mono">{a}</span>
            <Select
              label={`Profile for ${a}`}
              value={draft.kmsProfileMap[a] ?? ''}
              placeholder={t.unmapped(draft.s3Profile)}
              options={[{ value: '', label: t.unmapped(draft.s3Profile) }, ...profileOptions]}
              onChange={(v) => set({ kmsProfileMap: { ...draft.kmsProfileMap, [a]: v } })}
              bordered
            />
          </div>
        ))}
        {accounts.length > 0 && (
          <div className="secrets-row">
            <Button onClick={detect} isLoading={detecting}>{t.detect}</Button>
            {notSignedIn.length > 0 && <small className="secrets-muted">{t.notSignedIn(notSignedIn)}</small>}
            {detectError && <small className="secrets-field-error">{detectError}</small>}
          </div>
        )}
      </section>

      <section className="secrets-settings-section">
        <h3>{t.deploy}</h3>
        <div className="secrets-mode" role="radiogroup" aria-label={t.deploy}>
          {(['direct', 'terraform'] as const).map((mode) => (
            <label key={mode} className={draft.deployMode === mode ? 'secrets-mode-option selected' : 'secrets-mode-option'}>
              <input type="radio" name="deploy-mode" checked={draft.deployMode === mode} onChange={() => set({ deployMode: mode })} />
              <span>
                <strong>{mode === 'direct' ? t.direct : t.terraform}</strong>
                <small>{mode === 'direct' ? t.directNote : t.terraformNote}</small>
              </span>
            </label>
          ))}
        </div>
        {!terraform && (
          <>
            <div className="secrets-row">
              <div className="secrets-field">
                <span>{t.targetProfile}</span>
                <Select label={t.targetProfile} value={draft.targetProfile} options={profileOptions} onChange={(v) => set({ targetProfile: v })} bordered />
              </div>
              <Field label={t.targetRegion}>
                <input className="input input--mono" value={draft.targetRegion} onChange={(e) => set({ targetRegion: e.target.value })} />
              </Field>
            </div>
            <Field label={t.managedNames} hint={t.managedNamesHint}>
              <input className="input input--mono" value={draft.managedNames} onChange={(e) => set({ managedNames: e.target.value })} />
            </Field>
          </>
        )}
        {terraform && (
          <>
            {draft.targets.map((target, i) => (
              <div key={target.id} className="secrets-target" aria-label={`Stack target ${i + 1}`} role="group">
                <div className="secrets-row">
                  <input className="input" aria-label={t.targetLabel} placeholder={t.targetLabel} value={target.label} onChange={(e) => setTarget(i, { label: e.target.value })} />
                  <Select label={t.targetProfileLabel} value={target.awsProfile} options={profileOptions} onChange={(v) => setTarget(i, { awsProfile: v })} bordered />
                  <IconButton label={t.removeTarget} icon={<Trash2 size={14} />} onClick={() => set({ targets: draft.targets.filter((_, j) => j !== i) })} />
                </div>
                <div className="secrets-row">
                  <input className="input input--mono" aria-label={t.workingDir} placeholder={t.workingDir} value={target.workingDir} onChange={(e) => setTarget(i, { workingDir: e.target.value })} />
                  <Button onClick={async () => {
                    const dir = await chooseFolder({ defaultPath: target.workingDir || undefined }).catch(() => null);
                    if (dir) setTarget(i, { workingDir: dir });
                  }}>{t.choose}</Button>
                </div>
                <input className="input input--mono" aria-label="Init arguments" placeholder={t.initArgs} value={target.initArgs} onChange={(e) => setTarget(i, { initArgs: e.target.value })} />
                <input className="input input--mono" aria-label="Plan arguments" placeholder={t.planArgs} value={target.planArgs} onChange={(e) => setTarget(i, { planArgs: e.target.value })} />
              </div>
            ))}
            <Button onClick={() => setDraft((d) => addTarget(d, d.s3Profile))}>{t.addTarget}</Button>
            <p className="secrets-muted">{t.targetsNote}</p>
          </>
        )}
      </section>

      <section className="secrets-settings-section">
        <h3>{t.repoLink}</h3>
        <Field label={terraform ? t.repoRequired : t.repoOptional} hint={t.repoHint}>
          <span className="secrets-row">
            <input className="input input--mono" value={draft.gitPath} onChange={(e) => set({ gitPath: e.target.value })} />
            <Button onClick={chooseRepo}>{t.choose}</Button>
          </span>
        </Field>
      </section>
    </ModalDialog>
  );
}
