import { useEffect, useRef, useState } from 'react';

// Which tab of a cluster is open and what the tabs remember while it stays open: the Kafka tabs
// already visited (they mount on their first visit and then stay mounted for the cluster), the
// broker source, the topic filter, and the topic sent to the messages tab.

export type Tab = 'overview' | 'brokers' | 'topics' | 'connect' | 'configuration' | 'operations' | 'messages' | 'groups';

export function useMskTabs() {
  const [tab, setTab] = useState<Tab>('overview');
  const [topicFilter, setTopicFilter] = useState('');
  const [internalTopics, setInternalTopics] = useState(false);
  const [brokerSource, setBrokerSource] = useState<'aws' | 'kafka'>('aws');
  const [browse, setBrowse] = useState<{ topic: string; nonce: number } | null>(null);
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(new Set());
  useEffect(() => {
    if ((tab === 'messages' || tab === 'groups') && !visited.has(tab)) setVisited(new Set([...visited, tab]));
  }, [tab, visited]);
  const browseNonce = useRef(0);

  const browseTopic = (name: string) => {
    browseNonce.current += 1;
    setBrowse({ topic: name, nonce: browseNonce.current });
    setTab('messages');
  };

  /** Forgets what belonged to the cluster that was open. */
  const clearCluster = () => {
    setBrowse(null);
    setVisited(new Set());
  };

  return { tab, setTab, topicFilter, setTopicFilter, internalTopics, setInternalTopics, brokerSource, setBrokerSource, browse, browseTopic, visited, clearCluster };
}

export type MskTabs = ReturnType<typeof useMskTabs>;
