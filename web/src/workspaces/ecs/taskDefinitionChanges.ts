// What an edit of a task definition document changes: the field changes listed in the editor's
// Changes tab, the environment and secret changes per container, and the image split of the form.

export type ChangeKind = 'added' | 'removed' | 'changed';

export interface FieldChange {
  path: string;
  kind: ChangeKind;
}

export interface EnvironmentChange {
  container: string;
  list: 'environment' | 'secrets';
  name: string;
  kind: ChangeKind;
}

/** At most this many field changes are listed. */
export const MAX_FIELD_CHANGES = 60;

type JsonObject = Record<string, unknown>;

export const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);

function containerName(c: unknown): string | null {
  return isObject(c) && typeof c.name === 'string' ? c.name : null;
}

function byName(list: unknown): Map<string, unknown> {
  const out = new Map<string, unknown>();
  if (Array.isArray(list)) {
    for (const c of list) {
      const name = containerName(c);
      if (name !== null && !out.has(name)) out.set(name, c);
    }
  }
  return out;
}

function union<T>(a: Iterable<T>, b: Iterable<T>): T[] {
  const out = [...a];
  for (const x of b) if (!out.includes(x)) out.push(x);
  return out;
}

/** The field changes between the loaded and the edited document, in document order, at most 60. */
export function fieldChanges(before: unknown, after: unknown): FieldChange[] {
  const out: FieldChange[] = [];
  const visit = (path: string, a: unknown, b: unknown) => {
    if (out.length >= MAX_FIELD_CHANGES) return;
    if (JSON.stringify(a) === JSON.stringify(b)) return;
    if (a === undefined) return void out.push({ path, kind: 'added' });
    if (b === undefined) return void out.push({ path, kind: 'removed' });
    if (path.endsWith('.environment') || path.endsWith('.secrets')) return void out.push({ path, kind: 'changed' });
    if (path === 'containerDefinitions' && Array.isArray(a) && Array.isArray(b)) {
      const left = byName(a);
      const right = byName(b);
      for (const name of union(left.keys(), right.keys())) visit(`containerDefinitions[${name}]`, left.get(name), right.get(name));
      return;
    }
    if (isObject(a) && isObject(b)) {
      for (const key of union(Object.keys(a), Object.keys(b))) visit(path ? `${path}.${key}` : key, a[key], b[key]);
      return;
    }
    out.push({ path, kind: 'changed' });
  };
  visit('', before, after);
  return out.slice(0, MAX_FIELD_CHANGES);
}

function pairs(container: unknown, list: 'environment' | 'secrets'): Map<string, unknown> {
  const out = new Map<string, unknown>();
  const entries = isObject(container) ? container[list] : undefined;
  if (Array.isArray(entries)) {
    for (const e of entries) {
      if (isObject(e) && typeof e.name === 'string') out.set(e.name, list === 'environment' ? e.value : e.valueFrom);
    }
  }
  return out;
}

/** Per container of the edited document: its environment and secret names added, changed or removed. */
export function environmentChanges(before: unknown, after: unknown): EnvironmentChange[] {
  const out: EnvironmentChange[] = [];
  const loaded = byName(isObject(before) ? before.containerDefinitions : undefined);
  const edited = byName(isObject(after) ? after.containerDefinitions : undefined);
  for (const [container, now] of edited) {
    for (const list of ['environment', 'secrets'] as const) {
      const was = pairs(loaded.get(container), list);
      const is = pairs(now, list);
      for (const [name, value] of is) {
        if (!was.has(name)) out.push({ container, list, name, kind: 'added' });
        else if (was.get(name) !== value) out.push({ container, list, name, kind: 'changed' });
      }
      for (const name of was.keys()) if (!is.has(name)) out.push({ container, list, name, kind: 'removed' });
    }
  }
  return out;
}

/** The image as repository and tag: split at its last ":" when that comes after the last "/" and there is no "@". */
export function splitImage(image: string): { repository: string; tag: string } {
  const colon = image.lastIndexOf(':');
  if (image.includes('@') || colon < 0 || colon < image.lastIndexOf('/')) return { repository: image, tag: '' };
  return { repository: image.slice(0, colon), tag: image.slice(colon + 1) };
}

/** The image of a repository and a tag; an empty tag leaves the repository alone. */
export function joinImage(repository: string, tag: string): string {
  return tag ? `${repository}:${tag}` : repository;
}
