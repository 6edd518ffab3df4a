import { useState } from 'react';
import type { NewWidgetPin } from '../../background/widgetPins';
import { writeClipboard } from '../../lib/clipboard';
import type { Starring } from './CloudWatchDialogs';

// Which of the workspace's dialogs is open and for what, and the short-lived "copied" mark of the
// Copy JSON button.

export function useDashboardDialogs() {
  const [naming, setNaming] = useState<{ title: string; initial: string; body: string } | null>(null);
  const [adding, setAdding] = useState(false);
  const [proposed, setProposed] = useState<NewWidgetPin | null>(null);
  const [starring, setStarring] = useState<Starring | null>(null);
  const [copied, setCopied] = useState(false);

  const copyBody = (body: string | null) => {
    if (body === null) return;
    void writeClipboard(body).then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    });
  };

  return { naming, setNaming, adding, setAdding, proposed, setProposed, starring, setStarring, copied, copyBody };
}
