import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { vpc as commands } from './commands';
import { classifier, type NetworkInterface, type PeeredVpc } from './flowModel';
import { m } from './messages';
import { displayName, type Catalog, type Vpc } from './vpcModel';

// The VPC list of the scope and the chosen VPC with its flow log, network interfaces and peers.
// A list or interface answer that arrives after the scope or the choice moved on is dropped.
// `clear` is called whenever what the analysis read goes away.

export function useVpcCatalog(
  profile: string,
  region: string,
  onContextChange: WorkspaceProps['onContextChange'] | undefined,
  clear: (resetView?: boolean) => void,
) {
  const [catalog, setCatalog] = useState<Catalog | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [listLoading, setListLoading] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [flowLogId, setFlowLogId] = useState<string | null>(null);
  const [interfaces, setInterfaces] = useState<NetworkInterface[]>([]);
  const [peers, setPeers] = useState<PeeredVpc[]>([]);
  const [interfacesFailed, setInterfacesFailed] = useState(false);
  const generation = useRef(0);
  // An interface list that answers after another VPC was chosen is dropped.
  const interfaceLoads = useLatestRequest();

  const loadList = useCallback(
    async (force: boolean) => {
      clear();
      const n = ++generation.current;
      setSelectedId(null);
      setInterfaces([]);
      setPeers([]);
      if (!profile) {
        setCatalog(null);
        return;
      }
      onContextChange?.(null);
      setListLoading(true);
      setListError(null);
      try {
        const answer = (await commands.listFlowLogs(profile, region, force)) as Catalog;
        if (n !== generation.current) return;
        setCatalog(answer);
        onContextChange?.({ resource: 'VPC flow logs', region: answer.region });
      } catch (e) {
        if (n !== generation.current) return;
        setListError(errorText(e, m.listFailed));
      } finally {
        if (n === generation.current) setListLoading(false);
      }
    },
    [profile, region, clear],
  );
  useEffect(() => {
    void loadList(false);
  }, [loadList]);

  const answered = catalog?.region || region;
  const vpcs = catalog?.vpcs ?? [];
  const selected = vpcs.find((v) => v.id === selectedId) ?? null;
  const flowLog = selected?.flowLogs.find((f) => f.id === flowLogId) ?? selected?.flowLogs[0] ?? null;
  const classify = useMemo(() => classifier(interfaces, selected?.cidrs ?? [], peers), [interfaces, selected, peers]);

  const select = useCallback(
    (v: Vpc) => {
      if (v.id === selectedId) return;
      clear(true);
      setSelectedId(v.id);
      setFlowLogId((v.flowLogs.find((f) => f.queryable) ?? v.flowLogs[0])?.id ?? null);
      setInterfaces([]);
      setPeers([]);
      setInterfacesFailed(false);
      onContextChange?.({ resource: displayName(v), region: answered });
      if (!profile) return;
      const n = generation.current;
      const latest = interfaceLoads.begin();
      const current = () => n === generation.current && latest();
      commands
        .listNetworkInterfaces(profile, answered, v.id)
        .then((a) => {
          if (!current()) return;
          const answer = a as { interfaces: NetworkInterface[]; peers: PeeredVpc[] };
          setInterfaces(answer.interfaces);
          setPeers(answer.peers);
        })
        .catch(() => current() && setInterfacesFailed(true));
    },
    [selectedId, profile, answered, interfaceLoads, clear],
  );

  const chooseFlowLog = (id: string) => {
    clear();
    setFlowLogId(id);
  };

  return { catalog, listError, listLoading, loadList, answered, vpcs, selected, selectedId, flowLog, chooseFlowLog, interfaces, interfacesFailed, classify, select };
}
