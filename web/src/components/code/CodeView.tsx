import { lazy, Suspense } from 'react';
import type { CodeEditorProps } from './CodeEditor';

const CodeEditor = lazy(() => import('./CodeEditor'));

/** The code viewer host: loads the editor on first use and shows an empty box until then. */
export function CodeView(props: CodeEditorProps & { className?: string; style?: React.CSSProperties }) {
  const { className, style, ...rest } = props;
  return (
    <div className={['code-view', className].filter(Boolean).join(' ')} style={style}>
      <Suspense fallback={<div className="code-view__placeholder" aria-label={props.label} />}>
        <CodeEditor key={props.documentId ?? 'doc'} {...rest} />
      </Suspense>
    </div>
  );
}

export function jsonViewHeight(lines: number, maxHeight = 260): number {
  return Math.min(maxHeight, Math.max(44, lines * 19 + 12));
}

export function JsonView({ value, label, language = 'json', maxHeight = 260, lines }: {
  value: string;
  label: string;
  language?: string;
  maxHeight?: number;
  lines?: number;
}) {
  const count = lines ?? value.split('\n').length;
  return <CodeView value={value} label={label} language={language} readOnly wrap style={{ height: jsonViewHeight(count, maxHeight) }} />;
}
