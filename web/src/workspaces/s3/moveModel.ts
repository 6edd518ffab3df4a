// The Move dialog's rules: the folder tree offered as destinations, and the checks that refuse a
// move before anything is copied. Nothing here touches the page or the back end.
import type { S3Object } from './s3Model';
import { plural } from '../../lib/format';

export interface FolderNode {
  /** The folder's key, ending in "/"; "" for the root. */
  path: string;
  name: string;
  children: FolderNode[];
}

/** Every folder of the listing and every folder above a key in it, as a tree under the root. */
export function folderTree(objects: readonly S3Object[]): FolderNode {
  const root: FolderNode = { path: '', name: 'Root', children: [] };
  const byPath = new Map<string, FolderNode>([['', root]]);
  const add = (path: string): FolderNode => {
    const hit = byPath.get(path);
    if (hit) return hit;
    const trimmed = path.slice(0, -1);
    const cut = trimmed.lastIndexOf('/');
    const parent = add(cut < 0 ? '' : trimmed.slice(0, cut + 1));
    const node: FolderNode = { path, name: trimmed.slice(cut + 1), children: [] };
    parent.children.push(node);
    byPath.set(path, node);
    return node;
  };
  for (const o of objects) {
    const parts = o.key.split('/');
    // A folder key ends in "/", so both kinds name their folders in all but the last part.
    for (let i = 1; i < parts.length; i++) {
      const path = `${parts.slice(0, i).join('/')}/`;
      if (path !== '/') add(path);
    }
  }
  const sort = (n: FolderNode) => {
    n.children.sort((a, b) => a.name.localeCompare(b.name));
    n.children.forEach(sort);
  };
  sort(root);
  return root;
}

export type MoveProblem = 'same' | 'folderIntoItself' | 'fileIntoItself';

/** Why an item cannot go to the destination folder, or null when it can. */
export function moveProblem(item: Pick<S3Object, 'key' | 'isFolder'>, destination: string): MoveProblem | null {
  const name = item.key.slice(item.key.replace(/\/$/, '').lastIndexOf('/') + 1);
  const target = destination + name;
  if (target === item.key) return 'same';
  if (item.isFolder && destination.startsWith(item.key)) return 'folderIntoItself';
  if (!item.isFolder && destination.startsWith(`${item.key}/`)) return 'fileIntoItself';
  return null;
}

/** The alert shown for the first item the dialog refuses. */
export function moveAlert(problem: MoveProblem, name: string): string {
  if (problem === 'same') return `❌ Cannot move "${name}" to the same location`;
  if (problem === 'folderIntoItself') return `❌ Cannot move folder "${name}" into itself or one of its subfolders.\nPlease choose a different destination.`;
  return `❌ Cannot move file "${name}" into itself.\nPlease choose a different destination.`;
}

/** The reason recorded for an item refused while moving. */
export function moveReason(problem: MoveProblem): string {
  if (problem === 'same') return 'Cannot move to the same location';
  if (problem === 'folderIntoItself') return 'Cannot move a folder into itself or one of its subfolders';
  return 'Cannot move a file into itself';
}

const items = (n: number) => plural(n, 'item');

/** The toast after a move: everything moved, nothing moved, or some of it. */
export function moveOutcome(moved: number, failures: readonly { name: string; reason: string }[], destination: string): { ok: boolean; text: string } {
  if (failures.length === 0) return { ok: true, text: `Successfully moved ${items(moved)} to "${destination || 'root'}"` };
  if (moved === 0) return { ok: false, text: `Failed to move items: ${failures.map((f) => `${f.name}: ${f.reason}`).join('; ')}` };
  return { ok: false, text: `Moved ${items(moved)} successfully, but ${failures.length} failed` };
}
