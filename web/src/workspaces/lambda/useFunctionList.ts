import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import type { WorkspaceProps } from '../../frame/workspaceContext';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { useRecordShown } from '../../tabs/SplitHost';
import { lambda } from './commands';
import { functionMatches, type FunctionFacts } from './lambdaFormat';
import { m } from './messages';
import { useFunctionOpen } from './useFunctionOpen';

// The functions of the profile: the list with its 24-hour figures, the filter over it, and which
// function is open. A reload keeps the open function while it is still listed; an open request
// from elsewhere opens the function it names once a list holds it.

export interface LambdaFunction extends FunctionFacts {
  logGroup: string;
  runtime: string | null;
  memorySize: number | null;
  timeout: number | null;
}

export interface Summary {
  functionName: string;
  invocations: number;
  errors: number;
  errorRate: number | null;
}

/** The 24-hour figures are asked for the first this many listed functions. */
const SUMMARY_LIMIT = 1000;

export function useFunctionList(
  { profile, onContextChange, open: openRequest }: Pick<WorkspaceProps, 'profile' | 'onContextChange' | 'open'>,
  open: LambdaFunction | null,
  setOpen: (fn: LambdaFunction | null) => void,
) {
  const [list, setList] = useState<{ region: string; functions: LambdaFunction[] } | null>(null);
  const [summaries, setSummaries] = useState<Map<string, Summary>>(new Map());
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const requests = useLatestRequest();
  const openRef = useRef(open);
  openRef.current = open;
  const recordShown = useRecordShown();

  const load = useCallback(async (force: boolean) => {
    if (!profile) return;
    const latest = requests.begin();
    setLoading(true);
    try {
      const answer = (await lambda.listFunctions(profile, force)) as { region: string; functions: LambdaFunction[] };
      if (!latest()) return;
      setList(answer);
      setError(null);
      // The open function stays while it is still listed; otherwise the first one opens.
      const current = openRef.current;
      const kept = current && answer.functions.some((f) => f.arn === current.arn) ? current : null;
      const chosen = kept ?? answer.functions[0] ?? null;
      if (chosen !== current) {
        setOpen(chosen);
        if (chosen) recordShown(chosen.arn);
      }
      onContextChange({ resource: chosen?.name ?? m.paneTitle, region: answer.region });
      const names = answer.functions.slice(0, SUMMARY_LIMIT).map((f) => f.name);
      lambda.getFunctionSummaries({ profile, region: answer.region, functionNames: names }).then(
        (r) => latest() && setSummaries(new Map((r as { summaries: Summary[] }).summaries.map((s) => [s.functionName, s]))),
        () => {},
      );
    } catch (e) {
      if (latest()) setError(errorText(e, m.listFailed));
    } finally {
      if (latest()) setLoading(false);
    }
  }, [profile, recordShown]);

  useEffect(() => {
    setList(null);
    setOpen(null);
    openRef.current = null;
    onContextChange(null);
    void load(false);
  }, [profile, load]);

  const shown = useMemo(() => (list?.functions ?? []).filter((f) => functionMatches(f, text)), [list, text]);
  const region = list?.region ?? '';

  useFunctionOpen(openRequest, list?.functions ?? null, (asked) => {
    if (asked !== openRef.current) setOpen(asked);
    // The answer of the list may have recorded its first function before the request was honoured.
    recordShown(asked.arn);
    onContextChange({ resource: asked.name, region });
  });

  /** Opens a function chosen in the list. */
  const choose = (f: LambdaFunction) => {
    setOpen(f);
    onContextChange({ resource: f.name, region });
  };

  return { list, summaries, loading, error, text, setText, shown, region, load, choose };
}

export type FunctionList = ReturnType<typeof useFunctionList>;
