import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { ec2 } from './commands';
import { ACTIONS, displayName, ec2Timers, elapsedSeconds, extendPath, followVerdict, type Ec2Action, type InstanceSummary } from './ec2Model';
import type { Instances } from './useInstances';
import { m } from './messages';

// What is done to the chosen instance: a state change, then following it with a read every few
// seconds until it settles; opening a terminal session; and the notices each of these leaves.

export interface NoticeEntry {
  instance: string;
  tone: 'info' | 'error';
  text: string;
  busy?: boolean;
  links?: { name: string; url: string }[];
}

export interface Following {
  instance: string;
  path: string[];
  settle: string;
  doing: string;
  name: string;
}

type Needs = Pick<Instances, 'selected' | 'detail' | 'answeredRegion' | 'setConfirm' | 'loadList' | 'describe' | 'mergeState'>;

export function useInstanceActions(profile: string, region: string, { selected, detail, answeredRegion, setConfirm, loadList, describe, mergeState }: Needs) {
  const [acting, setActing] = useState(false);
  const [following, setFollowing] = useState<Following | null>(null);
  const [notices, setNotices] = useState<NoticeEntry[]>([]);
  const scopeKey = `${profile}|${region}`;
  const scopeRef = useRef(scopeKey);
  scopeRef.current = scopeKey;

  // A new scope: nothing followed or told of in the old one carries over.
  useEffect(() => {
    setFollowing(null);
    setNotices([]);
  }, [scopeKey]);

  const notify = (entry: NoticeEntry) => setNotices((list) => [...list.filter((e) => e.instance !== entry.instance), entry]);
  const dismiss = (entry: NoticeEntry) => setNotices((list) => list.filter((e) => e !== entry));

  // Following a state change: one read every few seconds until it settles.
  useEffect(() => {
    if (!following) return;
    const startedAt = Date.now();
    const scope = scopeRef.current;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let path = following.path;
    const finish = (entry: NoticeEntry | null) => {
      if (entry) notify(entry);
      setFollowing(null);
      void loadList(true);
      if (selected && selected.id === following.instance) void describe(following.instance);
    };
    const tick = async () => {
      if (stopped) return;
      try {
        const row = (await ec2.getInstanceState(profile, answeredRegion, following.instance)) as InstanceSummary;
        if (stopped || scope !== scopeRef.current) return;
        mergeState(row);
        path = extendPath(path, row.state);
        setFollowing((f) => (f ? { ...f, path } : f));
        const elapsed = Date.now() - startedAt;
        const verdict = followVerdict(row.state, following.settle, elapsed);
        const joined = path.join(' → ');
        if (verdict.kind === 'settled') return finish({ instance: following.instance, tone: 'info', text: m.settled(following.name, joined, elapsedSeconds(elapsed)) });
        if (verdict.kind === 'unexpected') return finish({ instance: following.instance, tone: 'error', text: m.unexpected(following.name, row.state, following.settle, joined) });
        if (verdict.kind === 'timeout') return finish({ instance: following.instance, tone: 'error', text: m.stillAfter(following.name, row.state) });
        timer = setTimeout(tick, ec2Timers.followIntervalMs);
      } catch (error) {
        if (!stopped && scope === scopeRef.current) finish({ instance: following.instance, tone: 'error', text: errorText(error, m.readStateFailed) });
      }
    };
    timer = setTimeout(tick, ec2Timers.followIntervalMs);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
    // Started once per change; the path it extends lives in the closure.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [following?.instance, following?.settle]);

  const runAction = async (action: Ec2Action) => {
    if (!selected) return;
    const info = ACTIONS[action];
    const name = displayName((detail as InstanceSummary | null) ?? selected);
    const current = (detail?.state as string | undefined) ?? selected.state;
    setConfirm(null);
    if (current !== info.needs) {
      notify({ instance: selected.id, tone: 'error', text: m.wrongState(name, current, info.label, info.needs) });
      return;
    }
    const scope = scopeRef.current;
    const id = selected.id;
    setActing(true);
    try {
      const answer = (await ec2.runAction(profile, answeredRegion, id, action)) as { previousState?: string | null; currentState?: string | null } | null;
      if (scope !== scopeRef.current) return;
      if (action === 'reboot') {
        notify({ instance: id, tone: 'info', text: m.rebootRequested(name) });
        void describe(id);
        return;
      }
      const now = answer?.currentState ?? (action === 'start' ? 'pending' : 'stopping');
      mergeState({ id, state: now });
      setFollowing({ instance: id, path: extendPath([answer?.previousState ?? current], now), settle: info.settles as string, doing: info.doing, name });
    } catch (error) {
      if (scope === scopeRef.current) notify({ instance: id, tone: 'error', text: errorText(error, m.actionFailed(info.label)) });
    } finally {
      setActing(false);
    }
  };

  const openTerminal = async () => {
    if (!selected) return;
    const id = selected.id;
    try {
      const answer = (await ec2.openSsmSession(profile, answeredRegion, id)) as { opened: boolean; missing: { name: string; installUrl: string }[] };
      if (answer.opened) notify({ instance: id, tone: 'info', text: m.opened });
      else notify({ instance: id, tone: 'error', text: m.missingTools(answer.missing.map((t) => t.name)), links: answer.missing.map((t) => ({ name: t.name, url: t.installUrl })) });
    } catch (error) {
      notify({ instance: id, tone: 'error', text: errorText(error, m.terminalFailed) });
    }
  };

  return { acting, following, notices, dismiss, runAction, openTerminal };
}

export type InstanceActions = ReturnType<typeof useInstanceActions>;
