import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { errorText } from '../../commands/errorText';
import { useAutoRefresh } from '../../controls/RefreshControl';
import { DEFAULT_TIME_RANGE, type TimeRange } from '../../controls/timeRange';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { payloadProblem } from './invokePayload';
import { m } from './messages';
import type { LambdaFunction } from './useFunctionList';
import type { useFunctionTail } from './useFunctionTail';

// What the open function shows below its header: its tabs, or the invocation view of a tail, an
// opened stream or an invoke (with the invoke dialog that starts it and its cancel). A change of
// profile or function goes back to the tabs.

export interface InvokeResult {
  statusCode: number;
  functionError: string | null;
  executedVersion: string | null;
  payload: string;
  payloadTruncated: boolean;
}

type Tail = ReturnType<typeof useFunctionTail>;

export function useInvocations(profile: string, open: LambdaFunction | null, tail: Tail) {
  const [view, setView] = useState<'tabs' | 'invocations'>('tabs');
  const [dialog, setDialog] = useState(false);
  const [response, setResponse] = useState<InvokeResult | null>(null);
  const [invokeError, setInvokeError] = useState<string | null>(null);
  const [invoking, setInvoking] = useState(false);
  /** The id the running invocation was started with, so that it can be cancelled. */
  const invocationRef = useRef<string | null>(null);
  const [openStream, setOpenStream] = useState<string | null>(null);
  const [streamLoading, setStreamLoading] = useState(false);

  useEffect(() => {
    setView('tabs');
    setResponse(null);
    setInvokeError(null);
    setDialog(false);
    setOpenStream(null);
  }, [profile, open?.arn]);

  const streamRequests = useLatestRequest();
  const openStreamView = async (name: string, force = false) => {
    if (!open) return;
    const latest = streamRequests.begin();
    tail.reset();
    setResponse(null);
    setInvokeError(null);
    setOpenStream(name);
    setView('invocations');
    setStreamLoading(true);
    try {
      const answer = (await invoke('get_lambda_log_stream', { profile, logGroup: open.logGroup, logStream: name, forceRefresh: force })) as { records: { timestamp: number; message: string; logStreamName: string; ingestionTime: number }[] };
      if (latest()) tail.loadRecords(answer.records);
    } catch (e) {
      if (latest()) tail.setError(errorText(e, m.streamFailed));
    } finally {
      if (latest()) setStreamLoading(false);
    }
  };

  const startTail = async () => {
    setOpenStream(null);
    setView('invocations');
    try {
      await tail.start();
    } catch {
      // the hook shows the error
    }
  };

  /** The dialog's action: a refusal text for the dialog, or null once the invoke is under way. */
  const runInvoke = async (payload: string): Promise<string | null> => {
    if (invoking || !open) return null;
    const problem = payloadProblem(payload);
    if (problem) return problem;
    setInvoking(true);
    setOpenStream(null);
    setView('invocations');
    try {
      await tail.start();
    } catch (e) {
      setInvoking(false);
      return errorText(e, m.tailStartFailed);
    }
    setDialog(false);
    setResponse(null);
    setInvokeError(null);
    const invocationId = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    invocationRef.current = invocationId;
    try {
      setResponse((await invoke('invoke_lambda_function', { profile, functionArn: open.arn, payload, invocationId })) as InvokeResult);
    } catch (e) {
      setInvokeError(errorText(e, m.invokeFailed));
    } finally {
      invocationRef.current = null;
      setInvoking(false);
    }
    return null;
  };

  /** Stops waiting for the running invocation; its call then answers the cancel sentence. */
  const cancelInvoke = () => {
    const invocationId = invocationRef.current;
    if (invocationId) invoke('cancel_lambda_invocation', { invocationId }).catch(() => undefined);
  };

  /** Leaves the invocation view (once the tail is stopped) for the tabs. */
  const backToTabs = () => {
    tail.reset();
    setResponse(null);
    setInvokeError(null);
    setOpenStream(null);
    setView('tabs');
  };

  return { view, dialog, setDialog, response, invokeError, invoking, openStream, streamLoading, openStreamView, startTail, runInvoke, cancelInvoke, backToTabs };
}

export type Invocations = ReturnType<typeof useInvocations>;

/**
 * The open function's range and refresh: one range for its views (the Insights panel and the log
 * search follow it); a tick makes the search fetch newer events, and a click also re-reads the
 * open stream, or the stream list, past the back end's cache.
 */
export function useFunctionRefresh(autoRefresh: boolean) {
  const [range, setRange] = useState<TimeRange>(DEFAULT_TIME_RANGE);
  const [refreshTick, setRefreshTick] = useState(0);
  const [streamsReload, setStreamsReload] = useState(0);
  const [searchBusy, setSearchBusy] = useState(false);
  const [refreshInterval, setRefreshInterval] = useAutoRefresh('lambda', () => setRefreshTick((t) => t + 1), autoRefresh);
  const tick = () => setRefreshTick((t) => t + 1);
  const reloadStreams = () => setStreamsReload((n) => n + 1);
  return { range, setRange, refreshTick, tick, streamsReload, reloadStreams, searchBusy, setSearchBusy, refreshInterval, setRefreshInterval };
}
