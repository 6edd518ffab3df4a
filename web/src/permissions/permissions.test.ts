import { describe, expect, it } from 'vitest';
import { DAY_MS, deniedText, deniedWorkspaces, PermissionStore, statusButtonLook, timeAgo, type PermissionBackend, type PermissionReport } from './permissions';

const NOW = 1_750_000_000_000;

function report(actions: Record<string, string>, extra: Partial<PermissionReport> = {}): PermissionReport {
  return {
    principal: 'arn:aws:iam::1:role/Admin',
    account: '1',
    region: 'eu-west-1',
    checkedAt: NOW,
    stale: false,
    needsSignIn: false,
    source: 'simulator',
    actions: Object.fromEntries(Object.entries(actions).map(([a, state]) => [a, { state, write: a.includes('Stop'), reason: state === 'denied' ? 'An IAM policy denies this action.' : undefined }])),
    ...extra,
  };
}

function backend(answers: { get?: PermissionReport | null; check?: PermissionReport | Error }) {
  const calls: string[] = [];
  const b: PermissionBackend = {
    get: async (p, r) => {
      calls.push(`get ${p}|${r}`);
      return answers.get ?? null;
    },
    check: async (p, r, force) => {
      calls.push(`check ${p}|${r} ${force}`);
      if (answers.check instanceof Error) throw answers.check;
      return answers.check ?? report({});
    },
  };
  return { b, calls };
}

describe('pure views of a report', () => {
  it.each([
    [90 * 60_000, '2 h ago'],
    [47.4 * 3_600_000, '47 h ago'],
    [47.6 * 3_600_000, '2 days ago'],
    [20_000, 'just now'],
    [5 * 60_000, '5 min ago'],
    [-60_000, 'just now'],
  ])('timeAgo of %d ms is %s', (ago, text) => {
    expect(timeAgo(NOW - ago, NOW)).toBe(text);
  });

  it('marks a workspace only when all its actions are denied', () => {
    expect(deniedWorkspaces(report({ 'rds:DescribeDBInstances': 'denied', 'rds:DescribeDBClusters': 'allowed' }))).toEqual({});
    expect(deniedWorkspaces(report({ 'rds:DescribeDBInstances': 'denied', 'rds:DescribeDBClusters': 'denied' }))).toEqual({
      rds: 'Your AWS role does not allow rds:DescribeDBInstances or rds:DescribeDBClusters. You can still open it.',
    });
  });

  it('gives the denied text of the first denied action, noting a refusal', () => {
    const r = report({ 'ec2:StartInstances': 'allowed', 'ec2:StopInstances': 'denied' });
    expect(deniedText(r, ['ec2:StartInstances'])).toBeNull();
    expect(deniedText(r, ['ec2:StartInstances', 'ec2:StopInstances'])).toBe('Your AWS role does not allow ec2:StopInstances.');
    r.actions['ec2:StopInstances'].reason = 'AWS refused a request that needs this action.';
    expect(deniedText(r, ['ec2:StopInstances'])).toBe('Your AWS role does not allow ec2:StopInstances. AWS refused a recent request.');
  });

  it.each([
    [{ report: null, checking: true }, 'spinner', 'Checking permissions…'],
    [{ report: null, checking: false, error: 'Boom.' }, 'question', 'Permissions not checked: Boom. Click to retry.'],
    [{ report: null, checking: false }, 'question', 'Check permissions'],
    [{ report: report({}, { needsSignIn: true, source: 'unavailable', unavailableReason: 'Sign in to check permissions.' }), checking: false }, 'alert', 'Sign in to check permissions. Click to retry.'],
    [{ report: report({}, { source: 'unavailable', unavailableReason: 'Could not reach AWS to check permissions.' }), checking: false }, 'question', 'Could not reach AWS to check permissions. Click to retry.'],
    [{ report: report({ a: 'denied' }, { deniedAt: NOW }), checking: false }, 'alert', 'AWS refused a request after the last check. Recheck permissions.'],
    [{ report: report({ a: 'denied', b: 'denied', c: 'denied', d: 'denied', e: 'denied' }), checking: false }, 'alert', '5 actions not allowed (a, b, c, …). Checked just now. Click to recheck.'],
    [{ report: report({ a: 'denied' }), checking: false }, 'alert', '1 action not allowed (a). Checked just now. Click to recheck.'],
    [{ report: report({ a: 'allowed' }, { stale: true, checkedAt: NOW - 90 * 60_000 }), checking: false }, 'check', 'Permissions checked 2 h ago (due for a recheck). Click to recheck.'],
  ])('title-bar button %#', (entry, icon, tooltip) => {
    const look = statusButtonLook(entry, NOW);
    expect(look.icon).toBe(icon);
    expect(look.tooltip).toBe(tooltip);
  });
});

describe('PermissionStore', () => {
  it('ensure reads the cache, then checks when there is no report or it is a day old', async () => {
    const fresh = backend({ get: report({}, { checkedAt: NOW - DAY_MS + 1 }) });
    const store = new PermissionStore(fresh.b, () => NOW);
    await store.ensure('dev', '');
    expect(fresh.calls).toEqual(['get dev|']);

    const old = backend({ get: report({}, { checkedAt: NOW - 25 * 3_600_000 }) });
    await new PermissionStore(old.b, () => NOW).ensure('dev', 'eu-west-1');
    expect(old.calls).toEqual(['get dev|eu-west-1', 'check dev|eu-west-1 false']);

    const none = backend({});
    await new PermissionStore(none.b, () => NOW).ensure('', '');
    expect(none.calls).toEqual([]);
  });

  it('a failed check keeps the old report and says why', async () => {
    const { b } = backend({ get: report({ a: 'allowed' }, { stale: true }), check: new Error('No route.') });
    const store = new PermissionStore(b, () => NOW);
    await store.ensure('dev', '');
    const entry = store.snapshot('dev', '');
    expect(entry.report?.actions.a.state).toBe('allowed');
    expect(entry.error).toBe('No route.');
    expect(entry.checking).toBe(false);
  });

  it('a refusal marks the action of the pair it belongs to, and only that pair', async () => {
    const { b } = backend({ check: report({ 'ec2:StopInstances': 'allowed' }) });
    const store = new PermissionStore(b, () => NOW);
    await store.ensure('dev', '');
    const before = store.version;
    store.markDenied({ profile: 'ops', region: '', action: 'ec2:StopInstances' });
    expect(store.version).toBe(before);
    store.markDenied({ profile: 'dev', region: '', action: 'ec2:StopInstances' });
    const r = store.snapshot('dev', '').report!;
    expect(r.actions['ec2:StopInstances']).toMatchObject({ state: 'denied', reason: 'AWS refused a request that needs this action.' });
    expect(r.stale).toBe(true);
    expect(r.deniedAt).toBe(NOW);
    // Looking at it again (Settings, another page) keeps the refusal; a recheck replaces it.
    await store.ensure('dev', '');
    expect(store.snapshot('dev', '').report!.actions['ec2:StopInstances'].state).toBe('denied');
    await store.recheck('dev', '');
    expect(store.snapshot('dev', '').report!.actions['ec2:StopInstances'].state).toBe('allowed');
  });
});
