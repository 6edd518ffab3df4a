// The S3 workspace: one composition of hooks that each own a concern (useS3Place: where the
// user is and every way there; useFolderListing: the listing and its pages; useBucketMappings;
// usePrefetch; useOperations: what runs on objects; useTransferState: the status overlay, the
// upload rows and the name-conflict question; useFavourites; useBucketCopies; useS3Window: the
// keys, native drops and the title bar's picker) and the views of its panes (S3ResourcePane,
// ListView, GalleryFiles, ObjectViewer, S3Dialogs). It stays past 400 lines because it is the
// one place those meet: the list view alone takes some fifty props from six of the hooks, and a
// further layer between them would pass the same props through once more.
import { filterObjects } from './folderListing';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { hasNativeFiles } from '../../bridge';
import { chooseFiles as chooseNativeFiles } from '../../lib/nativeDialogs';
import { errorText } from '../../commands/errorText';
import { SplitPane } from '../../components/SplitPane';
import { S3LinkProvider, useS3Links } from '../../kit/S3LinkText';
import { useToast } from '../../frame/Toasts';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { formatInteger } from '../../lib/format';
import { readJsonSetting, writeSetting } from '../../lib/storage';
import { historyStepOf } from './historyModel';
import { ListView } from './ListView';
import { chipFor } from './mappingsModel';
import { MappingChip } from './MappingsView';
import { m } from './messages';
import { ActivityLogView } from '../../activity/ActivityLogView';
import { EmptyViewer, ObjectViewer } from './ObjectViewer';
import { OperationOverlay } from './OperationOverlay';
import { isTrashPrefix } from './operations';
import { S3ResourcePane } from './S3ResourcePane';
import { DEFAULT_SORT, LIST_SORT_KEY, nextSort, parentPrefix, readListSort, sortObjects, type ListSort, type S3Object, type SortField } from './s3Model';
import { TransfersPanel } from './TransfersPanel';
import { canDropOn } from './transfersModel';
import { clearFinishedUploads } from './uploadJobs';
import { useOperations, type Clipboard } from './useOperations';
import { GalleryFiles } from './GalleryFiles';
import { S3Dialogs, type Dialog } from './S3Dialogs';
import { useBucketMappings } from './useBucketMappings';
import { useFolderListing } from './useFolderListing';
import { usePrefetch } from './usePrefetch';
import { typingTarget, useBucketPicker, useListKeys, useNativeEvents, useWorkspaceKeys } from './useS3Window';
import { useS3Place } from './useS3Place';
import { backgroundMenu, objectMenu, type MenuActions } from './s3Menus';
import { useFavourites } from './useFavourites';
import { MappingsButton, NoBucket } from './S3Placeholders';
import { useConflictQuestion, useOperationStatus, useUploadJobs } from './useTransferState';
import { DRAG_TYPE, useBucketCopies } from './useBucketCopies';
import './s3.css';

export default function S3Workspace({ profile, profiles, leftCollapsed, onContextChange, open: openRequest, onSwitchScope }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const toast = useToast();
  const parentLinks = useS3Links();
  const fail = useCallback((message: string) => toast({ message, type: 'error' }), [toast]);
  const done = useCallback((message: string) => toast({ message, type: 'success' }), [toast]);

  const place = useS3Place({ profile, profiles, onSwitchScope, openRequest, fail, done });
  const { accounts, account, accountId, where, prefix, search, setSearch, filter, setFilter, selected, setSelected, viewing, setViewing, target, setTarget } = place;
  const { bucketsState, loadProfileBuckets, address, setAddress, opening, activityOpen, setActivityOpen, history } = place;
  const { navigateTo, selectAccount, openAddress, stepBy, open, openFavourite, resolvePath } = place;
  const [transfersRoom, setTransfersRoom] = useState(0);
  const [viewMode, setViewMode] = useState<'max' | 'gallery'>('max');
  // The focus around the viewer, whose opening and closing take away what had it: the viewer's
  // own controls take it as it opens (its mode button after a switch of mode), and the row of
  // the file it showed as the list comes back.
  const viewerFocus = useRef<'first' | 'mode'>('first');
  const listFocus = useRef<string | null>(null);
  const closeViewer = () => {
    listFocus.current = viewing?.key ?? null;
    setViewing(null);
  };
  useEffect(() => {
    if (!viewing) viewerFocus.current = 'first';
  }, [viewing]);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [busy, setBusy] = useState(false);
  const [sort, setSortState] = useState<ListSort>(() => readJsonSetting(LIST_SORT_KEY, DEFAULT_SORT, readListSort));
  const [clipboard, setClipboard] = useState<Clipboard | null>(null);
  const { uploads, setUploads, cancelledUploads, sink: uploadSink } = useUploadJobs();
  const { conflict, askConflict } = useConflictQuestion();
  const { operationState, setOperationState, tracker } = useOperationStatus();
  const fileInput = useRef<HTMLInputElement>(null);

  const { mappingsState, loadMappings } = useBucketMappings(where);

  const { objects, notice, loading, revalidating, complete, loadingMore, listError, paging, cache, refreshListing, loadMore, loadRest } = useFolderListing(account, where, prefix, search, fail);


  // The address target: once its folder is listed, the object is selected and shown.
  useEffect(() => {
    if (!target) return;
    const hit = objects.find((o) => o.key === target);
    if (!hit) return;
    setSelected(new Set([hit.key]));
    setViewing(hit);
    setTarget(null);
  }, [objects, target]);

  const prefetch = usePrefetch(account, where, cache);


  const setSort = (field: SortField) => {
    const next = nextSort(sort, field);
    setSortState(next);
    writeSetting(LIST_SORT_KEY, JSON.stringify(next));
  };

  // ---- operations ----
  const trash = isTrashPrefix(prefix);
  const shown = useMemo(() => sortObjects(filterObjects(objects, filter), sort), [objects, filter, sort]);
  const selectedObjects = useMemo(() => shown.filter((o) => selected.has(o.key)), [shown, selected]);

  /** Select All: every row of the folder that the filter keeps, once the rest of the folder is listed. */
  const selectAll = async () => {
    if (complete) return setSelected(new Set(shown.map((o) => o.key)));
    const op = tracker.begin(m.listingAll(formatInteger(objects.length)));
    const all = await loadRest((n) => setOperationState((s) => (s && s.status === 'processing' ? { ...s, name: m.listingAll(formatInteger(n)) } : s)));
    op.end(all !== null);
    if (all) setSelected(new Set(filterObjects(all, filter).map((o) => o.key)));
  };

  const run = async <T,>(work: () => Promise<T>): Promise<T> => {
    setBusy(true);
    try {
      return await work();
    } finally {
      setBusy(false);
    }
  };

  const ops = useOperations({
    account,
    where,
    prefix,
    objects,
    trash,
    refresh: () => void refreshListing(false),
    done,
    fail,
    afterDelete: () => {
      setSelected(new Set());
      setViewing(null);
    },
    askConflict,
    uploads: uploadSink,
    dropListings: (w) => {
      for (const a of accounts) if (a.bucketName === w.bucket && a.awsProfile === w.profile) cache.dropBucket(a.id, a.bucketName);
    },
    operation: (name) => tracker.begin(name),
  });

  const confirmDelete = (items: S3Object[]) => {
    if (items.length === 0) return window.alert(m.nothingToDelete);
    setDialog({ kind: 'delete', items });
  };

  const promptFolder = () => {
    if (!where || account?.accessMode === 'read-only') return;
    const name = window.prompt(m.folderPrompt);
    if (name === null) return;
    if (!name.trim()) return window.alert(m.validFolderName);
    void run(() => ops.createFolder(name));
  };

  // In the desktop window the chosen files are uploaded by path, at the back end's own speed;
  // a browser page only has the bytes, which cross the bridge as Base64.
  const chooseFiles = () => {
    if (!where || account?.accessMode === 'read-only') return;
    if (!hasNativeFiles()) return fileInput.current?.click();
    chooseNativeFiles({ title: m.menu.uploadFiles })
      .then((paths) => {
        if (paths && paths.length) void run(() => ops.uploadPaths(paths));
      })
      .catch((error) => fail(errorText(error, m.uploadFailed(''))));
  };

  const openEditor = async (item: S3Object | null) => {
    if (!item) return setDialog({ kind: 'editor', item: null, content: '' });
    const content = await run(() => ops.openText(item));
    if (content !== null) setDialog({ kind: 'editor', item, content });
  };

  const download = (items: S3Object[]) => {
    if (items.length === 1 && !items[0].isFolder) void run(() => ops.download(items[0]));
    else if (items.length > 0) setDialog({ kind: 'archive', items, downloading: true });
  };

  const copyToClipboard = (mode: 'copy' | 'cut') => {
    if (!where || selectedObjects.length === 0) return;
    setClipboard({ objects: selectedObjects, source: where, sourcePrefix: prefix, mode });
  };

  const paste = () => {
    if (!clipboard) return;
    void run(async () => {
      if ((await ops.paste(clipboard)) && clipboard.mode === 'cut') setClipboard(null);
    });
  };

  const { favourites, favouriteHere, toggleFavourite, addFavourite, removeFavourite, renameFavourite } = useFavourites({
    where, prefix, search, account, accounts, profile, done, fail,
    record: ops.favouriteActivity,
    askLabel: (uri) => setDialog({ kind: 'favourite', uri }),
  });

  const { allAccounts, copies, dragItems, dropOn } = useBucketCopies({
    accounts, account, accountId, where, profile, dialog, selected, selectedObjects, cache, done, fail,
    refresh: () => void refreshListing(false),
  });

  const readOnly = account?.accessMode === 'read-only';
  const menuActions: MenuActions = {
    restore: (items) => void run(() => ops.restore(items)),
    remove: confirmDelete,
    archive: (items, downloading) => setDialog({ kind: 'archive', items, downloading }),
    copyUris: (items) => void ops.copyUris(items),
    move: (items) => setDialog({ kind: 'move', items }),
    duplicate: (items) => void run(() => ops.duplicate(items)),
    transfer: (items) => setDialog({ kind: 'transfer', items }),
    open,
    download: (o) => download([o]),
    link: (o) => setDialog({ kind: 'link', item: o }),
    edit: (o) => void openEditor(o),
    toggleFavourite,
    rename: (o) => setDialog({ kind: 'rename', item: o }),
    newFolder: () => setDialog({ kind: 'folder' }),
    upload: chooseFiles,
    paste,
  };
  const menuFor = (o: S3Object) =>
    objectMenu(o, { many: selected.has(o.key) && selected.size > 1 ? selectedObjects : null, trash, readOnly, isFavourite: !!where && favourites.some((f) => f.bucket === where.bucket && f.key === o.key) }, menuActions);
  const folderMenu = backgroundMenu({ readOnly, canPaste: !!clipboard }, menuActions);

  // The list's keys, while the workspace is on screen and nothing that takes typing has the focus.
  const onListKey = (e: globalThis.KeyboardEvent) => {
    // A key the object list took for itself (its Enter, Space, arrows, Backspace) is done.
    if (e.defaultPrevented || typingTarget(e.target)) return;
    const mod = e.ctrlKey || e.metaKey;
    const key = e.key.toLowerCase();
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      confirmDelete(selectedObjects);
    } else if (e.key === 'F2') {
      e.preventDefault();
      if (selectedObjects.length !== 1) window.alert(m.renameOne);
      else setDialog({ kind: 'rename', item: selectedObjects[0] });
    } else if (e.key === 'Enter' && selectedObjects.length === 1) {
      e.preventDefault();
      open(selectedObjects[0]);
    } else if (mod && key === 'a') {
      e.preventDefault();
      void selectAll();
    } else if (mod && key === 'c') {
      if (window.getSelection()?.toString()) return;
      e.preventDefault();
      copyToClipboard('copy');
    } else if (mod && key === 'x') {
      e.preventDefault();
      copyToClipboard('cut');
    } else if (mod && key === 'v') {
      e.preventDefault();
      paste();
    } else if (mod && key === 'n') {
      e.preventDefault();
      promptFolder();
    } else if (mod && key === 'u') {
      e.preventDefault();
      chooseFiles();
    }
  };

  useListKeys(active && !!where && !viewing && !dialog && !conflict, onListKey);

  // History steps by Ctrl+[ / Ctrl+] and the mouse's back and forward buttons; Escape leaves the viewer.
  useWorkspaceKeys(active, (e) => {
    if (dialog || conflict) return;
    if (e instanceof KeyboardEvent) {
      if (typingTarget(e.target)) return;
      if (e.key === 'Escape' && viewing) {
        e.preventDefault();
        closeViewer();
        return;
      }
      const step = historyStepOf(e);
      if (step) {
        e.preventDefault();
        void stepBy(step);
      }
    } else {
      const step = historyStepOf({ button: e.button });
      if (step) {
        e.preventDefault();
        void stepBy(step);
      }
    }
  });

  // Files dropped on the window from the file manager, and the frame's quick actions.
  useNativeEvents({
    drop: (paths) => {
      if (!active || viewing) return;
      void run(() => ops.uploadPaths(paths));
    },
    upload: () => chooseFiles(),
    folder: () => promptFolder(),
  });

  useBucketPicker(accounts, account, onContextChange, selectAccount);

  // ---- layout ----
  const pane = (
    <S3ResourcePane
      profile={profile}
      accounts={accounts}
      accountId={accountId}
      opening={opening}
      favourites={favourites}
      onSelect={selectAccount}
      onRoot={() => navigateTo('')}
      onActivity={() => setActivityOpen(true)}
      onDragOver={(a, e) => e.dataTransfer.types.includes(DRAG_TYPE) && canDropOn(a, accountId) && e.preventDefault()}
      onDrop={dropOn}
      onOpenFavourite={openFavourite}
      onRemoveFavourite={removeFavourite}
      onRenameFavourite={renameFavourite}
      onAddFavourite={() => setDialog({ kind: 'favourite', uri: where ? `s3://${where.bucket}/` : 's3://' })}
    />
  );

  // The rows in view near the end of those loaded, in the list or the gallery: the folder's next page.
  const nextPage = () => {
    if (!listError) void loadMore();
  };
  // In the gallery the shown file is the one opened while it stays selected, else the listing's first selected file.
  const previewed = !viewing || viewMode === 'max' || selected.has(viewing.key) ? viewing : shown.find((o) => !o.isFolder && selected.has(o.key)) ?? null;
  const viewer = previewed && where && (
    <ObjectViewer
      where={where}
      accountName={account?.name}
      object={previewed}
      mode={viewMode}
      focusOnShow={viewerFocus.current}
      onClose={closeViewer}
      onOpenS3Uri={(uri) => void openAddress(uri)}
      onDownload={() => void run(() => ops.download(previewed))}
      onMode={(mode) => {
        viewerFocus.current = 'mode';
        setViewMode(mode);
      }}
    />
  );

  let main;
  if (!account || !where) {
    main = <NoBucket opening={opening} hasBuckets={accounts.length > 0} profile={profile} bucketsState={bucketsState} onRetry={() => void loadProfileBuckets(profile)} />;
  } else if (activityOpen) {
    main = <ActivityLogView onBack={() => setActivityOpen(false)} bucketScope={{ connectionId: account.id, bucket: where.bucket }} />;
  } else if (viewing && viewMode === 'max') {
    main = viewer;
  } else if (viewing) {
    main = (
      <div className="s3-gallery">
        <GalleryFiles
          objects={shown}
          selected={selected}
          onOpen={open}
          onToggle={(o) => setSelected((cur) => {
            const next = new Set(cur);
            if (next.has(o.key)) next.delete(o.key);
            else next.add(o.key);
            return next;
          })}
          menuFor={menuFor}
          onDragItems={dragItems}
          onNearEnd={nextPage}
        />
        {viewer || <EmptyViewer />}
      </div>
    );
  } else {
    main = (
      <ListView
        objects={shown}
        prefix={prefix}
        searching={!!search}
        trash={trash}
        readOnly={readOnly}
        loading={loading}
        revalidating={revalidating}
        notice={notice}
        address={address}
        onAddress={setAddress}
        onOpenAddress={() => void openAddress(address)}
        onResetAddress={() => setAddress(`s3://${where.bucket}/${prefix}`)}
        canBack={history.index > 0}
        canForward={history.index < history.entries.length - 1}
        onBack={() => void stepBy(-1)}
        onForward={() => void stepBy(1)}
        onUp={() => (search ? setSearch(null) : navigateTo(parentPrefix(prefix)))}
        favourite={!!favouriteHere}
        onToggleFavourite={() => toggleFavourite(search?.glob ? search.query : prefix)}
        filter={filter}
        onFilter={setFilter}
        onSearch={() => {
          const text = filter.trim();
          setActivityOpen(false);
          setSelected(new Set());
          setSearch(text ? { query: text, glob: false } : null);
          setFilter('');
        }}
        selected={selected}
        selectedObjects={selectedObjects}
        onSelect={setSelected}
        cut={new Set(clipboard?.mode === 'cut' && clipboard.source.bucket === where.bucket ? clipboard.objects.map((o) => o.key) : [])}
        sort={sort}
        onSort={setSort}
        onOpen={open}
        onPrefetch={prefetch}
        menuFor={menuFor}
        backgroundMenu={folderMenu}
        markFor={(o) => {
          const chip = mappingsState.data ? chipFor(o.key, o.isFolder, where.bucket, mappingsState.data.mappings) : null;
          return chip && <MappingChip chip={chip} onOpen={() => setDialog({ kind: 'mappings', title: `Event mappings · ${o.name}`, entryKey: o.key })} />;
        }}
        onDragItems={dragItems}
        onDownloadSelected={() => download(selectedObjects)}
        onLinkSelected={() => setDialog({ kind: 'link', item: selectedObjects[0] })}
        onDeleteSelected={() => confirmDelete(selectedObjects)}
        onNewFolder={() => setDialog({ kind: 'folder' })}
        onNewFile={() => void openEditor(null)}
        onSelectAll={() => void selectAll()}
        complete={complete}
        loadingMore={loadingMore}
        listError={listError}
        onRetry={() => (paging.current && objects.length > 0 ? void loadMore() : void refreshListing(false))}
        onNearEnd={nextPage}
        focusKey={listFocus}
        onUpload={chooseFiles}
        onEmptyTrash={() => void run(() => ops.emptyTrash())}
        onRefresh={() => void refreshListing(false)}
        mappingsButton={<MappingsButton state={mappingsState} onClick={() => setDialog({ kind: 'mappings', title: `Event mappings · s3://${where.bucket}`, entryKey: null })} />}
      />
    );
  }

  return (
    <S3LinkProvider value={{ open: parentLinks?.open ?? ((uri) => void openAddress(uri)), resolvePath }}>
      <div className="workspace s3" data-workspace="s3">
        <SplitPane leftCollapsed={leftCollapsed || (!!viewing && viewMode === 'max')} leftPaneId="s3-resources" left={<div className="s3__pane">{pane}</div>}>
          <div className="s3__main" style={transfersRoom ? { paddingBottom: transfersRoom } : undefined}>
            {main}
            <OperationOverlay state={operationState} />
            <TransfersPanel
              jobs={copies.jobs}
              uploads={uploads}
              onRetry={copies.retry}
              onClear={copies.clear}
              onClearAll={() => {
                copies.clearAll();
                setUploads((u) => clearFinishedUploads(u));
              }}
              onCancelUpload={(u) => cancelledUploads.add(u.id)}
              onClearUpload={(u) => setUploads((list) => list.filter((x) => x.id !== u.id))}
              onRoom={setTransfersRoom}
            />
          </div>
        </SplitPane>
        <input
          ref={fileInput}
          type="file"
          multiple
          hidden
          aria-label={m.menu.uploadFiles}
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []).map((file) => ({ file, path: file.webkitRelativePath || file.name }));
            e.target.value = '';
            void ops.uploadFiles(files);
          }}
        />
        <S3Dialogs
          dialog={dialog}
          setDialog={setDialog}
          conflict={conflict}
          busy={busy}
          run={run}
          ops={ops}
          trash={trash}
          prefix={prefix}
          objects={objects}
          where={where}
          account={account}
          accountId={accountId}
          allAccounts={allAccounts}
          startCopy={copies.start}
          mappingsState={mappingsState}
          onRefreshMappings={(w) => void loadMappings(w, true)}
          onAddFavourite={addFavourite}
          onRenamed={() => setSelected(new Set())}
          onGoToPath={navigateTo}
        />
      </div>
    </S3LinkProvider>
  );
}

