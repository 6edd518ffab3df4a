import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import { IconButton } from '../kit';
import { writeClipboard } from '../lib/clipboard';

export default function CopyButton({ value, label }: { value: string; label: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <IconButton
      label={copied ? 'Copied' : label}
      icon={copied ? <Check size={14} /> : <Copy size={14} />}
      onClick={async () => {
        try {
          await writeClipboard(value);
          setCopied(true);
          setTimeout(() => setCopied(false), 1500);
        } catch {
          // a failed write leaves the button as it was
        }
      }}
    />
  );
}
