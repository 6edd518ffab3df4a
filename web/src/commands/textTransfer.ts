import { invoke, isInsideShell } from '../bridge';

const TYPES: Record<string, string> = {
  csv: 'text/csv',
  json: 'application/json',
  jsonl: 'application/x-ndjson',
  txt: 'text/plain',
};

export function downloadBlob(fileName: string, contents: string, type: string): void {
  const url = URL.createObjectURL(new Blob([contents], { type: `${type};charset=utf-8` }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** Saves text as a file: through the back end inside the application, as a download outside it. */
export async function exportText(fileName: string, contents: string, extension = 'csv'): Promise<unknown> {
  if (isInsideShell()) return invoke('export_text_file', { fileName, contents, extension });
  downloadBlob(fileName, contents, TYPES[extension] ?? TYPES.csv);
  return fileName;
}

export interface ImportedText {
  fileName: string;
  contents: string;
  error?: string;
}

const MAX_IMPORT = 1024 * 1024;

export async function importText(extension = 'json', remember = false): Promise<unknown> {
  if (isInsideShell()) return invoke('import_text_file', { extension, remember });
  return new Promise<ImportedText[]>((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = `.${extension}`;
    input.multiple = true;
    input.addEventListener('cancel', () => resolve([]));
    input.addEventListener('change', async () => {
      const files = Array.from(input.files ?? []);
      resolve(
        await Promise.all(
          files.map(async (f) =>
            f.size > MAX_IMPORT ? { fileName: f.name, contents: '', error: 'The file is larger than 1 MB' } : { fileName: f.name, contents: await f.text() },
          ),
        ),
      );
    });
    input.click();
  });
}

export function rereadImportSource(sourceId: string): Promise<unknown> {
  return invoke('reread_import_source', { sourceId });
}

export async function forgetImportSource(sourceId: string): Promise<void> {
  if (!isInsideShell()) return;
  await invoke('forget_import_source', { sourceId }).catch(() => {});
}
