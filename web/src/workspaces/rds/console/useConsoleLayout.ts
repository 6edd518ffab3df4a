import { useRef, useState } from 'react';
import { usePointerDrag } from '../../../lib/usePointerDrag';
import { clampResultsHeight, readResultsHeight, resultsModeAfterKey, RESULTS_HEIGHT_KEY, type ResultsMode } from './model';

// The console's layout: the results shown, hidden or maximised (from the buttons and the
// keyboard), their height dragged or stepped and remembered, and the side tool window.

const TOOL_KEY = 'calderix.rds.consoleToolWindow';

export type Tool = 'schema' | 'history' | 'none';
function readTool(): Tool {
  const v = globalThis.localStorage?.getItem(TOOL_KEY);
  return v === 'history' || v === 'none' ? v : 'schema';
}

export function useResultsLayout() {
  const [resultsMode, setResultsMode] = useState<ResultsMode>('normal');
  const [resultsHeight, setResultsHeight] = useState(() => readResultsHeight(globalThis.localStorage?.getItem(RESULTS_HEIGHT_KEY) ?? null));
  const mainRef = useRef<HTMLDivElement>(null);
  const resize = (height: number) => {
    const next = clampResultsHeight(height, mainRef.current?.clientHeight ?? 0);
    setResultsHeight(next);
    globalThis.localStorage?.setItem(RESULTS_HEIGHT_KEY, String(next));
  };
  // Dragging the handle up grows the results, down shrinks them.
  const dragFrom = useRef(resultsHeight);
  const startDrag = usePointerDrag({
    onStart: () => {
      dragFrom.current = resultsHeight;
    },
    onMove: ({ dy }) => resize(dragFrom.current - dy),
  });
  const onKeyDown = (e: React.KeyboardEvent) => {
    const next = resultsModeAfterKey(resultsMode, e);
    if (next === null) return;
    e.preventDefault();
    setResultsMode(next);
  };
  // Stable: the setter alone.
  const revealRef = useRef(() => setResultsMode((mode) => (mode === 'hidden' ? 'normal' : mode)));
  return { resultsMode, setResultsMode, resultsHeight, resize, startDrag, onKeyDown, mainRef, revealResults: revealRef.current };
}

/** The side tool window, remembered; choosing the open one closes it. */
export function useToolWindow(onHistoryShown: () => void) {
  const [tool, setTool] = useState<Tool>(readTool);
  const chooseTool = (next: Tool) => {
    const value = tool === next ? 'none' : next;
    setTool(value);
    globalThis.localStorage?.setItem(TOOL_KEY, value);
    if (value === 'history') onHistoryShown();
  };
  return { tool, chooseTool };
}
