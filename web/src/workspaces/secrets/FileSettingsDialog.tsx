import { useEffect, useState } from 'react';
import { Button, ModalDialog, Notice } from '../../kit';
import type { ManagedFile, SecretsRegistry } from './commands';
import { errorText, fileCommands, type KmsAlias, type SourceRef } from './fileCommands';
import {
  blankDraft,
  detectMappings,
  draftAccounts,
  draftFile,
  draftStoredUri,
  fileNameOf,
  editDraft,
  inspectionText,
  labelFromFileName,
  newDocumentText,
  settingsProblems,
  type SettingsDraft,
  type SettingsMode,
  type SourceInspection,
} from './fileSettingsModel';
import { AccountMapSection, DeploySection, KmsKeysSection, RepoLinkSection } from './FileSettingsSections';
import { texts } from './fileSettingsTexts';
import { S3LocationField } from './S3LocationPicker';
import './fileSettings.css';

// The file settings dialog: a new encrypted file, an existing SOPS file imported from this
// computer or from S3, or the settings of a managed file (whose S3 location stays fixed).

export type { SettingsMode };

function initialDraft(mode: SettingsMode, file: ManagedFile | null, kmsArns: readonly string[], profile: string, region: string): SettingsDraft {
  return mode === 'edit' && file ? editDraft(file, region, kmsArns) : blankDraft(mode === 'import' ? 'import' : 'new', profile, region);
}

/**
 * `file` is the managed file whose settings the edit mode shows; `kmsArns` are its KMS keys when
 * its document has been opened (their accounts join the accounts it already maps).
 */
export function FileSettingsDialog({ mode, file = null, kmsArns = [], profiles, profile, region, onClose, onSaved }: {
  mode: SettingsMode | null;
  file?: ManagedFile | null;
  kmsArns?: readonly string[];
  profiles: readonly string[];
  profile: string;
  region: string;
  onClose: () => void;
  onSaved: (registry: SecretsRegistry, fileId: string) => void;
}) {
  const [d, setD] = useState<SettingsDraft>(() => initialDraft(mode ?? 'new', file, kmsArns, profile, region));
  const [inspection, setInspection] = useState<SourceInspection | null>(null);
  const [inspecting, setInspecting] = useState(false);
  const [inspectError, setInspectError] = useState<string | null>(null);
  const [kmsProfile, setKmsProfile] = useState(profile);
  const [kmsRegion, setKmsRegion] = useState(region);
  const [aliases, setAliases] = useState<KmsAlias[] | null>(null);
  const [aliasError, setAliasError] = useState<string | null>(null);
  const [notSignedIn, setNotSignedIn] = useState<string[]>([]);
  const [accountOf, setAccountOf] = useState<Record<string, string>>({});
  const [detectError, setDetectError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A draft starts each time the dialog opens (or turns to another file); a registry reloaded
  // meanwhile leaves the fields as typed.
  const fileId = file?.id ?? null;
  useEffect(() => {
    if (!mode) return;
    setD(initialDraft(mode, file, kmsArns, profile, region));
    setInspection(null);
    setInspectError(null);
    setAliases(null);
    setAliasError(null);
    setError(null);
    setDetectError(null);
    setNotSignedIn([]);
    setKmsProfile(profile);
    setKmsRegion(region);
  }, [mode, fileId]); // eslint-disable-line react-hooks/exhaustive-deps

  const set = (patch: Partial<SettingsDraft>) => setD((old) => ({ ...old, ...patch }));
  const dropInspection = (patch: Partial<SettingsDraft>) => {
    setInspection(null);
    setInspectError(null);
    set({ ...patch, inspected: false });
  };

  const inspect = async (source: SourceRef) => {
    setInspecting(true);
    setInspectError(null);
    try {
      const found = await fileCommands.inspect(source);
      setInspection(found);
      setD((old) => ({
        ...old,
        inspected: true,
        kmsArns: found.summary.kms.map((k) => k.arn),
        wrapperKey: found.summary.wrapperKeys.includes(old.wrapperKey) ? old.wrapperKey : (found.summary.wrapperKeys[0] ?? old.wrapperKey),
      }));
    } catch (e) {
      setInspection(null);
      setInspectError(errorText(e, texts.inspectFailed));
    } finally {
      setInspecting(false);
    }
  };
  const chooseLocal = async () => {
    const path = await fileCommands.chooseFile(false).catch(() => null);
    if (!path) return;
    const name = fileNameOf(path);
    dropInspection({ localPath: path, gitPath: d.gitPath || path, label: d.label || labelFromFileName(name) });
    await inspect({ kind: 'local', path });
  };

  const stored = draftStoredUri(d);
  const problems = settingsProblems(d);
  const accounts = draftAccounts(d);
  const isImport = d.mode === 'import';
  const isEdit = d.mode === 'edit';
  const s3Import = isImport && d.sourceKind === 's3';

  const listAliases = async () => {
    setAliasError(null);
    try {
      setAliases((await fileCommands.kmsAliases(kmsProfile, kmsRegion.trim())).aliases);
    } catch (e) {
      setAliases(null);
      setAliasError(errorText(e, texts.aliasesFailed));
    }
  };
  const detect = async () => {
    setDetectError(null);
    try {
      const found = await fileCommands.profileAccounts(profiles);
      const result = detectMappings(accounts, d.kmsProfileMap, found);
      setAccountOf(Object.fromEntries(found.filter((f) => f.account).map((f) => [f.profile, f.account as string])));
      setNotSignedIn(result.notSignedIn);
      set({ kmsProfileMap: result.map });
    } catch (e) {
      setDetectError(errorText(e, texts.detectFailed));
    }
  };

  const submit = async () => {
    if (problems.length || busy) return;
    setBusy(true);
    setError(null);
    try {
      const file = draftFile(d);
      const registry = d.mode === 'edit'
        ? await fileCommands.saveFileConfig(file)
        : d.mode === 'new'
        ? await fileCommands.create(file, d.kmsArns, newDocumentText(file.wrapperKey))
        : await fileCommands.importFile(file, d.sourceKind === 'local'
          ? { kind: 'local', path: d.localPath.trim() }
          : { kind: 's3', profile: d.s3Profile, uri: file.s3Uri });
      onSaved(registry, file.id);
    } catch (e) {
      setError(errorText(e, texts.saveFailed));
    } finally {
      setBusy(false);
    }
  };

  const profileOptions = (placeholder: string) => (
    <>
      <option value="">{placeholder}</option>
      {profiles.map((p) => <option key={p} value={p}>{accountOf[p] ? `${p} · ${accountOf[p]}` : p}</option>)}
    </>
  );

  return (
    <ModalDialog open={!!mode} title={isEdit ? texts.editTitle(file?.label ?? d.label) : isImport ? texts.importTitle : texts.newTitle} onClose={onClose} busy={busy}
      className="secrets-settings-dialog"
      footer={
        <>
          <span className={problems.length ? 'secrets-dialog-problem' : 'secrets-muted'} title={problems.join('\n')}>
            {problems[0] ?? (d.mode === 'new' ? texts.createsOnly : '')}
          </span>
          <Button onClick={onClose} disabled={busy}>{texts.cancel}</Button>
          <Button variant="primary" disabled={problems.length > 0 || busy} onClick={submit}>
            {isEdit ? texts.saveSettings : isImport ? texts.import : texts.create}
          </Button>
          {error && <span className="secrets-dialog-error" role="alert">{error}</span>}
        </>
      }
    >
      {isImport && (
        <section className="secrets-settings-section">
          <h3>{texts.source}</h3>
          <div className="secrets-radio-row" role="radiogroup" aria-label={texts.source}>
            {(['local', 's3'] as const).map((kind) => (
              <label key={kind}>
                <input type="radio" name="secrets-source" checked={d.sourceKind === kind} onChange={() => dropInspection({ sourceKind: kind })} />
                {kind === 'local' ? texts.localSource : texts.s3Source}
              </label>
            ))}
          </div>
          {d.sourceKind === 'local' && (
            <div className="secrets-inline">
              <input aria-label="Local file" value={d.localPath} placeholder="/path/to/secrets.enc.json" spellCheck={false}
                onChange={(e) => dropInspection({ localPath: e.target.value })} />
              <Button onClick={chooseLocal}>{texts.choose}</Button>
              <Button disabled={!d.localPath.trim() || inspecting} onClick={() => inspect({ kind: 'local', path: d.localPath.trim() })}>{texts.inspect}</Button>
            </div>
          )}
          <small className="secrets-muted">{texts.inspectHint}</small>
          {inspecting && <p className="secrets-muted">{texts.inspecting}</p>}
          {inspectError && <Notice>{inspectError}</Notice>}
          {inspection && (
            <div className="secrets-inspection" data-testid="secrets-inspection">
              <p>{inspectionText(inspection)}</p>
              <ul>{inspection.summary.kms.map((k) => <li key={k.arn}><code>{k.arn}</code></li>)}</ul>
              {inspection.versioningEnabled === false && <Notice tone="warning">{texts.versioningOff}</Notice>}
            </div>
          )}
        </section>
      )}

      <section className="secrets-settings-section">
        <h3>{texts.encryptedFile}</h3>
        <label className="secrets-field">
          <span>{texts.label}</span>
          <input aria-label={texts.label} value={d.label} onChange={(e) => set({ label: e.target.value })} />
        </label>
        <S3LocationField
          label={s3Import ? texts.s3Import : texts.s3New}
          value={d.s3Text}
          onChange={(text) => (s3Import ? dropInspection({ s3Text: text }) : set({ s3Text: text }))}
          profile={d.s3Profile}
          profiles={profiles}
          onProfileChange={(p) => (s3Import ? dropInspection({ s3Profile: p }) : set({ s3Profile: p }))}
          rules={{ pick: s3Import || isEdit ? 'object' : 'any', extensions: ['.json'] }}
          lockLocation={isEdit}
          hint={isEdit ? texts.s3Fixed : texts.s3Hint}
        />
        {stored && stored !== d.s3Text.trim() && <small className="secrets-muted">Stored at {stored}</small>}
        {s3Import && (
          <Button disabled={!stored || !d.s3Profile || inspecting} onClick={() => stored && inspect({ kind: 's3', profile: d.s3Profile, uri: stored })}>
            {texts.inspectObject}
          </Button>
        )}
        <label className="secrets-field">
          <span>{texts.wrapper}</span>
          {inspection && inspection.summary.wrapperKeys.length > 0 ? (
            <select aria-label={texts.wrapper} value={d.wrapperKey} onChange={(e) => set({ wrapperKey: e.target.value })}>
              {inspection.summary.wrapperKeys.map((w) => <option key={w} value={w}>{w}</option>)}
            </select>
          ) : (
            <input aria-label={texts.wrapper} value={d.wrapperKey} onChange={(e) => set({ wrapperKey: e.target.value })} />
          )}
          <small>{texts.wrapperHint}</small>
        </label>
      </section>

      {d.mode === 'new' && (
        <KmsKeysSection d={d} set={set} options={profileOptions} kmsProfile={kmsProfile} onKmsProfile={setKmsProfile} kmsRegion={kmsRegion} onKmsRegion={setKmsRegion}
          aliases={aliases} aliasError={aliasError} onListAliases={listAliases} />
      )}
      <AccountMapSection d={d} set={set} options={profileOptions} accounts={accounts} notSignedIn={notSignedIn} detectError={detectError} onDetect={detect} />
      <DeploySection d={d} set={set} setD={setD} options={profileOptions} profile={profile} />
      <RepoLinkSection d={d} set={set} />
    </ModalDialog>
  );
}
