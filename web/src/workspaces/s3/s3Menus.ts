import type { ContextEntry } from '../../kit';
import { m } from './messages';
import type { S3Object } from './s3Model';

// The list's context menus: what a row offers (alone, as one of several selected, in the
// trash) and what the empty space of a folder offers.

export interface MenuActions {
  restore: (items: S3Object[]) => void;
  remove: (items: S3Object[]) => void;
  archive: (items: S3Object[], downloading: boolean) => void;
  copyUris: (items: S3Object[]) => void;
  move: (items: S3Object[]) => void;
  duplicate: (items: S3Object[]) => void;
  transfer: (items: S3Object[]) => void;
  open: (o: S3Object) => void;
  download: (o: S3Object) => void;
  link: (o: S3Object) => void;
  edit: (o: S3Object | null) => void;
  toggleFavourite: (key: string) => void;
  rename: (o: S3Object) => void;
  newFolder: () => void;
  upload: () => void;
  paste: () => void;
}

/** A row's menu; `many` is the selection when the row is one of several selected. */
export function objectMenu(o: S3Object, at: { many: S3Object[] | null; trash: boolean; readOnly: boolean; isFavourite: boolean }, a: MenuActions): ContextEntry[] {
  const { many, trash, readOnly, isFavourite } = at;
  if (trash)
    return [
      { label: m.menu.restore, onSelect: () => a.restore(many ?? [o]) },
      { label: m.menu.deletePermanently, onSelect: () => a.remove(many ?? [o]), separatorBefore: true },
    ];
  if (many)
    return [
      { label: m.menu.compressDownload, onSelect: () => a.archive(many, true) },
      { label: m.menu.copyUris, onSelect: () => a.copyUris(many) },
      { label: m.menu.moveTo, onSelect: () => a.move(many) },
      { label: m.menu.compressZip, onSelect: () => a.archive(many, false) },
      { label: m.menu.duplicate, onSelect: () => a.duplicate(many) },
      { label: m.menu.copyToBucket, onSelect: () => a.transfer(many) },
      { label: m.menu.delete, onSelect: () => a.remove(many), separatorBefore: true },
    ];
  const entries: ContextEntry[] = o.isFolder
    ? [{ label: m.menu.open, onSelect: () => a.open(o) }]
    : [
        { label: m.menu.download, onSelect: () => a.download(o) },
        { label: m.menu.view, onSelect: () => a.open(o) },
        { label: m.menu.getLink, onSelect: () => a.link(o) },
        { label: m.menu.edit, disabled: readOnly, onSelect: () => a.edit(o) },
      ];
  return [
    ...entries,
    { label: isFavourite ? m.menu.removeFavourite : m.menu.addFavourite, onSelect: () => a.toggleFavourite(o.key) },
    { label: m.menu.moveTo, onSelect: () => a.move([o]) },
    { label: m.menu.copyUri, onSelect: () => a.copyUris([o]), separatorBefore: true },
    { label: m.menu.duplicate, onSelect: () => a.duplicate([o]) },
    { label: m.menu.copyToBucket, onSelect: () => a.transfer([o]) },
    { label: m.menu.rename, onSelect: () => a.rename(o) },
    { label: m.menu.delete, onSelect: () => a.remove([o]), separatorBefore: true },
  ];
}

/** The menu of a folder's empty space. */
export function backgroundMenu(at: { readOnly: boolean; canPaste: boolean }, a: MenuActions): ContextEntry[] {
  return [
    { label: m.menu.newFolder, disabled: at.readOnly, onSelect: a.newFolder },
    { label: m.menu.newFile, disabled: at.readOnly, onSelect: () => a.edit(null) },
    { label: m.menu.uploadFiles, disabled: at.readOnly, onSelect: a.upload },
    { label: m.menu.paste, disabled: !at.canPaste, onSelect: a.paste },
  ];
}
