import type { ReactElement } from 'react';
import { Button, Notice } from '../../kit';
import { fileCommands, type KmsAlias } from './fileCommands';
import { addTarget, arnAccount, labelSlug, type SettingsDraft, type TargetDraft } from './fileSettingsModel';
import { texts } from './fileSettingsTexts';

// The sections of the file settings dialog below the file itself: the KMS keys of a new file,
// the map of key accounts to profiles, how the file deploys, and its repository link. Each shows
// the draft and changes it through `set`.

type Set = (patch: Partial<SettingsDraft>) => void;
/** The profiles as the options of a select, after a first one that says what an empty choice means. */
type Options = (placeholder: string) => ReactElement;

export function KmsKeysSection({ d, set, options, kmsProfile, onKmsProfile, kmsRegion, onKmsRegion, aliases, aliasError, onListAliases }: {
  d: SettingsDraft;
  set: Set;
  options: Options;
  kmsProfile: string;
  onKmsProfile: (profile: string) => void;
  kmsRegion: string;
  onKmsRegion: (region: string) => void;
  aliases: KmsAlias[] | null;
  aliasError: string | null;
  onListAliases: () => void;
}) {
  return (
    <section className="secrets-settings-section">
      <h3>{texts.kmsTitle}</h3>
      <p className="secrets-muted">{texts.kmsNote}</p>
      <div className="secrets-inline">
        <select aria-label="KMS profile" value={kmsProfile} onChange={(e) => onKmsProfile(e.target.value)}>
          {options(texts.profile)}
        </select>
        <input aria-label={texts.region} value={kmsRegion} onChange={(e) => onKmsRegion(e.target.value)} />
        <Button disabled={!kmsProfile} onClick={onListAliases}>{texts.listAliases}</Button>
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
  );
}

export function AccountMapSection({ d, set, options, accounts, notSignedIn, detectError, onDetect }: {
  d: SettingsDraft;
  set: Set;
  options: Options;
  accounts: string[];
  notSignedIn: string[];
  detectError: string | null;
  onDetect: () => void;
}) {
  return (
    <section className="secrets-settings-section">
      <h3>{texts.mapTitle}</h3>
      <p className="secrets-muted">{texts.mapNote}</p>
      {accounts.length === 0 && <p className="secrets-muted">{d.mode === 'new' ? texts.noAccountsNew : texts.noAccountsImport}</p>}
      {accounts.map((account) => (
        <label key={account} className="secrets-inline">
          <code>{account}</code>
          <select aria-label={`Profile for ${account}`} value={d.kmsProfileMap[account] ?? ''}
            onChange={(e) => set({ kmsProfileMap: { ...d.kmsProfileMap, [account]: e.target.value } })}>
            {options(`Unmapped — falls back to ${d.s3Profile}`)}
          </select>
        </label>
      ))}
      {accounts.length > 0 && <Button onClick={onDetect}>{texts.detect}</Button>}
      {notSignedIn.length > 0 && <small className="secrets-muted">Not signed in: {notSignedIn.join(', ')}</small>}
      {detectError && <small className="secrets-field-error" role="alert">{detectError}</small>}
    </section>
  );
}

export function DeploySection({ d, set, setD, options, profile }: {
  d: SettingsDraft;
  set: Set;
  setD: (change: (old: SettingsDraft) => SettingsDraft) => void;
  options: Options;
  profile: string;
}) {
  const setTarget = (i: number, patch: Partial<TargetDraft>) =>
    set({ targets: d.targets.map((t, j) => (j === i ? { ...t, ...patch } : t)) });
  return (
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
                {options(texts.profile)}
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
                  {options(texts.profile)}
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
  );
}

export function RepoLinkSection({ d, set }: { d: SettingsDraft; set: Set }) {
  return (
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
  );
}
