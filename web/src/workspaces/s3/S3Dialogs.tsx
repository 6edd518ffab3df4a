import { useRef, useState } from 'react';
import type { Where } from './commands';
import { ArchiveDialog, ConflictDialog, CreateFolderDialog, DeleteDialog, LinkDialog, RenameDialog } from './Dialogs';
import { FileEditorDialog } from './FileEditorDialog';
import { chipFor } from './mappingsModel';
import { MappingsDialog, type MappingsState } from './MappingsView';
import { m } from './messages';
import { MoveDialog } from './MoveDialog';
import { deleteQuestion } from './operations';
import type { S3Account, S3Object } from './s3Model';
import { S3FavouriteDialog } from './S3ResourcePane';
import { TransferDialog } from './TransferDialog';
import type { Destination, TransferItem } from './transfersModel';
import type { ConflictChoice } from './uploads';
import type { useOperations } from './useOperations';

// The workspace's dialogs, one open at a time, and the question about a taken name, which an
// upload or save may ask while another dialog is open.

export type Dialog =
  | { kind: 'folder' }
  | { kind: 'rename'; item: S3Object }
  | { kind: 'delete'; items: S3Object[] }
  | { kind: 'link'; item: S3Object }
  | { kind: 'transfer'; items: S3Object[] }
  | { kind: 'mappings'; title: string; entryKey: string | null }
  | { kind: 'archive'; items: S3Object[]; downloading: boolean }
  | { kind: 'move'; items: S3Object[] }
  | { kind: 'editor'; item: S3Object | null; content: string }
  | { kind: 'favourite'; uri: string }
  | null;


export interface Conflict { name: string; batch: boolean; answer: (choice: ConflictChoice, all: boolean) => void }

export function S3Dialogs(props: {
  dialog: Dialog;
  setDialog: (d: Dialog) => void;
  conflict: Conflict | null;
  busy: boolean;
  run: <T>(work: () => Promise<T>) => Promise<T>;
  ops: ReturnType<typeof useOperations>;
  trash: boolean;
  prefix: string;
  objects: readonly S3Object[];
  where: Where | null;
  account: S3Account | null;
  accountId: string | null;
  allAccounts: S3Account[];
  startCopy: (account: S3Account, items: readonly TransferItem[], destinations: Destination[]) => void;
  mappingsState: MappingsState;
  onRefreshMappings: (w: Where) => void;
  onAddFavourite: (uri: string, label: string) => boolean;
  onRenamed: () => void;
  onGoToPath: (folder: string) => void;
}) {
  const { dialog, setDialog, conflict, busy, run, ops, trash, prefix, objects, where, account, accountId, allAccounts, mappingsState } = props;
  const [deleteProgress, setDeleteProgress] = useState<number | null>(null);
  const deleteStop = useRef(false);
  return (
    <>
      {dialog?.kind === 'folder' && <CreateFolderDialog busy={busy} onCancel={() => setDialog(null)} onSubmit={(name) => void run(() => ops.createFolder(name)).then((ok) => ok && setDialog(null))} />}
      {dialog?.kind === 'rename' && <RenameDialog item={dialog.item} busy={busy} onCancel={() => setDialog(null)} onSubmit={(name) => void run(() => ops.rename(dialog.item, name)).then((ok) => ok && (setDialog(null), props.onRenamed()))} />}
      {dialog?.kind === 'delete' && (
        <DeleteDialog
          items={dialog.items}
          question={deleteQuestion(dialog.items, trash)}
          busy={busy}
          progress={deleteProgress}
          onCancel={() => setDialog(null)}
          onStop={() => {
            deleteStop.current = true;
          }}
          onConfirm={() => {
            deleteStop.current = false;
            setDeleteProgress(0);
            void run(() => ops.deleteItems(dialog.items, { progress: setDeleteProgress, stopped: () => deleteStop.current })).then(() => {
              setDeleteProgress(null);
              setDialog(null);
            });
          }}
        />
      )}
      {dialog?.kind === 'archive' && (
        <ArchiveDialog downloading={dialog.downloading} busy={busy} onCancel={() => setDialog(null)} onChoose={(format) => void run(() => ops.archive(dialog.items, format, dialog.downloading)).then(() => setDialog(null))} />
      )}
      {dialog?.kind === 'move' && <MoveDialog items={dialog.items} objects={objects} busy={busy} onCancel={() => setDialog(null)} onMove={(dest) => void run(() => ops.move(dialog.items, dest)).then(() => setDialog(null))} />}
      {dialog?.kind === 'editor' && (
        <FileEditorDialog
          editing={dialog.item}
          prefix={prefix}
          initialContent={dialog.content}
          onCancel={() => setDialog(null)}
          onSave={async (name, content) => {
            const problem = await ops.saveText(dialog.item, name, content);
            if (problem === null || problem === m.saveCancelled) setDialog(null);
            return problem === m.saveCancelled ? null : problem;
          }}
        />
      )}
      {dialog?.kind === 'favourite' && <S3FavouriteDialog initialUri={dialog.uri} onClose={() => setDialog(null)} onSubmit={props.onAddFavourite} />}
      {dialog?.kind === 'transfer' && (
        <TransferDialog
          count={dialog.items.length}
          accounts={allAccounts}
          sourceId={accountId}
          onCancel={() => setDialog(null)}
          onStart={(destinations) => {
            const items = dialog.items;
            setDialog(null);
            if (account) props.startCopy(account, items, destinations);
          }}
        />
      )}
      {dialog?.kind === 'mappings' && where && (
        <MappingsDialog
          title={dialog.title}
          where={where}
          state={mappingsState}
          mappings={(() => {
            const all = mappingsState.data?.mappings ?? [];
            if (dialog.entryKey === null) return all;
            const entry = objects.find((o) => o.key === dialog.entryKey);
            const chip = entry ? chipFor(entry.key, entry.isFolder, where.bucket, all) : null;
            return chip?.mappings ?? [];
          })()}
          onRefresh={() => props.onRefreshMappings(where)}
          onClose={() => setDialog(null)}
          onGoToPath={(folder) => {
            setDialog(null);
            props.onGoToPath(folder);
          }}
        />
      )}
      {conflict && <ConflictDialog name={conflict.name} batch={conflict.batch} onAnswer={conflict.answer} />}
      {dialog?.kind === 'link' && <LinkDialog item={dialog.item} busy={busy} onCancel={() => setDialog(null)} onSubmit={(s) => void run(() => ops.signedLink(dialog.item, s)).then((ok) => ok && setDialog(null))} />}
    </>
  );
}
