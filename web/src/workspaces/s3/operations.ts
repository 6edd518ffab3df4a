import { plural } from '../../lib/format';
import type { S3Object } from './s3Model';

// The object operations' rules that do not need the page: new names, confirmations, link durations
// and the sentences for failures. The page runs the commands; these decide what they are given.

/** Splits at the last "." (a leading dot is part of the base). */
export function splitExtension(name: string): { base: string; extension: string } {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? { base: name.slice(0, dot), extension: name.slice(dot) } : { base: name, extension: '' };
}

/** "<base> copy <n><extension>" with the smallest n from 1 that is free, or the name itself when free. */
export async function freeCopyName(name: string, taken: (candidate: string) => Promise<boolean>): Promise<string> {
  if (!(await taken(name))) return name;
  const { base, extension } = splitExtension(name);
  for (let n = 1; ; n++) {
    const candidate = `${base} copy ${n}${extension}`;
    if (!(await taken(candidate))) return candidate;
  }
}

/** A folder name as typed: every "/" goes; nothing left is refused. */
export function folderNameOf(typed: string): string {
  const name = typed.replaceAll('/', '');
  if (!name) throw new Error('Invalid folder name.');
  return name;
}

export type RenameCheck = { ok: true; name: string } | { ok: false; alert: string };

export function checkRename(current: string, typed: string): RenameCheck {
  const name = typed.trim();
  if (!name) return { ok: false, alert: 'Please enter a valid name.' };
  if (name === current) return { ok: false, alert: 'Name is the same as the current name.' };
  return { ok: true, name };
}

/** The key an entry of a renamed folder moves to: the first occurrence of the old folder key replaced. */
export function movedKey(key: string, oldFolder: string, newFolder: string): string {
  const at = key.indexOf(oldFolder);
  return at < 0 ? key : key.slice(0, at) + newFolder + key.slice(at + oldFolder.length);
}

export function isTrashPrefix(prefix: string): boolean {
  return prefix.startsWith('.trash/');
}

export function deleteQuestion(items: readonly S3Object[], trash: boolean): string {
  const verb = trash ? 'permanently delete' : 'delete';
  const what = items.length === 1 ? `"${items[0].name}"` : plural(items.length, 'item');
  return `Are you sure you want to ${verb} ${what}? This cannot be undone.`;
}

export function deleteObjectError(message: string): string {
  if (message.includes('NoSuchBucket')) return 'Bucket does not exist';
  if (message.includes('NoSuchKey')) return 'Object does not exist';
  if (message.includes('AccessDenied')) return 'Access denied to bucket';
  return `Failed to delete object: ${message}`;
}

export function copyObjectError(message: string): string {
  if (message.includes('NoSuchBucket')) return 'Source or destination bucket does not exist';
  if (message.includes('NoSuchKey')) return 'Object does not exist';
  if (message.includes('AccessDenied')) return 'Access denied to bucket';
  return `Failed to copy object: ${message}`;
}

export const LINK_DURATIONS: readonly { label: string; seconds: number }[] = [
  { label: '15 Minutes', seconds: 900 },
  { label: '1 Hour', seconds: 3_600 },
  { label: '12 Hours', seconds: 43_200 },
  { label: '1 Day', seconds: 86_400 },
  { label: '7 Days', seconds: 604_800 },
];

/** The seconds of a custom duration; text that is not a number counts as 0. */
export function customSeconds(days: string, hours: string, minutes: string): number {
  const n = (t: string) => {
    const v = Number(t);
    return Number.isFinite(v) ? v : 0;
  };
  return n(days) * 86_400 + n(hours) * 3_600 + n(minutes) * 60;
}

export function s3UriOf(bucket: string, key: string): string {
  return `s3://${bucket}/${key}`;
}

export const TRASH_PREFIX = '.trash/';

/** Where a deleted object is kept, and the metadata that remembers where it was. */
export function trashCopyOf(key: string, now: Date): { key: string; metadata: Record<string, string> } {
  return { key: TRASH_PREFIX + key, metadata: { 'original-path': key, 'deleted-at': now.toISOString() } };
}

/** The key a trashed object goes back to: its "original-path" metadata, else its key without ".trash/". */
export function restoreTarget(trashKey: string, metadata: Record<string, unknown> | null | undefined): string {
  const remembered = metadata?.['original-path'] ?? metadata?.['Original-Path'];
  if (typeof remembered === 'string' && remembered) return remembered;
  return trashKey.startsWith(TRASH_PREFIX) ? trashKey.slice(TRASH_PREFIX.length) : trashKey;
}

/** The key a paste or move gives an item inside a destination folder. */
export function pastedKey(destination: string, name: string, isFolder: boolean): string {
  return `${destination}${name}${isFolder ? '/' : ''}`;
}

export function archiveName(format: 'zip' | 'tar.gz'): string {
  return `archive.${format}`;
}
