import { useEffect, useState } from 'react';
import { Button, ModalDialog, Notice } from '../../kit';
import type { ManagedFile, SecretsRegistry } from './commands';
import { errorText, fileCommands, type KmsAlias, type SourceRef } from './fileCommands';
import {
  addTarget,
  arnAccount,
  blankDraft,
  detectMappings,
  draftAccounts,
  draftFile,
  draftStoredUri,
  fileNameOf,
  editDraft,
  inspectionText,
  labelFromFileName,
  labelSlug,
  newDocumentText,
  settingsProblems,
  type SettingsDraft,
  type SettingsMode,
  type SourceInspection,
  type TargetDraft,
} from './fileSettingsModel';
import { S3LocationField } from './S3LocationPicker';
import './fileSettings.css';

// The file settings dialog: a new encrypted file, an existing SOPS file imported from this
// computer or from S3, or the settings of a managed file (whose S3 location stays fixed).

export type { SettingsMode };

const texts = {
  newTitle: 'New encrypted secrets file',
  importTitle: 'Import encrypted secrets file',
  editTitle: (label: string) => `Settings · ${label}`,
  source: 'Source',
  localSource: 'Local file (e.g. a repo .enc.json)',
  s3Source: 'Existing S3 object',
  choose: 'Choose',
  inspect: 'Inspect',
  inspectObject: 'Inspect object',
  inspectHint: 'Only SOPS metadata and key names are read; nothing is decrypted or written to disk.',
  inspecting: 'Reading SOPS metadata…',
  inspectFailed: 'Could not read that file.',
  versioningOff: 'Bucket versioning is off.',
  encryptedFile: 'Encrypted file',
  label: 'Label',
  s3Import: 'S3 object to import',
  s3New: 'Where should the encrypted file live?',
  s3Hint: 'Pick a folder (a file name is added) or a .json object.',
  s3Fixed: 'The S3 location of a managed file cannot change; import it again to move it.',
  wrapper: 'Wrapper key',
  wrapperHint: 'Top-level object holding the secret names, e.g. shared_secrets, stage_secrets, secrets.',
  kmsTitle: 'Encryption · KMS keys',
  kmsNote: 'Any one key can decrypt. Add keys from several accounts to share a file across stages.',
  profile: 'Profile',
  region: 'Region',
  listAliases: 'List aliases',
  aliasesFailed: 'Could not list KMS aliases.',
  noAliases: 'No customer-managed aliases in this region.',
  mapTitle: 'KMS account → AWS profile',
  mapNote: 'SOPS needs working credentials for every key when saving. Decryption tries these profiles in turn.',
  noAccountsNew: 'Choose KMS keys first.',
  noAccountsImport: 'Inspect the file to see its key accounts.',
  detect: 'Detect from profiles',
  detectFailed: 'Could not resolve profile accounts.',
  deploy: 'Deploy',
  direct: 'Direct',
  directNote: 'Calderix writes Secrets Manager (PutSecretValue) with a plan, staleness checks and idempotent retries.',
  terraform: 'Terraform',
  terraformNote: 'Calderix runs terraform plan/apply for a linked stack that reads the repository file.',
  targetProfile: 'Target profile',
  targetRegion: 'Target region',
  tfManaged: 'Also managed by Terraform (optional)',
  tfManagedHint: 'Secret names a Terraform stack also manages; deploys warn that terraform apply will revert them.',
  addTarget: 'Add stack target',
  targetsNote:
    'Arguments are split on spaces and passed without a shell. Allowed: init -reconfigure, -upgrade, -backend-config=…; plan -var-file=, -var=, -target=, -replace=, -refresh=, -lock-timeout=. Several targets may share a working directory; Calderix re-checks the initialized backend before every plan.',
  repoTitle: 'Repository link',
  repoRequired: 'Repository file (required)',
  repoOptional: 'Repository file (optional)',
  repoHint: 'Saving also writes the encrypted file here (atomically). You commit it yourself. Calderix flags when it differs from S3.',
  createsOnly: 'Creates the file in S3 only if nothing exists there.',
  create: 'Create file',
  import: 'Import',
  saveSettings: 'Save settings',
  cancel: 'Cancel',
  saveFailed: 'Could not save this file.',
};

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

  const setTarget = (i: number, patch: Partial<TargetDraft>) =>
    set({ targets: d.targets.map((t, j) => (j === i ? { ...t, ...patch } : t)) });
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
        <section className="secrets-settings-section">
          <h3>{texts.kmsTitle}</h3>
          <p className="secrets-muted">{texts.kmsNote}</p>
          <div className="secrets-inline">
            <select aria-label="KMS profile" value={kmsProfile} onChange={(e) => setKmsProfile(e.target.value)}>
              {profileOptions(texts.profile)}
            </select>
            <input aria-label={texts.region} value={kmsRegion} onChange={(e) => setKmsRegion(e.target.value)} />
            <Button disabled={!kmsProfile} onClick={listAliases}>{texts.listAliases}</Button>
          </div>
          {aliasError && <Notice>{aliasError}</Notice>}
          {aliases && aliases.length === 0 && <p className="secrets-muted">{texts.noAliases}</p>}
          {aliases && aliases.length > 0 && (
            <ul className="secrets-aliases">
              {aliases.map((a) => (
                <li key={a.aliasArn}>
                  <label>
                    <input type="checkbox" checked={d.kmsArns.includes(a.aliasArn)}
                      onChange={(e) => set({ kmsArns: e.target.checked ? [...d.kmsArns, a.aliasArn] : d.kmsArns.filter((x) => x !== a.aliasArn) })} />
                    {a.aliasName} <span className="secrets-muted">{arnAccount(a.aliasArn)}</span>
                  </label>
                </li>
              ))}
            </ul>
          )}
          {d.kmsArns.length > 0 && (
            <ul className="secrets-chosen-keys" aria-label="Chosen KMS keys">
              {d.kmsArns.map((arn) => (
                <li key={arn}>
                  <code>{arn}</code>
                  <Button aria-label={`Remove ${arn}`} onClick={() => set({ kmsArns: d.kmsArns.filter((x) => x !== arn) })}>×</Button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}

      <section className="secrets-settings-section">
        <h3>{texts.mapTitle}</h3>
        <p className="secrets-muted">{texts.mapNote}</p>
        {accounts.length === 0 && <p className="secrets-muted">{d.mode === 'new' ? texts.noAccountsNew : texts.noAccountsImport}</p>}
        {accounts.map((account) => (
          <label key={account} className="secrets-inline">
            <code>{account}</code>
            <select aria-label={`Profile for ${account}`} value={d.kmsProfileMap[account] ?? ''}
              onChange={(e) => set({ kmsProfileMap: { ...d.kmsProfileMap, [account]: e.target.value } })}>
              {profileOptions(`Unmapped — falls back to ${d.s3Profile}`)}
            </select>
          </label>
        ))}
        {accounts.length > 0 && <Button onClick={detect}>{texts.detect}</Button>}
        {notSignedIn.length > 0 && <small className="secrets-muted">Not signed in: {notSignedIn.join(', ')}</small>}
        {detectError && <small className="secrets-field-error" role="alert">{detectError}</small>}
      </section>

      <section className="secrets-settings-section">
        <h3>{texts.deploy}</h3>
        <div className="secrets-radio-row" role="radiogroup" aria-label={texts.deploy}>
          {(['direct', 'terraform'] as const).map((m) => (
            <label key={m} title={m === 'direct' ? texts.directNote : texts.terraformNote}>
              <input type="radio" name="secrets-deploy-mode" checked={d.deployMode === m} onChange={() => set({ deployMode: m })} />
              {m === 'direct' ? texts.direct : texts.terraform}
            </label>
          ))}
        </div>
        <p className="secrets-muted">{d.deployMode === 'direct' ? texts.directNote : texts.terraformNote}</p>
        {d.deployMode === 'direct' ? (
          <>
            <div className="secrets-inline secrets-inline-top">
              <label className="secrets-field">
                <span>{texts.targetProfile}</span>
                <select aria-label={texts.targetProfile} value={d.targetProfile} onChange={(e) => set({ targetProfile: e.target.value })}>
                  {profileOptions(texts.profile)}
                </select>
              </label>
              <label className="secrets-field">
                <span>{texts.targetRegion}</span>
                <input aria-label={texts.targetRegion} value={d.targetRegion} onChange={(e) => set({ targetRegion: e.target.value })} />
              </label>
            </div>
            <label className="secrets-field">
              <span>{texts.tfManaged}</span>
              <input aria-label={texts.tfManaged} value={d.terraformManagedNames} onChange={(e) => set({ terraformManagedNames: e.target.value })} />
              <small>{texts.tfManagedHint}</small>
            </label>
          </>
        ) : (
          <>
            {d.targets.map((t, i) => (
              <div key={t.id} className="secrets-target" role="group" aria-label={`Stack target ${i + 1}`}>
                <div className="secrets-inline">
                  <input aria-label="Target label" placeholder="Label" value={t.label} onChange={(e) => setTarget(i, { label: e.target.value })} />
                  <select aria-label="Target AWS profile" value={t.awsProfile} onChange={(e) => setTarget(i, { awsProfile: e.target.value })}>
                    {profileOptions(texts.profile)}
                  </select>
                  <Button aria-label="Remove target" onClick={() => set({ targets: d.targets.filter((_, j) => j !== i) })}>×</Button>
                </div>
                <div className="secrets-inline">
                  <input aria-label="Working directory" placeholder="Working directory" value={t.workingDir} onChange={(e) => setTarget(i, { workingDir: e.target.value })} />
                  <Button onClick={async () => {
                    const dir = await fileCommands.chooseFolder().catch(() => null);
                    if (dir) setTarget(i, { workingDir: dir });
                  }}>{texts.choose}</Button>
                </div>
                <input aria-label="Init arguments" placeholder="init args: -reconfigure -backend-config=environment/staging.s3.tfbackend" value={t.initArgs} onChange={(e) => setTarget(i, { initArgs: e.target.value })} />
                <input aria-label="Plan arguments" placeholder="plan args: -var-file=environment/staging.tfvars" value={t.planArgs} onChange={(e) => setTarget(i, { planArgs: e.target.value })} />
              </div>
            ))}
            <Button onClick={() => setD((old) => addTarget(old, profile))}>{texts.addTarget}</Button>
            <small className="secrets-muted">{texts.targetsNote}</small>
          </>
        )}
      </section>

      <section className="secrets-settings-section">
        <h3>{texts.repoTitle}</h3>
        <label className="secrets-field">
          <span>{d.deployMode === 'terraform' ? texts.repoRequired : texts.repoOptional}</span>
          <div className="secrets-inline">
            <input aria-label="Repository file" value={d.gitPath} spellCheck={false} onChange={(e) => set({ gitPath: e.target.value })} />
            <Button onClick={async () => {
              const path = await fileCommands.chooseFile(d.mode === 'new', d.mode === 'new' ? `${labelSlug(d.label)}.enc.json` : undefined).catch(() => null);
              if (path) set({ gitPath: path });
            }}>{texts.choose}</Button>
          </div>
          <small>{texts.repoHint}</small>
        </label>
      </section>
    </ModalDialog>
  );
}
