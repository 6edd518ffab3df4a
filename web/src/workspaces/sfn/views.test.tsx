import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { cleanup, render } from '../../testing/render';
import SfnWorkspace from './SfnWorkspace';
import { isExpress } from './sfnModel';

afterEach(cleanup);

describe('Step Functions machines', () => {
  it.each<[string | null | undefined, boolean]>([
    ['EXPRESS', true],
    ['express', true],
    ['STANDARD', false],
    ['', false],
    [null, false],
    [undefined, false],
  ])('type %s: express %s', (type, express) => expect(isExpress(type)).toBe(express));

  // Each case uses its own profile: the machine list goes through the result cache.
  it.each<[string, string | null]>([
    ['no type', null],
    ['a lower-case type', 'standard'],
  ])('a machine with %s lists its executions', async (profile, type) => {
    const t = new RecordingTransport((cmd) => {
      if (cmd === 'list_state_machines') return { region: 'eu-west-1', truncated: false, stateMachines: [{ arn: 'arn:aws:states:eu-west-1:1:stateMachine:orders', name: 'orders', type, createdAt: null }] };
      if (cmd === 'list_sfn_executions') return { executions: [], nextToken: null };
      return null;
    });
    useTransport(t);
    const host = await render(<SfnWorkspace id="sfn" profile={profile} region="" leftCollapsed={false} onContextChange={() => {}} open={null} />, 10);
    await act(async () => (host.querySelector('[data-machine="orders"]') as HTMLElement).click());
    await act(async () => new Promise((r) => setTimeout(r, 10)));
    expect(t.calls.filter((c) => c.cmd === 'list_sfn_executions').length).toBe(1);
    expect(host.textContent).not.toContain('Loading executions…');
  });

  it('a page token AWS no longer takes reads the list again from its first page and says why', async () => {
    const expired = 'The page token of the executions list has expired (AWS keeps them for 24 hours): the list starts again from the newest executions.';
    const row = (n: number) => ({ arn: `arn:aws:states:eu-west-1:1:execution:orders:run-${n}`, name: `run-${n}`, status: 'SUCCEEDED', startedAt: 1_700_000_000_000 - n * 1000, stoppedAt: 1_700_000_001_000 - n * 1000, redriveCount: 0 });
    const t = new RecordingTransport((cmd, args) => {
      if (cmd === 'list_state_machines') return { region: 'eu-west-1', truncated: false, stateMachines: [{ arn: 'arn:aws:states:eu-west-1:1:stateMachine:orders', name: 'orders', type: 'STANDARD', createdAt: null }] };
      if (cmd === 'list_sfn_executions') {
        if ((args as { nextToken: string | null }).nextToken) throw expired;
        return { executions: Array.from({ length: 100 }, (_, i) => row(i)), nextToken: 'old-token' };
      }
      return null;
    });
    useTransport(t);
    const host = await render(<SfnWorkspace id="sfn" profile="expired-token" region="" leftCollapsed={false} onContextChange={() => {}} open={null} />, 10);
    await act(async () => (host.querySelector('[data-machine="orders"]') as HTMLElement).click());
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    const tokens = t.calls.filter((c) => c.cmd === 'list_sfn_executions').map((c) => (c.args as { nextToken: string | null }).nextToken);
    expect(tokens).toEqual([null, 'old-token', null]);
    expect(host.textContent).toContain(expired);
    // The list holds the hundred executions of the first page (it draws those in view).
    const first = host.querySelector('[data-run]');
    expect([first?.getAttribute('data-run'), first?.getAttribute('aria-setsize')]).toEqual(['run-0', '100']);
    expect(host.querySelector('.notice--error')).toBeNull();
  });

  it('a region without machines says so once and offers nothing to select', async () => {
    useTransport(new RecordingTransport((cmd) => (cmd === 'list_state_machines' ? { region: 'eu-west-1', truncated: false, stateMachines: [] } : null)));
    const host = await render(<SfnWorkspace id="sfn" profile="empty-region" region="" leftCollapsed={false} onContextChange={() => {}} open={null} />, 10);
    expect(host.textContent).toContain('No state machines in this region.');
    expect(host.textContent).not.toContain('Select a state machine');
  });
});
