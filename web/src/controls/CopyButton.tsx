import { Check, Copy } from 'lucide-react';
import { IconButton } from '../kit';
import { writeClipboard } from '../lib/clipboard';
import { useFlash } from './useFlash';

export default function CopyButton({ value, label }: { value: string; label: string }) {
  const [copied, flashCopied] = useFlash<true>(1500);
  return (
    <IconButton
      label={copied ? 'Copied' : label}
      icon={copied ? <Check size={14} /> : <Copy size={14} />}
      onClick={async () => {
        try {
          await writeClipboard(value);
          flashCopied(true);
        } catch {
          // a failed write leaves the button as it was
        }
      }}
    />
  );
}
