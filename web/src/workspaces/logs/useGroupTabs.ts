import { useState } from 'react';
import { type TimeRange } from '../../controls/TimeRangePicker';
import { m } from './messages';

// The tabs of the open groups and what each is asked to show: the time range Search and
// Insights share, the tail's stream and pattern, the stream an open request names, and the
// ticks that make the search fetch newer events.

export type Tab = keyof typeof m.tabs;

export function useGroupTabs() {
  const [tab, setTab] = useState<Tab>('search');
  const [tailStream, setTailStream] = useState<{ name: string; nonce: number } | null>(null);
  const [range, setRange] = useState<TimeRange>({ preset: '1h' });
  const [tailPattern, setTailPattern] = useState('');
  const [searchNonce, setSearchNonce] = useState(0);
  // Why a running Insights query ended when the scope changed, kept past the view it ran in.
  const [insightsStopped, setInsightsStopped] = useState<string | null>(null);
  // A stream an open request asked for, read by the Streams view.
  const [streamRequest, setStreamRequest] = useState<{ group: string; name: string; nonce: number } | null>(null);
  const [refreshTick, setRefreshTick] = useState(0);
  const [searchBusy, setSearchBusy] = useState(false);

  // The search's refresh: each tick (a click or the auto-refresh period) fetches newer events.
  const followSearch = () => setRefreshTick((t) => t + 1);
  /** Runs the search pattern again, as a favourite applied does. */
  const applySearch = () => setSearchNonce((n) => n + 1);

  const showStream = (group: string, name: string, nonce: number) => {
    setStreamRequest({ group, name, nonce });
    setTab('streams');
  };
  const tailOne = (name: string) => {
    setTailStream({ name, nonce: Date.now() });
    setTab('tail');
  };

  /** A group was opened: what the former one's views asked goes. */
  const forgetOpened = () => {
    setInsightsStopped(null);
    setStreamRequest(null);
  };
  /** The scope changed. */
  const clear = () => {
    setTailStream(null);
    setStreamRequest(null);
  };

  return {
    tab,
    setTab,
    tailStream,
    range,
    setRange,
    tailPattern,
    setTailPattern,
    searchNonce,
    applySearch,
    insightsStopped,
    setInsightsStopped,
    streamRequest,
    showStream,
    tailOne,
    refreshTick,
    followSearch,
    searchBusy,
    setSearchBusy,
    forgetOpened,
    clear,
  };
}

export type GroupTabs = ReturnType<typeof useGroupTabs>;
