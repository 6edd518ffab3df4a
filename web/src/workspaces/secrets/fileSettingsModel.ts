import type { ManagedFile } from './commands';

// The pure rules of the file settings dialog (a new file, an import, or the settings of a managed
// file) and of the S3 location picker: reading an S3 location as typed or pasted, where the
// encrypted file ends up, what still blocks the confirm button, and the managed file sent.

export interface S3Location {
  uri: string;
  bucket: string;
  key: string;
}

export type ParsedLocation = { ok: true; location: S3Location } | { ok: false; error: string };

export const locationTexts = {
  blank: 'Enter an S3 URI such as s3://bucket/path/.',
  consoleNoBucket: 'This console URL does not point at a bucket.',
  notS3: 'Not an S3 URL.',
  unreadableUrl: 'That URL could not be read.',
  bucket: 'Bucket names are 3–63 lowercase letters, digits, dots, or hyphens.',
  control: 'The key contains control characters.',
  dots: "Keys may not contain '.' or '..' segments.",
  tooLong: 'The key is longer than 1024 characters.',
  wantFolder: 'Choose a folder (ending in /).',
  wantObject: 'Choose an object, not a folder.',
};

const decode = (s: string): string | null => {
  try {
    return decodeURIComponent(s);
  } catch {
    return null;
  }
};

function fromWebAddress(text: string): { bucket: string; key: string } | { error: string } {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { error: locationTexts.unreadableUrl };
  }
  const host = url.hostname.toLowerCase();
  if (/(^|\.)console\.aws\.amazon\.com$/.test(host) || /(^|\.)console\.amazonaws\.cn$/.test(host)) {
    const m = /^\/s3\/(?:buckets|object)\/([^/]+)(?:\/(.*))?$/.exec(url.pathname);
    if (!m) return { error: locationTexts.consoleNoBucket };
    const bucket = decode(m[1]);
    const key = url.searchParams.get('prefix') ?? decode(m[2] ?? '');
    if (bucket === null || key === null) return { error: locationTexts.unreadableUrl };
    return { bucket, key };
  }
  if (host.startsWith('s3.') || host.startsWith('s3-')) {
    const path = url.pathname.replace(/^\/+/, '');
    const cut = path.indexOf('/');
    const bucket = cut < 0 ? path : path.slice(0, cut);
    const key = decode(cut < 0 ? '' : path.slice(cut + 1));
    if (key === null) return { error: locationTexts.unreadableUrl };
    return { bucket, key };
  }
  const vhost = /^(.+?)\.s3[.-]/.exec(host);
  if (vhost) {
    const key = decode(url.pathname.replace(/^\//, ''));
    if (key === null) return { error: locationTexts.unreadableUrl };
    return { bucket: vhost[1], key };
  }
  return { error: locationTexts.notS3 };
}

/** An S3 location as the user typed or pasted it: s3:// text, a bare bucket/key, or an S3 or console web address. */
export function parseS3Location(input: string): ParsedLocation {
  const text = input.trim();
  if (!text) return { ok: false, error: locationTexts.blank };
  let bucket: string;
  let key: string;
  if (/^https?:\/\//i.test(text)) {
    const web = fromWebAddress(text);
    if ('error' in web) return { ok: false, error: web.error };
    ({ bucket, key } = web);
  } else {
    const bare = text.replace(/^s3:\/\//i, '');
    const cut = bare.indexOf('/');
    bucket = cut < 0 ? bare : bare.slice(0, cut);
    key = cut < 0 ? '' : bare.slice(cut + 1);
  }
  if (!/^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/.test(bucket)) return { ok: false, error: locationTexts.bucket };
  if (/[\u0000-\u001f\u007f]/.test(key)) return { ok: false, error: locationTexts.control };
  key = key.replace(/\/{2,}/g, '/').replace(/^\//, '');
  if (key.split('/').some((part) => part === '.' || part === '..')) return { ok: false, error: locationTexts.dots };
  if (key.length > 1024) return { ok: false, error: locationTexts.tooLong };
  return { ok: true, location: { uri: `s3://${bucket}/${key}`, bucket, key } };
}

export const isFolderKey = (key: string) => key === '' || key.endsWith('/');

export interface SelectionRules {
  /** "object": only objects; "folder": only folders; "any": either. */
  pick: 'object' | 'folder' | 'any';
  extensions?: string[];
}

/** Why a location may not be chosen under the rules, or null. */
export function selectionProblem(location: S3Location, rules: SelectionRules): string | null {
  const folder = isFolderKey(location.key);
  if (rules.pick === 'folder' && !folder) return locationTexts.wantFolder;
  if (rules.pick === 'object' && folder) return locationTexts.wantObject;
  if (!folder && rules.extensions?.length && !rules.extensions.some((e) => location.key.endsWith(e)))
    return `Choose a ${rules.extensions.join(' or ')} object.`;
  return null;
}

/** Lower case, each run of other characters than a–z and 0–9 one "-", none at the ends; "secrets" when empty. */
export function labelSlug(label: string): string {
  const slug = label.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug || 'secrets';
}

/** A random id of letters, digits and "-", at most 36 characters. */
export function newId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  const raw = c?.randomUUID ? c.randomUUID() : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  return raw.replace(/[^A-Za-z0-9-]/g, '').slice(0, 36);
}

/** A Terraform target's id: the first 12 characters of a new id. */
export const newTargetId = () => newId().slice(0, 12);

export const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? '';
export const labelFromFileName = (name: string) => name.replace(/\.enc\.json$/, '').replace(/\.json$/, '');

/**
 * The URI the file is stored at: the picked one when it names an object; for a folder, the
 * local file's name (a local import) or "{label slug}.enc.json" appended.
 */
export function storedUri(typed: string, label: string, localFileName?: string): string | null {
  const parsed = parseS3Location(typed);
  if (!parsed.ok) return null;
  const { location } = parsed;
  if (!isFolderKey(location.key)) return location.uri;
  const name = localFileName || `${labelSlug(label)}.enc.json`;
  return `s3://${location.bucket}/${location.key}${name}`;
}

/** The account of a KMS ARN: its fifth ":"-separated part. */
export const arnAccount = (arn: string): string | null => arn.split(':')[4] || null;

export function kmsAccounts(arns: readonly string[], mapped: readonly string[] = []): string[] {
  const out: string[] = [];
  for (const a of [...arns.map(arnAccount), ...mapped]) if (a && !out.includes(a)) out.push(a);
  return out;
}

export interface SourceInspection {
  summary: {
    kms: { arn: string }[];
    sopsVersion: string | null;
    wrapperKeys: string[];
    secretNames: Record<string, string[]>;
  };
  versioningEnabled: boolean | null;
}

export function inspectionText(inspection: SourceInspection): string {
  const { summary } = inspection;
  const n = summary.kms.length;
  const wrappers = summary.wrapperKeys.map((w) => `${w} (${summary.secretNames[w]?.length ?? 0})`).join(', ');
  return `SOPS ${summary.sopsVersion ?? '?'} · ${n} ${n === 1 ? 'KMS key' : 'KMS keys'} · wrappers ${wrappers}`;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** Names split on white space and commas. */
export const splitNames = (text: string) => text.split(/[\s,]+/).filter(Boolean);
export const splitArgs = (text: string) => text.split(/\s+/).filter(Boolean);

export interface TargetDraft {
  id: string;
  label: string;
  awsProfile: string;
  workingDir: string;
  initArgs: string;
  planArgs: string;
}

export type SettingsMode = 'new' | 'import' | 'edit';

export interface SettingsDraft {
  mode: SettingsMode;
  sourceKind: 'local' | 's3';
  localPath: string;
  inspected: boolean;
  id: string;
  label: string;
  s3Text: string;
  s3Profile: string;
  wrapperKey: string;
  kmsArns: string[];
  kmsProfileMap: Record<string, string>;
  deployMode: 'direct' | 'terraform';
  targetProfile: string;
  targetRegion: string;
  terraformManagedNames: string;
  targets: TargetDraft[];
  gitPath: string;
  /** Accounts the file already maps (edit mode): they stay choices beside the KMS keys' accounts. */
  mappedAccounts: string[];
  lastDeploy: ManagedFile['lastDeploy'];
}

/** A fresh draft for a new file or an import. */
export function blankDraft(mode: 'new' | 'import', profile: string, region: string): SettingsDraft {
  return {
    mode, sourceKind: 'local', localPath: '', inspected: false, id: newId(), label: '', s3Text: '', s3Profile: profile,
    wrapperKey: 'secrets', kmsArns: [], kmsProfileMap: {}, deployMode: 'direct', targetProfile: profile, targetRegion: region,
    terraformManagedNames: '', targets: [], gitPath: '', mappedAccounts: [], lastDeploy: null,
  };
}

/** The draft of a managed file's settings; `kmsArns` are its keys when its document has been opened. */
export function editDraft(file: ManagedFile, fallbackRegion: string, kmsArns: readonly string[] = []): SettingsDraft {
  const targets = (file.terraformTargets ?? []) as {
    id: string; label: string; workingDir: string; initArgs?: string[]; planArgs?: string[]; awsProfile: string;
  }[];
  const map = { ...(file.kmsProfileMap ?? {}) };
  return {
    mode: 'edit', sourceKind: 's3', localPath: '', inspected: true,
    id: file.id,
    label: file.label,
    s3Text: file.s3Uri,
    s3Profile: file.s3Profile,
    wrapperKey: file.wrapperKey,
    kmsArns: [...kmsArns],
    kmsProfileMap: map,
    deployMode: file.deployMode === 'terraform' ? 'terraform' : 'direct',
    targetProfile: file.target?.profile ?? file.s3Profile,
    targetRegion: file.target?.region ?? fallbackRegion,
    terraformManagedNames: (file.terraformManagedNames ?? []).join(' '),
    targets: targets.map((t) => ({
      id: t.id, label: t.label, awsProfile: t.awsProfile, workingDir: t.workingDir,
      initArgs: (t.initArgs ?? []).join(' '), planArgs: (t.planArgs ?? []).join(' '),
    })),
    gitPath: file.gitPath ?? '',
    mappedAccounts: Object.keys(map),
    lastDeploy: file.lastDeploy ?? null,
  };
}

/** The accounts whose profiles the dialog asks for: the KMS keys' accounts, then those already mapped. */
export const draftAccounts = (d: SettingsDraft) => kmsAccounts(d.kmsArns, d.mappedAccounts);

/** A new stack target: a fresh id, the first target's folder and the given profile. */
export function addTarget(d: SettingsDraft, profile: string): SettingsDraft {
  const target: TargetDraft = { id: newTargetId(), label: '', awsProfile: profile, workingDir: d.targets[0]?.workingDir ?? '', initArgs: '', planArgs: '' };
  return { ...d, targets: [...d.targets, target] };
}

export interface ProfileAccount {
  profile: string;
  account: string | null;
  error: string | null;
}

/** Maps every unmapped account to a profile signed in to it; names the profiles that failed. */
export function detectMappings(accounts: readonly string[], map: Record<string, string>, found: readonly ProfileAccount[]) {
  const next = { ...map };
  for (const a of accounts) {
    if (next[a]) continue;
    const hit = found.find((f) => f.account === a);
    if (hit) next[a] = hit.profile;
  }
  return { map: next, notSignedIn: found.filter((f) => f.error).map((f) => f.profile) };
}

/** The location the file will be stored at under the draft (the local file's name for a local import). */
export function draftStoredUri(d: SettingsDraft): string | null {
  // A managed file's location is fixed: it is used as it stands, never completed with a name.
  if (d.mode === 'edit') {
    const parsed = parseS3Location(d.s3Text);
    return parsed.ok ? parsed.location.uri : null;
  }
  const local = d.mode === 'import' && d.sourceKind === 'local' ? fileNameOf(d.localPath.trim()) : undefined;
  return storedUri(d.s3Text, d.label.trim(), local);
}

/** What still blocks the confirm button, in the order the footer shows them. */
export function settingsProblems(d: SettingsDraft): string[] {
  const out: string[] = [];
  if (!d.label.trim()) out.push('Add a label.');
  const uri = draftStoredUri(d);
  if (!uri || !uri.endsWith('.json')) out.push('Choose where the encrypted .json file lives in S3.');
  if (!d.wrapperKey.trim()) out.push('Choose the wrapper key.');
  if (d.mode === 'new' && d.kmsArns.length === 0) out.push('Choose at least one KMS key.');
  if (d.mode === 'import' && !d.inspected)
    out.push(d.sourceKind === 'local' ? 'Choose and inspect a local file.' : 'Inspect the S3 object.');
  if (d.deployMode === 'terraform') {
    if (!d.gitPath.trim()) out.push('Terraform mode needs a linked repository file.');
    if (d.targets.length === 0) out.push('Add a Terraform stack target.');
    else if (d.targets.some((t) => !t.label.trim() || !t.workingDir.trim() || !t.awsProfile))
      out.push('Complete every Terraform target.');
  } else if (!d.targetProfile || !d.targetRegion.trim()) {
    out.push('Choose the direct deploy profile and region.');
  }
  return out;
}

/** The managed file the dialog sends. */
export function draftFile(d: SettingsDraft): ManagedFile {
  const accounts = draftAccounts(d);
  const map: Record<string, string> = {};
  for (const [account, profile] of Object.entries(d.kmsProfileMap)) if (profile && accounts.includes(account)) map[account] = profile;
  return {
    id: d.id,
    label: d.label.trim(),
    s3Uri: draftStoredUri(d) ?? '',
    s3Profile: d.s3Profile,
    deployMode: d.deployMode,
    wrapperKey: d.wrapperKey.trim(),
    target: d.deployMode === 'direct' ? { profile: d.targetProfile, region: d.targetRegion.trim() } : null,
    terraformTargets:
      d.deployMode === 'terraform'
        ? d.targets.map((t) => ({
            id: t.id,
            label: t.label.trim(),
            workingDir: t.workingDir.trim(),
            initArgs: splitArgs(t.initArgs),
            planArgs: splitArgs(t.planArgs),
            awsProfile: t.awsProfile,
          }))
        : [],
    gitPath: d.gitPath.trim() || null,
    kmsProfileMap: map,
    terraformManagedNames: splitNames(d.terraformManagedNames),
    lastDeploy: d.lastDeploy,
  };
}

/** The first document of a new file: the wrapper key holding an empty object. */
export const newDocumentText = (wrapperKey: string) => `{\n  ${JSON.stringify(wrapperKey)}: {}\n}\n`;

// ---- the picker's listing -------------------------------------------------------------------

export interface PickerRow {
  kind: 'bucket' | 'folder' | 'object';
  /** The full bucket name, prefix or key. */
  value: string;
  /** What the row shows: the name relative to the listed prefix. */
  name: string;
  size?: number;
}

export function pickerRows(
  listing: { buckets?: string[]; prefix?: string; folders?: string[]; objects?: { key: string; size: number }[] },
  filter: string,
): PickerRow[] {
  const prefix = listing.prefix ?? '';
  const rows: PickerRow[] = listing.buckets
    ? [...listing.buckets].sort().map((b) => ({ kind: 'bucket' as const, value: b, name: b }))
    : [
        ...[...(listing.folders ?? [])].sort().map((f) => ({ kind: 'folder' as const, value: f, name: f.slice(prefix.length) })),
        ...[...(listing.objects ?? [])]
          .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
          .map((o) => ({ kind: 'object' as const, value: o.key, name: o.key.slice(prefix.length), size: o.size })),
      ];
  if (isPathQuery(filter) || !filter.trim()) return rows;
  const needle = filter.trim().toLowerCase();
  return rows.filter((r) => r.name.toLowerCase().includes(needle));
}

/** A filter text that names a location to open rather than a filter. */
export const isPathQuery = (text: string) => text.includes('/') || /^s3:\/\//i.test(text.trim());

/** Where a path typed into the picker's field leads from the current place. */
export function resolvePickerPath(text: string, bucket: string | null, prefix: string): ParsedLocation {
  const t = text.trim();
  if (/^s3:\/\//i.test(t) || !bucket) return parseS3Location(t);
  return parseS3Location(`s3://${bucket}/${prefix}${t.replace(/^\/+/, '')}`);
}

/** The folder a location sits in: itself when it is one, else its key up to the last "/". */
export const folderOf = (key: string) => (isFolderKey(key) ? key : key.slice(0, key.lastIndexOf('/') + 1));
