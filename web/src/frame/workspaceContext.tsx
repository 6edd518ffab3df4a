import { useEffect, useRef } from 'react';
import type { OpenRequest, Scope } from '../tabs/scope';

export interface WorkspaceContextValue {
  resource: string;
  region: string;
  /** A workspace whose resources are chosen in the title bar (S3's buckets): the options, the chosen one and the choice. */
  buckets?: { value: string; label: string }[];
  bucket?: string;
  chooseBucket?: (value: string) => void;
}

/**
 * Whether two reports of a workspace's context say the same. Workspaces report a fresh object
 * from their effects; taking an equal one as a change would render the frame again, hand the
 * workspace a new callback and have it report again, without end.
 */
export function sameContext(a: WorkspaceContextValue | null | undefined, b: WorkspaceContextValue | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.resource === b.resource && a.region === b.region && a.bucket === b.bucket && a.chooseBucket === b.chooseBucket &&
    (a.buckets === b.buckets || (!!a.buckets && !!b.buckets && a.buckets.length === b.buckets.length &&
      a.buckets.every((x, i) => x.value === b.buckets![i].value && x.label === b.buckets![i].label)));
}

/** What every hosted workspace receives from the frame. */
export interface WorkspaceProps {
  id: string;
  profile: string;
  region?: string;
  leftCollapsed: boolean;
  onContextChange: (context: WorkspaceContextValue | null) => void;
  open: OpenRequest | null;
  profiles?: readonly string[];
  onSwitchScope?: (profile: string, region: string) => void;
  scope?: Scope | null;
}

export { useWorkspaceActive, WorkspaceActiveProvider } from '../lib/workspaceActive';

/** Selects the requested item once per new nonce, as soon as it is among the items. */
export function useOpenRequest<T>(open: OpenRequest | null | undefined, items: readonly T[], idOf: (item: T) => string, select: (item: T) => void): void {
  const handled = useRef<number | null>(null);
  const latest = useRef(select);
  latest.current = select;
  useEffect(() => {
    if (!open || handled.current === open.nonce) return;
    const item = items.find((i) => idOf(i) === open.id);
    if (item === undefined) return;
    handled.current = open.nonce;
    latest.current(item);
  }, [open, items, idOf]);
}
