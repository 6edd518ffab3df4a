// The rules a secrets document meets before it is saved, the key-level changes between two
// versions of it, and the three-way merge of a save that found a newer version in S3.
import { compactJsonTree, isMetaKey, memberOf, type JsonTree } from './jsonTree';

export interface DocumentIssue {
  level: 'error' | 'warning';
  message: string;
  /** The secret the issue names, when it names one. */
  secret?: string;
  key?: string;
}

const SECRET_NAME = /^[A-Za-z0-9/_+=.@-]{1,512}$/;
const ENV_KEY = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function isValidSecretName(name: string): boolean {
  return SECRET_NAME.test(name);
}

export function validateDocument(tree: JsonTree, wrapper: string): DocumentIssue[] {
  const issues: DocumentIssue[] = [];
  const error = (message: string, secret?: string, key?: string) => issues.push({ level: 'error', message, secret, key });
  const warning = (message: string, secret?: string, key?: string) => issues.push({ level: 'warning', message, secret, key });
  if (tree.kind !== 'object') {
    error('The document must be a JSON object.');
    return issues;
  }
  if (memberOf(tree, 'sops')) error('Remove the "sops" key; SOPS adds its own metadata when encrypting.');
  const secrets = memberOf(tree, wrapper);
  if (!secrets) {
    error(`Missing the "${wrapper}" wrapper key.`);
    return issues;
  }
  if (secrets.kind !== 'object') {
    error(`"${wrapper}" must be an object of secret names.`);
    return issues;
  }
  for (const [name, secret] of secrets.members) {
    if (isMetaKey(name)) continue;
    if (!isValidSecretName(name)) error(`"${name}" is not a valid secret name (A–Z a–z 0–9 / _ + = . @ -).`, name);
    if (secret.kind !== 'object') {
      error(`"${name}" must be an object of keys.`, name);
      continue;
    }
    const keys = secret.members.filter(([k]) => !isMetaKey(k));
    if (!keys.length) warning(`"${name}" has no keys; it deploys as {}.`, name);
    for (const [key, value] of keys) {
      if (key.trim() === '') {
        error(`"${name}" has an empty key.`, name, key);
        continue;
      }
      if (!ENV_KEY.test(key)) warning(`${name} · ${key} is not an environment-variable style key.`, name, key);
      if (value.kind === 'string' && value.value === '') warning(`${name} · ${key} is empty.`, name, key);
    }
    const tags = memberOf(secret, '__tags__');
    if (tags && (tags.kind !== 'object' || tags.members.some(([, v]) => v.kind === 'object' || v.kind === 'array' || v.kind === 'null')))
      error(`__tags__ in "${name}" must map tag names to scalars.`, name);
  }
  return issues;
}

export interface KeyChange {
  kind: 'added' | 'removed' | 'changed';
  secret: string;
  key?: string;
}

function membersOf(tree: JsonTree | undefined): [string, JsonTree][] {
  return tree && tree.kind === 'object' ? tree.members : [];
}

/** Key-level changes from `before` to `after` under the wrapper key. */
export function keyChanges(before: JsonTree | undefined, after: JsonTree | undefined, wrapper: string): KeyChange[] {
  const oldSecrets = new Map(membersOf(memberOf(before, wrapper)));
  const newSecrets = membersOf(memberOf(after, wrapper));
  const changes: KeyChange[] = [];
  for (const [secret, value] of newSecrets) {
    const old = oldSecrets.get(secret);
    if (!old) {
      changes.push({ kind: 'added', secret });
      continue;
    }
    if (value.kind !== 'object' || old.kind !== 'object') {
      if (compactJsonTree(value) !== compactJsonTree(old)) changes.push({ kind: 'changed', secret });
      continue;
    }
    const oldKeys = new Map(old.members);
    for (const [key, v] of value.members) {
      const o = oldKeys.get(key);
      if (!o) changes.push({ kind: 'added', secret, key });
      else if (compactJsonTree(o) !== compactJsonTree(v)) changes.push({ kind: 'changed', secret, key });
    }
    const newKeys = new Set(value.members.map(([k]) => k));
    for (const [key] of old.members) if (!newKeys.has(key)) changes.push({ kind: 'removed', secret, key });
  }
  const newNames = new Set(newSecrets.map(([k]) => k));
  for (const [secret] of oldSecrets) if (!newNames.has(secret)) changes.push({ kind: 'removed', secret });
  return changes;
}

export interface MergeConflict {
  secret: string;
  key: string | null;
  mine: JsonTree | undefined;
  theirs: JsonTree | undefined;
}

export interface MergeResult {
  merged: JsonTree;
  conflicts: MergeConflict[];
}

const same = (a: JsonTree | undefined, b: JsonTree | undefined) =>
  a === undefined || b === undefined ? a === b : compactJsonTree(a) === compactJsonTree(b);

function orderedNames(theirs: [string, JsonTree][], mine: [string, JsonTree][]): string[] {
  const names = theirs.map(([k]) => k);
  const seen = new Set(names);
  for (const [k] of mine) if (!seen.has(k)) names.push(k);
  return names;
}

function mergeValue(
  base: JsonTree | undefined,
  mine: JsonTree | undefined,
  theirs: JsonTree | undefined,
  conflict: (mine: JsonTree | undefined, theirs: JsonTree | undefined) => void,
): JsonTree | undefined {
  if (same(mine, base)) return theirs;
  if (!same(theirs, base) && !same(mine, theirs)) conflict(mine, theirs);
  return mine;
}

/** Merges my edits and the newer saved version onto the version both started from. */
export function threeWayMerge(base: JsonTree, mine: JsonTree, theirs: JsonTree, wrapper: string): MergeResult {
  const b = new Map(membersOf(memberOf(base, wrapper)));
  const m = new Map(membersOf(memberOf(mine, wrapper)));
  const theirsMembers = membersOf(memberOf(theirs, wrapper));
  const t = new Map(theirsMembers);
  const conflicts: MergeConflict[] = [];
  const out: [string, JsonTree][] = [];
  for (const name of orderedNames(theirsMembers, membersOf(memberOf(mine, wrapper)))) {
    const bs = b.get(name);
    const ms = m.get(name);
    const ts = t.get(name);
    const byKey = ms?.kind === 'object' && ts?.kind === 'object' && (bs === undefined || bs.kind === 'object');
    if (!byKey) {
      const v = mergeValue(bs, ms, ts, (mine, theirs) => conflicts.push({ secret: name, key: null, mine, theirs }));
      if (v !== undefined) out.push([name, v]);
      continue;
    }
    const bk = new Map(membersOf(bs));
    const mk = new Map(membersOf(ms));
    const tk = new Map(membersOf(ts));
    const members: [string, JsonTree][] = [];
    for (const key of orderedNames(membersOf(ts), membersOf(ms))) {
      const v = mergeValue(bk.get(key), mk.get(key), tk.get(key), (mine, theirs) =>
        conflicts.push({ secret: name, key, mine, theirs }),
      );
      if (v !== undefined) members.push([key, v]);
    }
    out.push([name, { kind: 'object', members }]);
  }
  return { merged: replaceWrapper(theirs, wrapper, { kind: 'object', members: out }), conflicts };
}

function replaceWrapper(doc: JsonTree, wrapper: string, value: JsonTree): JsonTree {
  if (doc.kind !== 'object') return { kind: 'object', members: [[wrapper, value]] };
  const has = doc.members.some(([k]) => k === wrapper);
  return {
    kind: 'object',
    members: has ? doc.members.map(([k, v]) => [k, k === wrapper ? value : v] as [string, JsonTree]) : [...doc.members, [wrapper, value]],
  };
}

/** Puts theirs back for every conflict the user chose "Theirs" for (by index into conflicts). */
export function applyMergeChoices(merged: JsonTree, conflicts: MergeConflict[], theirsChosen: ReadonlySet<number>, wrapper: string): JsonTree {
  const secrets = membersOf(memberOf(merged, wrapper)).map(([k, v]) => [k, v] as [string, JsonTree | undefined]);
  const setMember = (list: [string, JsonTree | undefined][], key: string, value: JsonTree | undefined) => {
    const at = list.findIndex(([k]) => k === key);
    if (at >= 0) list[at] = [key, value];
    else if (value !== undefined) list.push([key, value]);
  };
  conflicts.forEach((c, i) => {
    if (!theirsChosen.has(i)) return;
    if (c.key === null) {
      setMember(secrets, c.secret, c.theirs);
      return;
    }
    const at = secrets.findIndex(([k]) => k === c.secret);
    const secret = at >= 0 ? secrets[at][1] : undefined;
    const members = secret && secret.kind === 'object' ? secret.members.map(([k, v]) => [k, v] as [string, JsonTree | undefined]) : [];
    setMember(members, c.key, c.theirs);
    const value: JsonTree = { kind: 'object', members: members.filter(([, v]) => v !== undefined) as [string, JsonTree][] };
    setMember(secrets, c.secret, value);
  });
  const wrapperValue: JsonTree = { kind: 'object', members: secrets.filter(([, v]) => v !== undefined) as [string, JsonTree][] };
  return replaceWrapper(merged, wrapper, wrapperValue);
}
