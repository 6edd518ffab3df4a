import { invoke, isInsideShell } from '../bridge';

/** Writes text to the clipboard: through the shell inside the application, else the browser's. */
export async function writeClipboard(text: string, label?: string): Promise<void> {
  if (isInsideShell()) {
    await invoke('plugin:clipboard-manager|write_text', label === undefined ? { text } : { text, label });
    return;
  }
  await navigator.clipboard.writeText(text);
}
