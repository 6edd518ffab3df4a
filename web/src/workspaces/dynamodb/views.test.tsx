import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render } from '../../testing/render';
import type { OpenRequest } from '../../tabs/scope';
import DynamoDbWorkspace from './DynamoDbWorkspace';
import { defaultForm, FAVOURITES_KEY, type Favourite } from './dynamodbModel';

afterEach(cleanup);
beforeEach(() => window.localStorage.clear());

const detail = (name: string) => ({ name, status: 'ACTIVE', arn: null, itemCount: 1, sizeBytes: 10, partitionKey: { name: 'id', kind: 'S' }, sortKey: null, indexes: [] });

describe('a saved read of another table in the same account and region', () => {
  it('shows none of the last table\'s items, nor its chosen item, while the next table is read', async () => {
    const favourite = (id: string, table: string): Favourite => ({ id, profile: 'ddb-favourites', region: 'eu-west-1', table, form: defaultForm });
    window.localStorage.setItem(FAVOURITES_KEY, JSON.stringify([favourite('f-users', 'users'), favourite('f-orders', 'orders')]));
    const held = heldAnswers();
    const t = new RecordingTransport((cmd, args) => {
      if (cmd === 'list_dynamodb_tables') return { region: 'eu-west-1', tables: ['orders', 'users'], nextTable: null };
      if (cmd === 'describe_dynamodb_table') return args.table === 'users' ? detail('users') : held.hold('orders', detail('orders'));
      if (cmd === 'read_dynamodb_items') return { items: [{ id: { S: 'u-1' }, name: { S: 'Ada' } }], count: 1, scannedCount: 1, consumedCapacity: null, nextKey: null };
      return null;
    });
    useTransport(t);
    let request: (open: OpenRequest) => void = () => {};
    function Workspace() {
      const [open, setOpen] = useState<OpenRequest | null>(null);
      request = setOpen;
      return <DynamoDbWorkspace id="dynamodb" profile="ddb-favourites" region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={open} profiles={['ddb-favourites']} />;
    }
    const host = await render(<Workspace />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await act(async () => request({ id: 'favourite:f-users', nonce: 1 }));
    await settle();
    const row = [...host.querySelectorAll('[aria-label="Items read"] tbody tr')].find((r) => r.textContent?.includes('Ada')) as HTMLElement;
    expect(row).toBeTruthy();
    await act(async () => row.click());
    expect(host.querySelector('[aria-label="Selected item"]')?.textContent).toContain('Ada');

    await act(async () => request({ id: 'favourite:f-orders', nonce: 2 }));
    await settle();
    expect(host.textContent).not.toContain('Ada');
    expect(host.querySelector('[aria-label="Selected item"]')).toBeNull();

    await held.release('orders');
    await settle();
    const reads = t.calls.filter((c) => c.cmd === 'read_dynamodb_items').map((c) => JSON.stringify(c.args));
    expect(reads).toHaveLength(2);
    expect(reads[1]).toContain('orders');
  });
});

describe('another account chosen', () => {
  it('closes the item chosen in the last one', async () => {
    window.localStorage.setItem(FAVOURITES_KEY, JSON.stringify([{ id: 'f-users', profile: 'ddb-first', region: 'eu-west-1', table: 'users', form: defaultForm }]));
    useTransport(
      new RecordingTransport((cmd) => {
        if (cmd === 'list_dynamodb_tables') return { region: 'eu-west-1', tables: ['users'], nextTable: null };
        if (cmd === 'describe_dynamodb_table') return detail('users');
        if (cmd === 'read_dynamodb_items') return { items: [{ id: { S: 'u-1' }, name: { S: 'Ada' } }], count: 1, scannedCount: 1, consumedCapacity: null, nextKey: null };
        return null;
      }),
    );
    let choose: (profile: string) => void = () => {};
    function Workspace() {
      const [profile, setProfile] = useState('ddb-first');
      choose = setProfile;
      return <DynamoDbWorkspace id="dynamodb" profile={profile} region="eu-west-1" leftCollapsed={false} onContextChange={() => {}} open={{ id: 'favourite:f-users', nonce: 1 }} profiles={['ddb-first', 'ddb-second']} />;
    }
    const host = await render(<Workspace />);
    const settle = () => act(async () => new Promise((r) => setTimeout(r, 0)));
    await settle();
    const row = [...host.querySelectorAll('[aria-label="Items read"] tbody tr')].find((r) => r.textContent?.includes('Ada')) as HTMLElement;
    await act(async () => row.click());
    expect(host.querySelector('[aria-label="Selected item"]')?.textContent).toContain('Ada');

    await act(async () => choose('ddb-second'));
    await settle();
    expect(host.querySelector('[aria-label="Selected item"]')).toBeNull();
    expect(host.textContent).not.toContain('Ada');
  });
});
