import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { ListView, type ListViewProps } from './ListView';
import { ObjectList, trashExpiry } from './ObjectList';
import { EmptyViewer } from './ObjectViewer';
import { OperationOverlay } from './OperationOverlay';
import { ParquetView } from './ParquetView';
import type { S3Object } from './s3Model';

afterEach(cleanup);

const file = (key: string, lastModified = Date.UTC(2026, 0, 1, 12)): S3Object => ({ key, name: key.split('/').pop() as string, size: 10, type: 'text', lastModified, isFolder: false });
const noop = () => undefined;

function listProps(over: Partial<ListViewProps>): ListViewProps {
  return {
    objects: [file('a.txt'), file('b.txt')], prefix: '', searching: false, trash: false, readOnly: false, loading: false, revalidating: false, notice: null,
    address: 's3://b/', onAddress: noop, onOpenAddress: noop, onResetAddress: noop, canBack: false, canForward: false, onBack: noop, onForward: noop, onUp: noop,
    favourite: false, onToggleFavourite: noop, filter: '', onFilter: noop, onSearch: noop, selected: new Set(), selectedObjects: [], onSelect: noop, cut: new Set(),
    sort: { field: 'name', order: 'asc' }, onSort: noop, onOpen: noop, onPrefetch: noop, menuFor: () => [], backgroundMenu: [], markFor: () => null, onDragItems: noop,
    onDownloadSelected: noop, onLinkSelected: noop, onDeleteSelected: noop, onNewFolder: noop, onNewFile: noop, onSelectAll: noop, onUpload: noop, onEmptyTrash: noop,
    onRefresh: noop, mappingsButton: null, ...over,
  };
}

async function openFileActions(host: HTMLElement): Promise<string[]> {
  const trigger = host.querySelector('button[aria-label="File actions"]') as HTMLElement;
  expect(trigger).toBeTruthy();
  await act(async () => trigger.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
  const menu = document.querySelector('[role="menu"][aria-label="File actions"]');
  expect(menu).toBeTruthy();
  return [...(menu as Element).querySelectorAll('.menu-label, [role="menuitem"]')].map((e) => e.textContent ?? '');
}

describe('S3 list view', () => {
  it.each([
    ['without a selection', new Set<string>(), ['Actions', 'Select All', 'New File', 'New Folder']],
    ['with a selection', new Set(['a.txt']), ['Actions', 'Download', 'Delete', 'Clear Selection', 'New File', 'New Folder']],
  ])('the narrow "File actions" menu %s', async (_, selected, want) => {
    const host = await render(<ListView {...listProps({ selected, selectedObjects: [...selected].map((k) => file(k)) })} />);
    expect(await openFileActions(host)).toEqual(want);
  });

  it('the trash view adds "Expiry", 30 days after the deletion', async () => {
    const deleted = Date.UTC(2026, 0, 1, 12);
    const host = await render(
      <ObjectList objects={[file('.trash/a.txt', deleted)]} searching={false} trash sort={{ field: 'name', order: 'asc' }} onSort={noop} selected={new Set()} onSelect={noop} onOpen={noop} onPrefetch={noop} menuFor={() => []} />,
    );
    const heads = [...host.querySelectorAll('th')].map((t) => t.textContent);
    expect(heads.slice(1)).toEqual(['Name', 'Size', 'Date Deleted', 'Type', 'Expiry']);
    expect(host.querySelectorAll('col')).toHaveLength(6);
    expect(trashExpiry(deleted)).toBe(Date.UTC(2026, 0, 31, 12));
    expect(trashExpiry(0)).toBeNull();
    const cell = host.querySelector('td.s3-list__expiry');
    expect(cell?.textContent).toContain('2026');
    expect(cell?.textContent).toContain('31');
  });

  it('outside the trash there is no "Expiry"', async () => {
    const host = await render(
      <ObjectList objects={[file('a.txt')]} searching={false} trash={false} sort={{ field: 'name', order: 'asc' }} onSort={noop} selected={new Set()} onSelect={noop} onOpen={noop} onPrefetch={noop} menuFor={() => []} />,
    );
    expect([...host.querySelectorAll('th')].map((t) => t.textContent)).not.toContain('Expiry');
  });

  it.each([
    ['processing', '.spin'],
    ['completed', '.s3-operation__ok'],
    ['error', '.s3-operation__error'],
  ] as const)('the operation overlay while %s', async (status, icon) => {
    const host = await render(<OperationOverlay state={{ name: 'Copying 2 items', status }} />);
    const box = host.querySelector('[role="status"]');
    expect(box?.textContent).toBe('Copying 2 items');
    expect(box?.getAttribute('data-status')).toBe(status);
    expect(box?.querySelector(icon)).toBeTruthy();
  });

  it('the gallery without a selected file: "Preview" and "Select a file to preview"', async () => {
    const host = await render(<EmptyViewer />);
    expect(host.querySelector('section')?.getAttribute('aria-label')).toBe('Preview');
    expect(host.querySelector('h2')?.textContent).toBe('Preview');
    expect(host.querySelector('.empty-state h3')?.textContent).toBe('Select a file to preview');
  });
});

describe('ParquetView', () => {
  it('asks before previewing a file above the size limit, with its real size, and offers the download', async () => {
    let downloads = 0;
    const container = await render(
      <ParquetView where={{ profile: 'p', bucket: 'b' }} objectKey="big.parquet" size={30 * 1024 ** 3} onOpened={noop} onDownload={() => downloads++} />,
    );
    expect(container.textContent).toContain('This file is 30 GB. Download it instead?');
    expect(container.textContent).toContain('at most 2 GB');
    const button = [...container.querySelectorAll('button')].find((b) => b.textContent === 'Download') as HTMLButtonElement;
    expect(button).toBeTruthy();
    await act(async () => button.click());
    expect(downloads).toBe(1);
  });
});
