// The event mappings of a bucket as the S3 list shows them: which mappings reach a listed entry,
// the chip and chain texts, the target state, the badge, the state chips and the groups of a
// described target's links. Nothing here touches the page or the back end.

export interface MappingHop {
  kind: string;
  name: string;
  arn?: string | null;
  account?: string | null;
  profile?: string | null;
  region?: string | null;
  detail?: string | null;
  state?: string | null;
}

export interface BucketMapping {
  id: string;
  source: string;
  prefix: string;
  suffix: string;
  events: string[];
  via: MappingHop[];
  targetArn?: string;
  filterInterpreted: boolean;
  notes: string[];
}

export interface BucketMappings {
  bucket?: string;
  profile: string;
  region: string;
  account?: string | null;
  eventBridgeEnabled: boolean;
  mappings: BucketMapping[];
  warnings: string[];
}

export interface TargetLink {
  relation: string;
  service: string;
  name: string;
  arn?: string | null;
  state?: string | null;
  detail?: string | null;
}

export interface MappingTarget {
  arn?: string;
  service: string;
  name: string;
  account: string;
  region: string;
  profile: string;
  description?: string | null;
  properties: { label: string; value: string; mono: boolean }[];
  links: TargetLink[];
  envVars: { name: string; value?: string | null }[];
  warnings: string[];
}

export type MatchKind = 'direct' | 'contains';

/** How a mapping reaches a listed entry, or null when it does not. */
export function matchEntry(key: string, isFolder: boolean, mapping: Pick<BucketMapping, 'prefix' | 'suffix'>): MatchKind | null {
  if (isFolder) {
    if (key.startsWith(mapping.prefix)) return 'direct';
    if (mapping.prefix.startsWith(key)) return 'contains';
    return null;
  }
  return key.startsWith(mapping.prefix) && key.endsWith(mapping.suffix) ? 'direct' : null;
}

export interface EntryMatches {
  direct: BucketMapping[];
  contains: BucketMapping[];
}

export function entryMatches(key: string, isFolder: boolean, mappings: readonly BucketMapping[]): EntryMatches {
  const out: EntryMatches = { direct: [], contains: [] };
  for (const mapping of mappings) {
    const kind = matchEntry(key, isFolder, mapping);
    if (kind) out[kind].push(mapping);
  }
  return out;
}

const SERVICE_NAMES: Record<string, string> = {
  s3: 'S3',
  sns: 'SNS',
  sqs: 'SQS',
  lambda: 'Lambda',
  eventbridge: 'EventBridge',
  events: 'EventBridge',
  stepfunctions: 'Step Functions',
  states: 'Step Functions',
};

export function serviceName(kind: string): string {
  return SERVICE_NAMES[kind] ?? kind.toUpperCase();
}

/** The service of an ARN: its third ":"-separated field. */
export function arnService(arn: string | null | undefined): string | null {
  const parts = (arn ?? '').split(':');
  return parts.length > 2 && parts[0] === 'arn' ? parts[2] : null;
}

export function mappingUri(bucket: string, mapping: Pick<BucketMapping, 'prefix' | 'suffix'>): string {
  return `s3://${bucket}/${mapping.prefix}${mapping.suffix ? `*${mapping.suffix}` : ''}`;
}

const nonS3 = (mapping: BucketMapping) => mapping.via.filter((h) => h.kind !== 's3');

/** The distinct kinds of the non-S3 hops, in order of appearance. */
export function hopKinds(mappings: readonly BucketMapping[]): string[] {
  const kinds: string[] = [];
  for (const mapping of mappings) for (const h of nonS3(mapping)) if (!kinds.includes(h.kind)) kinds.push(h.kind);
  return kinds;
}

export const isDisabledState = (state: string | null | undefined) => !!state && state.toLowerCase().startsWith('disabl');

export interface ChipModel {
  kind: 'direct' | 'nested';
  label: string;
  tooltip: string;
  kinds: string[];
  warning: boolean;
  mappings: BucketMapping[];
}

/** The row mark of an entry, or null when no mapping reaches it. */
export function chipFor(key: string, isFolder: boolean, bucket: string, mappings: readonly BucketMapping[]): ChipModel | null {
  const { direct, contains } = entryMatches(key, isFolder, mappings);
  const uris = (list: BucketMapping[]) => [...new Set(list.map((x) => mappingUri(bucket, x)))];
  if (direct.length > 0) {
    const kinds = hopKinds(direct);
    const label = `Event wiring: ${kinds.map(serviceName).join(', ')} (${direct.length} ${direct.length === 1 ? 'mapping' : 'mappings'})`;
    const warning = direct.every((x) => x.via.some((h) => isDisabledState(h.state)));
    return { kind: 'direct', label, tooltip: [label, ...uris(direct)].join('\n'), kinds: kinds.slice(0, 4), warning, mappings: direct };
  }
  if (contains.length > 0) {
    const label = `Contains mapped paths (${contains.length})`;
    return { kind: 'nested', label, tooltip: [label, ...uris(contains)].join('\n'), kinds: [], warning: false, mappings: contains };
  }
  return null;
}

export function chainText(mapping: BucketMapping): string {
  return nonS3(mapping).map((h) => h.name).join(' → ');
}

export function targetState(mapping: BucketMapping): string {
  if (mapping.via.some((h) => !!h.arn && !h.profile)) return 'No local profile';
  return mapping.via[mapping.via.length - 1]?.state || '—';
}

export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

export function buttonLabel(data: BucketMappings | null, failed: boolean): string {
  if (failed) return 'Event mappings unavailable';
  if (!data) return 'Event mappings';
  return `Event mappings: ${data.mappings.length}`;
}

export function scopeLine(data: BucketMappings | null): string {
  if (!data) return 'Bucket notifications, SNS subscriptions, queue consumers and EventBridge rules';
  return `Profile ${data.profile} · ${data.region}${data.account ? ` · account ${data.account}` : ''} · EventBridge ${data.eventBridgeEnabled ? 'on' : 'off'} · read-only discovery`;
}

export function warningsTitle(count: number): string {
  return `${count} ${count === 1 ? 'part' : 'parts'} could not be read`;
}

export type StateTone = 'none' | 'success' | 'warning' | 'neutral';

export function stateTone(state: string | null | undefined): StateTone {
  const s = (state ?? '').toLowerCase();
  if (!s || s === 'enabled' || s === 'active') return 'none';
  if (s === 'enabling') return 'success';
  if (s.startsWith('disabl')) return 'warning';
  return 'neutral';
}

const OPENABLE = new Set(['lambda', 'sqs', 'sns', 'events']);

export function canOpenHop(hop: MappingHop): boolean {
  return !!hop.arn && !!hop.profile && OPENABLE.has(arnService(hop.arn) ?? '');
}

export function canOpenLink(link: TargetLink): boolean {
  return !!link.arn && OPENABLE.has(arnService(link.arn) ?? '');
}

/** The line under a hop's name: service, account, profile and region, then the detail. */
export function hopLine(hop: MappingHop): string {
  const parts = [serviceName(hop.kind), hop.account ? `acct ${hop.account}` : '', hop.profile ? `profile ${hop.profile}` : '', hop.region ?? ''].filter(Boolean);
  return parts.join(' · ') + (hop.detail ? ` · ${hop.detail}` : '');
}

export const LINK_GROUPS: readonly { title: string; relations: string[] }[] = [
  { title: 'Invoked by', relations: ['invokedBy'] },
  { title: 'Invokes / delivers to', relations: ['invokes', 'subscription'] },
  { title: 'Sends data to', relations: ['sendsTo'] },
  { title: 'Failure handling', relations: ['deadLetter'] },
];

export function linkGroups(links: readonly TargetLink[]): { title: string; links: TargetLink[] }[] {
  return LINK_GROUPS.map((g) => ({ title: g.title, links: links.filter((l) => g.relations.includes(l.relation)) })).filter((g) => g.links.length > 0);
}

/** The folder "Go to path" enters: the prefix up to its last "/". */
export function pathFolder(prefix: string): string {
  const at = prefix.lastIndexOf('/');
  return at < 0 ? '' : prefix.slice(0, at + 1);
}

/** Answers kept per (profile, bucket) for the page's life. */
export const mappingsKey = (profile: string, bucket: string) => `${profile}\u0000${bucket}`;
