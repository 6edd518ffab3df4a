import { useCallback, useEffect, useRef, useState } from 'react';
import type { AddressClass } from './flowModel';
import { runFlowQuery } from './flowPoller';
import { analysisEndBanner, analysisOf, ANALYSIS_KINDS, type Analysis, type AnalysisTab, type FlowLog, type Results, type Started } from './vpcModel';

// One flow log's analysis: the three queries of a run and their progress, the result, the banner
// that tells how a run ended, and which tab and resource of the result are shown. The records
// tab's query shares the abort so that leaving a flow log stops both.

export function useFlowAnalysis() {
  const [range, setRange] = useState(60);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<{ bytes: number; records: number }>({ bytes: 0, records: 0 });
  const [analysis, setAnalysis] = useState<Analysis | null>(null);
  const [banner, setBanner] = useState<{ tone: 'info' | 'error'; text: string } | null>(null);
  const [tab, setTab] = useState<AnalysisTab>('overview');
  const [resource, setResource] = useState<AddressClass | null>(null);
  const analysisAbort = useRef<AbortController | null>(null);
  const recordsAbort = useRef<AbortController | null>(null);

  const abortAll = useCallback(() => {
    analysisAbort.current?.abort();
    recordsAbort.current?.abort();
  }, []);
  useEffect(() => () => abortAll(), [abortAll]);

  /** Stops what runs and drops the result; a new VPC also starts on the overview with no resource. */
  const clear = useCallback(
    (resetView = false) => {
      abortAll();
      setAnalysis(null);
      setBanner(null);
      if (resetView) {
        setTab('overview');
        setResource(null);
      }
    },
    [abortAll],
  );

  const run = async (profile: string | null | undefined, region: string, flowLog: FlowLog | null) => {
    if (!profile || !flowLog?.queryable || running) return;
    analysisAbort.current?.abort();
    const controller = new AbortController();
    analysisAbort.current = controller;
    setRunning(true);
    setResource(null);
    setBanner(null);
    setProgress({ bytes: 0, records: 0 });
    const seen: Record<string, { bytes: number; records: number }> = {};
    const runs = ANALYSIS_KINDS.map((kind) =>
      runFlowQuery(profile, region, { flowLogId: flowLog.id, kind, rangeMinutes: range }, {
        signal: controller.signal,
        onProgress: (r) => {
          if (controller.signal.aborted) return;
          const res = r as Results;
          seen[kind] = { bytes: res.bytesScanned ?? 0, records: res.recordsScanned ?? 0 };
          const sum = Object.values(seen).reduce((a, b) => ({ bytes: a.bytes + b.bytes, records: a.records + b.records }), { bytes: 0, records: 0 });
          setProgress(sum);
        },
      }),
    );
    try {
      const done = await Promise.all(runs.map((p) => p.catch((e) => {
        controller.abort();
        throw e;
      })));
      if (controller.signal.aborted && analysisAbort.current !== controller) return;
      setAnalysis(analysisOf(done as unknown as { started: Started; results: Results }[], range));
      setTab('overview');
    } catch (e) {
      if (analysisAbort.current !== controller) return;
      // Every query has given up by now; those whose stop failed may still run.
      const settled = await Promise.allSettled(runs);
      if (analysisAbort.current !== controller) return;
      setBanner(analysisEndBanner(e, settled));
    } finally {
      if (analysisAbort.current === controller) setRunning(false);
    }
  };

  const cancel = () => analysisAbort.current?.abort();

  return { cancel, range, setRange, running, progress, analysis, banner, setBanner, tab, setTab, resource, setResource, recordsAbort, clear, run };
}
