import { useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { logs } from './commands';
import { arnLike, detailsKnown, type LogGroup } from './logsModel';
import { m } from './messages';

// The group open in the main pane and the groups checked in the list. Opening a group whose
// details a pattern search left out describes it; what describe read is kept per group name
// for the profile and region.

interface OpenGroupInput {
  profile: string;
  region: string;
  groups: LogGroup[] | null;
  onContextChange: WorkspaceProps['onContextChange'];
  /** Called whenever a group is opened, for the views to forget what the former one asked. */
  onOpened: () => void;
}

export function useOpenGroup({ profile, region, groups, onContextChange, onOpened }: OpenGroupInput) {
  const [open, setOpen] = useState<LogGroup | null>(null);
  const [checked, setChecked] = useState<string[]>([]);
  const [groupError, setGroupError] = useState<string | null>(null);
  // Details read by describe, kept per group name for the session of this profile and region.
  const details = useRef(new Map<string, LogGroup>());
  const describing = useLatestRequest();

  const openGroup = (g: LogGroup, only = true) => {
    const known = details.current.get(g.name) ?? g;
    setOpen(known);
    setGroupError(null);
    onOpened();
    if (only) setChecked([g.name]);
    onContextChange({ resource: g.name, region });
    if (!detailsKnown(known)) {
      const latest = describing.begin();
      // A late answer of a former profile or region goes to that scope's map, no longer used.
      const cache = details.current;
      logs.describeGroup(profile, region, g.name).then(
        (d) => {
          const read = d as LogGroup;
          cache.set(g.name, read);
          if (latest()) setOpen((cur) => (cur?.name === g.name ? read : cur));
        },
        (e) => {
          if (latest()) setGroupError(errorText(e, m.describeFailed));
        },
      );
    }
  };
  const groupNamed = (name: string): LogGroup => groups?.find((g) => g.name === name) ?? { name, arn: '', storedBytes: null, retentionDays: null, logGroupClass: null };

  // The groups worked on: the checked ones, else the open one.
  const worked = useMemo(() => {
    const names = checked.length ? checked : open ? [open.name] : [];
    return names.map((name) => {
      const g = groups?.find((x) => x.name === name) ?? (open?.name === name ? open : null);
      return { name, arn: g?.arn || arnLike(groups ?? [], name) };
    });
  }, [checked, open, groups]);
  const workedNames = worked.map((g) => g.name);

  const toggleChecked = (g: LogGroup) => {
    setChecked((c) => (c.includes(g.name) ? c.filter((n) => n !== g.name) : [...c, g.name]));
    if (!open) openGroup(g, false);
  };

  /** Closes the group and forgets the details read: the scope changed. */
  const clear = () => {
    setOpen(null);
    setChecked([]);
    setGroupError(null);
    details.current = new Map();
    describing.drop();
  };

  return { open, checked, setChecked, groupError, openGroup, groupNamed, worked, workedNames, toggleChecked, clear };
}

export type OpenGroup = ReturnType<typeof useOpenGroup>;
