import { Check } from 'lucide-react';
import type { ReactNode } from 'react';
import { ContextMenu } from '../kit';
import { writeClipboard } from '../lib/clipboard';
import { useFlash } from './useFlash';
import { visibleText } from '../lib/visibleText';

export interface ExtraCopy {
  label: string;
  value: string | null | undefined;
}

export function copyTitleTooltip(value: string, extras: readonly ExtraCopy[]): string {
  const base = `${value}\nClick to copy the name`;
  return extras.length ? `${base} · right-click to copy ${extras.map((e) => e.label).join(', ')}` : base;
}

export default function CopyTitle({ value, copies = [], id, size = 'title', children }: {
  value: string;
  copies?: readonly ExtraCopy[];
  id?: string;
  size?: 'title' | 'body';
  children?: ReactNode;
}) {
  const [done, flashDone] = useFlash<string>(1500);
  const extras = copies.filter((c): c is { label: string; value: string } => !!c.value && c.value !== value);
  const copy = async (text: string, label: string) => {
    try {
      await writeClipboard(text);
      flashDone(`Copied ${label}`);
    } catch {
      // nothing changes on a failed write
    }
  };
  const Heading = size === 'title' ? 'h2' : 'h3';
  const button = (
    <button type="button" className="btn btn--ghost" title={visibleText(copyTitleTooltip(value, extras))} onClick={() => void copy(value, 'name')} style={{ maxWidth: '100%', fontWeight: 600 }}>
      {done ? (
        <>
          <Check size={13} aria-hidden />
          {done}
        </>
      ) : (
        <span style={{ overflow: 'hidden', textOverflow: 'ellipsis' }}>{children ?? visibleText(value)}</span>
      )}
    </button>
  );
  return (
    <Heading id={id} style={{ margin: 0, minWidth: 0, fontSize: size === 'title' ? 'var(--text-title)' : 'var(--text-body)' }}>
      <ContextMenu entries={extras.length ? [{ label: 'Copy name', onSelect: () => void copy(value, 'name') }, ...extras.map((e) => ({ label: `Copy ${e.label}`, onSelect: () => void copy(e.value, e.label) }))] : []}>
        {button}
      </ContextMenu>
      <span className="sr-only" aria-live="polite">{done ?? ''}</span>
    </Heading>
  );
}
