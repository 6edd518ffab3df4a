import { useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { sqs } from './commands';
import { m } from './messages';
import { mergeFetched, receiveBounds, type SqsMessage } from './sqsModel';

// Peeking and receiving a queue's messages: the receive settings, the one-time consent a fetch
// asks for, the fetch in flight, and the messages kept in memory with the one opened beside them.

export type Fetch = 'peek' | 'receive';

export interface FetchSettings {
  max: number;
  visibility: number;
  wait: number;
}

export function useMessageFetch(profile: string) {
  const [settings, setSettings] = useState<FetchSettings>({ max: receiveBounds.max.initial, visibility: receiveBounds.visibility.initial, wait: receiveBounds.wait.initial });
  const [acknowledged, setAcknowledged] = useState(false);
  const [confirm, setConfirm] = useState<Fetch | null>(null);
  const [fetching, setFetching] = useState<Fetch | null>(null);
  const [fetchError, setFetchError] = useState<string | null>(null);
  const [messages, setMessages] = useState<SqsMessage[]>([]);
  const [fetchedOnce, setFetchedOnce] = useState(false);
  const [search, setSearch] = useState('');
  const [openMessage, setOpenMessage] = useState<SqsMessage | null>(null);
  const fetchRequests = useLatestRequest();
  const fetchingRef = useRef(false);

  /** A new list: what was fetched from the old one goes. */
  const dropMessages = () => {
    fetchRequests.drop();
    setMessages([]);
    setOpenMessage(null);
  };

  /** A new scope: the consent given in the old one no longer holds. */
  const forgetConsent = () => {
    setAcknowledged(false);
    setConfirm(null);
  };

  /** Another queue chosen: everything about the last one's fetches starts over. */
  const leaveQueue = () => {
    fetchRequests.drop();
    fetchingRef.current = false;
    setFetching(null);
    setMessages([]);
    setFetchedOnce(false);
    setOpenMessage(null);
    setAcknowledged(false);
    setConfirm(null);
    setFetchError(null);
  };

  const runFetch = async (kind: Fetch, queueUrl: string, region: string) => {
    if (fetchingRef.current) return;
    fetchingRef.current = true;
    const latest = fetchRequests.begin();
    setConfirm(null);
    setAcknowledged(true);
    setFetching(kind);
    setFetchError(null);
    try {
      const peek = kind === 'peek';
      const answer = (await sqs.receiveMessages(profile, region, queueUrl, settings.max, peek ? 0 : settings.visibility, peek ? 0 : settings.wait, true)) as { messages: SqsMessage[] };
      if (!latest()) return;
      setMessages((kept) => mergeFetched(kept, answer.messages));
      setFetchedOnce(true);
      if (answer.messages.length > 0) setOpenMessage(answer.messages[0]);
    } catch (error) {
      if (latest()) setFetchError(errorText(error, m.fetchFailed));
    } finally {
      if (latest()) {
        setFetching(null);
        fetchingRef.current = false;
      }
    }
  };

  const clearMessages = () => {
    setMessages([]);
    setOpenMessage(null);
  };

  return {
    settings,
    setSettings,
    acknowledged,
    confirm,
    setConfirm,
    fetching,
    fetchError,
    messages,
    fetchedOnce,
    search,
    setSearch,
    openMessage,
    setOpenMessage,
    dropMessages,
    forgetConsent,
    leaveQueue,
    runFetch,
    clearMessages,
  };
}

export type MessageFetch = ReturnType<typeof useMessageFetch>;
