import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { kafka } from './commands';
import { m } from './messages';

export interface TopicRow {
  name: string;
  internal: boolean;
  partitions: number;
}

/**
 * The topics the messages tab offers: listed once per tunnel and "Internal" setting while the tab
 * is shown; a failure retries on the next visit. Leaving the tab does not drop an answer on its
 * way: only a newer listing does.
 */
export function useKafkaTopics({ tunnelId, active, onError }: { tunnelId: string; active: boolean; onError: (text: string) => void }) {
  const [topics, setTopics] = useState<TopicRow[] | null>(null);
  const [topicsLoading, setTopicsLoading] = useState(false);
  const [topicsFailed, setTopicsFailed] = useState(false);
  const [internal, setInternal] = useState(false);
  const topicsFor = useRef<string | null>(null);

  const topicsRequest = useRef(0);
  useEffect(() => {
    const key = `${tunnelId}|${internal}`;
    if (!active || (topicsFor.current === key && !topicsFailed)) return;
    topicsFor.current = key;
    const request = ++topicsRequest.current;
    const latest = () => request === topicsRequest.current;
    setTopicsLoading(true);
    setTopicsFailed(false);
    kafka
      .listTopics(tunnelId, internal)
      .then((t) => latest() && setTopics(t as TopicRow[]))
      .catch((e) => {
        if (!latest()) return;
        setTopicsFailed(true);
        setTopics(null);
        onError(errorText(e, m.topicsFailed));
      })
      .finally(() => latest() && setTopicsLoading(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, tunnelId, internal]);

  return { topics, topicsLoading, internal, setInternal };
}
