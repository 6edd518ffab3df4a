import { useCallback, useEffect, useMemo, useRef } from 'react';
import { listen, WINDOW_EVENTS } from '../../bridge';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import type { S3Account } from './s3Model';

// The workspace's ties to the window: its keys (the list's while it has them, the history steps
// and Escape while the workspace is on screen), files dropped from the file manager and the
// frame's quick actions, and the title bar's bucket picker. Each takes its handlers afresh on
// every render and listens once.

/** Typing in these takes the keys the list would otherwise act on. */
export function typingTarget(at: EventTarget | null): boolean {
  const el = at as HTMLElement | null;
  if (!el?.closest) return false;
  // The object list is a grid too, but its keys are the workspace's (Delete, F2, Control+C…).
  if (el.closest('textarea, select, [contenteditable="true"], [role="dialog"], [role="menu"], [role="grid"]:not(.s3-list__table)')) return true;
  return !!el.closest('input') && (el as HTMLInputElement).type !== 'checkbox';
}

/** The list's keys on the window while `keysOn`. */
export function useListKeys(keysOn: boolean, onKey: (e: globalThis.KeyboardEvent) => void) {
  const listKeys = useRef(onKey);
  listKeys.current = onKey;
  useEffect(() => {
    if (!keysOn) return;
    const handler = (e: globalThis.KeyboardEvent) => listKeys.current(e);
    window.addEventListener('keydown', handler);
    return () => window.removeEventListener('keydown', handler);
  }, [keysOn]);
}

/** Keys and mouse buttons on the window while the workspace is on screen. */
export function useWorkspaceKeys(active: boolean, onEvent: (e: KeyboardEvent | MouseEvent) => void) {
  const globalKeys = useRef(onEvent);
  globalKeys.current = onEvent;
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => globalKeys.current(e);
    const onMouse = (e: MouseEvent) => globalKeys.current(e);
    window.addEventListener('keydown', onKey);
    window.addEventListener('mouseup', onMouse);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mouseup', onMouse);
    };
  }, [active]);
}

export interface NativeHandlers {
  drop: (paths: string[]) => void;
  upload: () => void;
  folder: () => void;
}

/** Files dropped on the window from the file manager, and the frame's quick actions. */
export function useNativeEvents(handlers: NativeHandlers) {
  const native = useRef(handlers);
  native.current = handlers;
  useEffect(() => {
    const offs: (() => void)[] = [];
    let gone = false;
    const keep = (p: Promise<() => void>, failure: string) => p.then((u) => (gone ? u() : offs.push(u))).catch((e) => console.warn(failure, e));
    keep(listen<{ paths: string[] }>(WINDOW_EVENTS.DRAG_DROP, (e) => Array.isArray(e.payload?.paths) && native.current.drop(e.payload.paths)), 'Failed to listen for file drops:');
    keep(listen('quick-upload', () => native.current.upload()), 'Failed to listen for quick-upload:');
    keep(listen('new-folder', () => native.current.folder()), 'Failed to listen for new-folder:');
    return () => {
      gone = true;
      offs.forEach((u) => u());
    };
  }, []);
}

/** The title bar's bucket picker and resource text. */
export function useBucketPicker(accounts: S3Account[], account: S3Account | null, onContextChange: WorkspaceProps['onContextChange'], selectAccount: (a: S3Account) => void) {
  const chooseRef = useRef((id: string) => {
    void id;
  });
  chooseRef.current = (id: string) => {
    const a = accounts.find((x) => x.id === id);
    if (a) selectAccount(a);
  };
  const chooseBucket = useCallback((id: string) => chooseRef.current(id), []);
  // Built once per list of buckets, not on every render: a profile may have tens of thousands.
  const pickerKey = useMemo(() => accounts.map((a) => `${a.id}\u0000${a.name}`).join('\u0001'), [accounts]);
  useEffect(() => {
    onContextChange(
      account || accounts.length
        ? {
            resource: account?.bucketName ?? '',
            region: account?.region ?? '',
            buckets: accounts.map((a) => ({ value: a.id, label: a.name === a.bucketName ? a.bucketName : `${a.name} · ${a.bucketName}` })),
            bucket: account?.id ?? '',
            chooseBucket,
          }
        : null,
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [account?.bucketName, account?.region, account?.id, pickerKey, onContextChange, chooseBucket]);
}
