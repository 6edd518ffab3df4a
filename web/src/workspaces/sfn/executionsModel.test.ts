import { describe, expect, it } from 'vitest';
import { jsonProblem, loadExecutionPages, logGroupNames, mergeExecutions, recentRunBars, successRateText, successRateTone, versionOrAlias, type ExecutionPage, type ExecutionRow } from './executionsModel';

const row = (n: number, status = 'SUCCEEDED', duration = 1000): ExecutionRow => ({
  arn: `arn:aws:states:eu-west-1:1:execution:m:r${n}`, name: `r${n}`, status, startedAt: n * 10_000, stoppedAt: status === 'RUNNING' ? null : n * 10_000 + duration, redriveCount: 0,
});

// A machine with `total` executions, newest first, served in pages like ListExecutions.
function server(total: number) {
  const all = Array.from({ length: total }, (_, i) => row(total - i));
  const calls: number[] = [];
  const read = async (limit: number, token: string | null): Promise<ExecutionPage> => {
    calls.push(limit);
    const from = token ? Number(token) : 0;
    const to = Math.min(total, from + limit);
    return { executions: all.slice(from, to), nextToken: to < total ? String(to) : null };
  };
  return { read, calls };
}

describe('executions loading', () => {
  it('loads 2,100 of 2,300, then "Load older" reads to 4,100 or the end', async () => {
    const { read, calls } = server(2300);
    let shown: ExecutionRow[] = [];
    let token: string | null = null;
    await loadExecutionPages(read, null, 2000, (rows, t) => ((shown = rows), (token = t), true));
    expect(shown.length).toBe(2100);
    expect(calls).toEqual([100, 500, 500, 500, 500]);
    await loadExecutionPages(read, { rows: shown, token }, shown.length + 2000, (rows, t) => ((shown = rows), (token = t), true));
    expect(shown.length).toBe(2300);
    expect(token).toBeNull();
    expect(shown[0].name).toBe('r2300');
  });

  it('stops when a newer load takes over', async () => {
    const { read, calls } = server(3000);
    await loadExecutionPages(read, null, 2000, () => false);
    expect(calls).toEqual([100]);
  });

  it('merges a fresh newest page without shrinking the list', () => {
    const old = [row(3, 'RUNNING'), row(2), row(1)];
    const merged = mergeExecutions(old, [row(4, 'RUNNING'), row(3)]);
    expect(merged.map((r) => `${r.name}:${r.status}`)).toEqual(['r4:RUNNING', 'r3:SUCCEEDED', 'r2:SUCCEEDED', 'r1:SUCCEEDED']);
  });
});

describe('executions statistics', () => {
  it('writes success rates with their tones', () => {
    const cases: [number | null, string, string][] = [
      [null, '—', 'neutral'], [1, '100%', 'success'], [0.995, '99.5%', 'success'], [0.989, '98.9%', 'warning'], [0.9, '90.0%', 'warning'], [0.899, '89.9%', 'danger'], [0.29, '29.0%', 'danger'], [0.99999, '99.9%', 'success'],
    ];
    for (const [rate, text, tone] of cases) {
      expect(successRateText(rate)).toBe(text);
      expect(successRateTone(rate)).toBe(tone);
    }
  });

  it('draws bars oldest first against 1.25 × p95, held between 6 % and 100 %', () => {
    const rows = [row(4, 'RUNNING'), ...Array.from({ length: 19 }, (_, i) => row(3 - i / 100, 'SUCCEEDED', 1000)), row(1, 'FAILED', 10)];
    const bars = recentRunBars(rows, 4 * 10_000 + 50_000);
    expect(bars[0].row.name).toBe('r1');
    expect(bars[0].height).toBe(6);
    expect(bars[bars.length - 1].row.status).toBe('RUNNING');
    expect(bars[bars.length - 1].height).toBe(100);
    expect(bars[1].height).toBeCloseTo(80);
  });

  it('names log groups, versions and JSON problems', () => {
    expect(logGroupNames(['arn:aws:logs:eu-west-1:1:log-group:/aws/vendedlogs/states/m:*', 'plain'])).toEqual(['/aws/vendedlogs/states/m', 'plain']);
    expect(versionOrAlias({ ...row(1), versionArn: 'arn:aws:states:eu-west-1:1:stateMachine:m:3', aliasArn: 'arn:aws:states:eu-west-1:1:stateMachine:m:prod' })).toBe('prod');
    expect(versionOrAlias({ ...row(1), versionArn: 'arn:aws:states:eu-west-1:1:stateMachine:m:3' })).toBe('3');
    expect(jsonProblem('{"a":1}')).toBeNull();
    expect(jsonProblem('{a')).toMatch(/JSON|property/);
  });
});
