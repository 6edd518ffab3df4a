import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import { DataTable } from './DataTable';

afterEach(cleanup);

const rows = [{ a: '1' }, { a: '2' }];
const columns = [{ id: 'a', label: 'A', value: (r: { a: string }) => r.a, dataType: 'VARCHAR' }];

// The CSV export reports what was saved: a cancelled save dialog (a null answer) saved nothing.
describe('DataTable CSV export', { timeout: 20_000 }, () => {
  it.each([
    ['/home/u/rows.csv', 'Exported 2 rows to rows.csv'],
    [null, 'Export cancelled.'],
  ])('answer %j is reported as %j', async (answer, note) => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'export_text_file' ? answer : null)));
    const host = await render(<DataTable rows={rows} columns={columns} label="Rows" exportName="rows" />, 10);
    const button = host.querySelector<HTMLButtonElement>('button[aria-label="Export loaded rows as CSV"]')!;
    await act(async () => {
      button.click();
    });
    await act(async () => undefined);
    expect(host.querySelector('.data-table__note')?.textContent).toBe(note);
  });
});

// A narrow column cuts its type ("VARCHA"): the header names the whole type in its tooltip.
it('a header names its whole type in its tooltip', async () => {
  useTransport(new RecordingTransport());
  const host = await render(<DataTable rows={rows} columns={columns} label="Rows" />, 10);
  expect(host.querySelector('.grid__th-label')?.getAttribute('title')).toBe('A · VARCHAR');
});
