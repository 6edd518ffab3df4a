import { useEffect, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { invalidate } from '../../commands/cache';
import { useDeniedText } from '../../permissions';
import { ecs } from './commands';
import { ecsTimers, familyOf, followVerdict, shortTaskDefinition } from './ecsModel';
import { m } from './messages';
import type { SaveOutcome } from './TaskDefinitionEditor';
import type { EcsResources } from './useEcsResources';
import type { EcsSelection } from './useEcsSelection';

// Deploying a service: the confirmation asked for, the revision chosen, the deployment started,
// the notice that tells how it went, and the follower that describes the service until it ends.

export type Deploy = { kind: 'force' } | { kind: 'revision'; arn: string };
export interface NoticeEntry {
  tone: 'info' | 'error';
  text: string;
  busy?: boolean;
}

export function useRollout(profile: string, res: EcsResources, sel: EcsSelection) {
  const [deploy, setDeploy] = useState<Deploy | null>(null);
  const [choosing, setChoosing] = useState(false);
  const [revisions, setRevisions] = useState<{ arn: string; revision: number | null }[]>([]);
  const [deploying, setDeploying] = useState(false);
  // A role known to be refused ecs:UpdateService cannot deploy; the button says why.
  const deployDenied = useDeniedText('ecs:UpdateService');
  const [following, setFollowing] = useState<number | null>(null);
  const [notice, setNotice] = useState<NoticeEntry | null>(null);
  const { cluster, service, setTab, setEditing } = sel;
  const { answered, describe } = res;

  const startDeployment = async (choice: Deploy) => {
    if (!cluster || !service) return;
    setDeploy(null);
    setDeploying(true);
    try {
      const answer = (await ecs.updateService(profile, answered, cluster.arn, service.arn, choice.kind === 'revision' ? choice.arn : null)) as { taskDefinition: string };
      setNotice({ tone: 'info', text: m.deployStarted(shortTaskDefinition(answer.taskDefinition)), busy: true });
      setTab('overview');
      invalidate(['ecs-services', profile]);
      void describe(cluster, service);
      setFollowing(Date.now());
    } catch (e) {
      setNotice({ tone: 'error', text: errorText(e, m.deployFailed) });
    } finally {
      setDeploying(false);
    }
  };

  const chooseRevision = async () => {
    const current = res.detail.value?.taskDefinition ?? null;
    setChoosing(true);
    setRevisions(current ? [{ arn: current, revision: null }] : []);
    setDeploy(current ? { kind: 'revision', arn: current } : null);
    try {
      const list = (await ecs.listTaskDefinitionRevisions(profile, answered, familyOf(current))) as { arn: string; revision: number | null }[];
      if (list.length) setRevisions(list);
    } catch {
      // The current revision stays the only choice.
    }
  };

  const saved = (outcome: SaveOutcome) => {
    setEditing(false);
    const td = `${outcome.family}:${outcome.revision}`;
    if (outcome.deployError) {
      setNotice({ tone: 'error', text: m.editor.partial(outcome.family, outcome.revision, outcome.deployError) });
      setTab('taskDefinition');
    } else if (outcome.deployed) {
      setNotice({ tone: 'info', text: m.registeredAndDeploying(td), busy: true });
      setTab('overview');
      setFollowing(Date.now());
    } else {
      setNotice({ tone: 'info', text: m.registeredOnly(td) });
      setTab('taskDefinition');
    }
    if (cluster && service) void describe(cluster, service);
  };

  const cancel = () => {
    setDeploy(null);
    setChoosing(false);
  };
  const confirm = (choice: Deploy) => {
    setChoosing(false);
    void startDeployment(choice);
  };

  return { deploy, setDeploy, choosing, revisions, deploying, deployDenied, following, setFollowing, notice, setNotice, chooseRevision, saved, cancel, confirm };
}

export type Rollout = ReturnType<typeof useRollout>;

/** Following a rollout: describe every few seconds until it ends or time is up. */
export function useRolloutFollower(rollout: Rollout, res: EcsResources, sel: EcsSelection) {
  const { following, setFollowing, setNotice } = rollout;
  const { cluster, service, taskStatus } = sel;
  useEffect(() => {
    if (following === null || !cluster || !service) return;
    const started = Date.now();
    const at = res.scopeRef.current;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = async () => {
      const d = await res.describe(cluster, service);
      if (stopped || at !== res.scopeRef.current) return;
      if (d) {
        const verdict = followVerdict(d, Date.now() - started);
        if (verdict.kind === 'ended') {
          setNotice(verdict.state === 'COMPLETED' ? { tone: 'info', text: m.rolloutCompleted } : { tone: 'error', text: m.rolloutEnded(verdict.state) });
          setFollowing(null);
          void res.loadTasks(cluster, service, taskStatus);
          return;
        }
        if (verdict.kind === 'timeout') {
          setNotice({ tone: 'error', text: m.rolloutTimedOut });
          setFollowing(null);
          return;
        }
      }
      timer = setTimeout(tick, ecsTimers.followIntervalMs);
    };
    timer = setTimeout(tick, ecsTimers.followIntervalMs);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [following]);
}
