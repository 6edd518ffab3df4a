// The edits of the structured editor, as pure functions over the document tree: entries under the
// wrapper key (secrets and meta entries) and the keys of one secret. Each edit gives a new tree
// or, for a refused input, the sentence to show next to the field; a refused edit never changes
// the tree.
import { compactJsonTree, isMetaKey, memberOf, tryParseJsonTree, type JsonTree } from './jsonTree';
import { isValidSecretName, type DocumentIssue } from './documentModel';

export type Members = [string, JsonTree][];
export type EditResult = { ok: true; tree: JsonTree } | { ok: false; error: string };

export const editorMessages = {
  nameRequired: 'Name is required.',
  nameTaken: 'A secret with this name already exists.',
  nameRule: 'Use 1–512 of A–Z a–z 0–9 / _ + = . @ -',
  keyRequired: 'Key is required.',
  keyDuplicate: 'Duplicate key.',
  enterKey: 'Enter a key.',
  badJson: 'Not valid JSON; the last valid value is kept.',
};

export const DESCRIPTION_KEY = '__description__';

/** The wrapper's members, or null when the wrapper is missing or not an object. */
export function wrapperMembers(tree: JsonTree, wrapper: string): Members | null {
  const w = memberOf(tree, wrapper);
  return w && w.kind === 'object' ? w.members : null;
}

/** The tree with the wrapper's members replaced; everything outside the wrapper stays. */
export function withWrapper(tree: JsonTree, wrapper: string, members: Members): JsonTree {
  if (tree.kind !== 'object') return tree;
  return { kind: 'object', members: tree.members.map(([k, v]) => [k, k === wrapper ? { kind: 'object', members } : v]) };
}

function replaceEntry(tree: JsonTree, wrapper: string, name: string, value: JsonTree): JsonTree {
  const members = wrapperMembers(tree, wrapper) ?? [];
  return withWrapper(tree, wrapper, members.map(([k, v]) => [k, k === name ? value : v]));
}

/** The first free name of the series: base, then base-2, base-3 … */
export function freeName(members: Members, base: string): string {
  const taken = new Set(members.map(([k]) => k));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base}-${n}`)) return `${base}-${n}`;
}

/** Adds "/new/secret" (or the next free one) holding an empty description; gives the name too. */
export function addSecret(tree: JsonTree, wrapper: string): { tree: JsonTree; name: string } {
  const members = wrapperMembers(tree, wrapper) ?? [];
  const name = freeName(members, '/new/secret');
  const secret: JsonTree = { kind: 'object', members: [[DESCRIPTION_KEY, { kind: 'string', value: '' }]] };
  return { tree: withWrapper(tree, wrapper, [...members, [name, secret]]), name };
}

/** Adds "//1" (or the next free number) holding an empty string. */
export function addComment(tree: JsonTree, wrapper: string): { tree: JsonTree; name: string } {
  const members = wrapperMembers(tree, wrapper) ?? [];
  const taken = new Set(members.map(([k]) => k));
  let n = 1;
  while (taken.has(`//${n}`)) n++;
  const name = `//${n}`;
  return { tree: withWrapper(tree, wrapper, [...members, [name, { kind: 'string', value: '' }]]), name };
}

/** Renames an entry in place (its position is kept); renaming to its own name changes nothing. */
export function renameEntry(tree: JsonTree, wrapper: string, from: string, to: string): EditResult {
  const members = wrapperMembers(tree, wrapper) ?? [];
  if (to === from) return { ok: true, tree };
  if (to === '') return { ok: false, error: editorMessages.nameRequired };
  if (members.some(([k]) => k === to)) return { ok: false, error: editorMessages.nameTaken };
  if (!isMetaKey(to) && !isValidSecretName(to)) return { ok: false, error: editorMessages.nameRule };
  return { ok: true, tree: withWrapper(tree, wrapper, members.map(([k, v]) => [k === from ? to : k, v])) };
}

/** Swaps an entry with its neighbour above (-1) or below (+1); at an end nothing changes. */
export function moveEntry(tree: JsonTree, wrapper: string, name: string, delta: -1 | 1): JsonTree {
  const members = [...(wrapperMembers(tree, wrapper) ?? [])];
  const i = members.findIndex(([k]) => k === name);
  const j = i + delta;
  if (i < 0 || j < 0 || j >= members.length) return tree;
  [members[i], members[j]] = [members[j], members[i]];
  return withWrapper(tree, wrapper, members);
}

export function removeEntry(tree: JsonTree, wrapper: string, name: string): JsonTree {
  return withWrapper(tree, wrapper, (wrapperMembers(tree, wrapper) ?? []).filter(([k]) => k !== name));
}

export function setEntryValue(tree: JsonTree, wrapper: string, name: string, value: JsonTree): JsonTree {
  return replaceEntry(tree, wrapper, name, value);
}

function secretMembers(tree: JsonTree, wrapper: string, secret: string): Members {
  const s = memberOf(memberOf(tree, wrapper), secret);
  return s && s.kind === 'object' ? s.members : [];
}

function withSecret(tree: JsonTree, wrapper: string, secret: string, members: Members): JsonTree {
  return replaceEntry(tree, wrapper, secret, { kind: 'object', members });
}

/**
 * Typing into the description: an absent description that stays empty stays absent; otherwise
 * the member is created (at the front) or updated in place.
 */
export function setDescription(tree: JsonTree, wrapper: string, secret: string, text: string): JsonTree {
  const members = secretMembers(tree, wrapper, secret);
  const has = members.some(([k]) => k === DESCRIPTION_KEY);
  if (!has && text === '') return tree;
  const value: JsonTree = { kind: 'string', value: text };
  const next: Members = has ? members.map(([k, v]) => [k, k === DESCRIPTION_KEY ? value : v]) : [[DESCRIPTION_KEY, value], ...members];
  return withSecret(tree, wrapper, secret, next);
}

export function renameKey(tree: JsonTree, wrapper: string, secret: string, from: string, to: string): EditResult {
  const members = secretMembers(tree, wrapper, secret);
  if (to === from) return { ok: true, tree };
  if (to.trim() === '') return { ok: false, error: editorMessages.keyRequired };
  if (members.some(([k]) => k === to)) return { ok: false, error: editorMessages.keyDuplicate };
  return { ok: true, tree: withSecret(tree, wrapper, secret, members.map(([k, v]) => [k === from ? to : k, v])) };
}

export function setKeyValue(tree: JsonTree, wrapper: string, secret: string, key: string, value: JsonTree): JsonTree {
  return withSecret(tree, wrapper, secret, secretMembers(tree, wrapper, secret).map(([k, v]) => [k, k === key ? value : v]));
}

export function removeKey(tree: JsonTree, wrapper: string, secret: string, key: string): JsonTree {
  return withSecret(tree, wrapper, secret, secretMembers(tree, wrapper, secret).filter(([k]) => k !== key));
}

/** A new key gets an empty string. */
export function addKey(tree: JsonTree, wrapper: string, secret: string, key: string): EditResult {
  const members = secretMembers(tree, wrapper, secret);
  if (key.trim() === '') return { ok: false, error: editorMessages.enterKey };
  if (members.some(([k]) => k === key)) return { ok: false, error: editorMessages.keyDuplicate };
  return { ok: true, tree: withSecret(tree, wrapper, secret, [...members, [key, { kind: 'string', value: '' }]]) };
}

/** A value typed as JSON text: the parsed value, or the sentence (the old value is kept). */
export function parseValueText(text: string): { ok: true; value: JsonTree } | { ok: false; error: string } {
  const parsed = tryParseJsonTree(text);
  return parsed.ok ? { ok: true, value: parsed.tree } : { ok: false, error: editorMessages.badJson };
}

/** What the copy button puts on the clipboard: the string itself, else the compact JSON. */
export function copyText(value: JsonTree): string {
  return value.kind === 'string' ? value.value : compactJsonTree(value);
}

/** Members whose name contains the filter, ignoring case. */
export function filterEntries(members: Members, filter: string): Members {
  const f = filter.toLowerCase();
  return f ? members.filter(([k]) => k.toLowerCase().includes(f)) : members;
}

/** The entry to show: the chosen one while it exists, else the first secret, else the first entry. */
export function selectedEntry(members: Members, chosen: string | null): string | null {
  if (chosen !== null && members.some(([k]) => k === chosen)) return chosen;
  return members.find(([k]) => !isMetaKey(k))?.[0] ?? members[0]?.[0] ?? null;
}

/** A secret's name split for display: the path up to its last "/" (dimmed), then the rest. */
export function splitName(name: string): [string, string] {
  const i = name.lastIndexOf('/');
  return i < 0 ? ['', name] : [name.slice(0, i + 1), name.slice(i + 1)];
}

export function secretsFooter(members: Members, wrapper: string): string {
  const n = members.filter(([k]) => !isMetaKey(k)).length;
  return `${n} ${n === 1 ? 'secret' : 'secrets'} · wrapper ${wrapper}`;
}

/** A key's validation message without its leading "{secret} · {key} ". */
export function keyIssueText(issue: DocumentIssue): string {
  const prefix = `${issue.secret} · ${issue.key} `;
  return issue.message.startsWith(prefix) ? issue.message.slice(prefix.length) : issue.message;
}
