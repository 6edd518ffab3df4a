import { describe, expect, it } from 'vitest';
import { formatPlanRows, formatPlanTime, layoutPlan, nodeRowsLine, planNodes, shareTone } from './plan';

const analysed = {
  Plan: {
    'Node Type': 'Hash Join', 'Join Type': 'Inner', 'Total Cost': 100, 'Plan Rows': 10, 'Actual Total Time': 50, 'Actual Rows': 500, 'Actual Loops': 1,
    Plans: [
      { 'Node Type': 'Seq Scan', 'Relation Name': 'orders', Schema: 'public', Alias: 'o', 'Total Cost': 60, 'Plan Rows': 1000, 'Actual Total Time': 30, 'Actual Rows': 1000, 'Actual Loops': 1 },
      { 'Node Type': 'Index Scan', 'Relation Name': 'users', Alias: 'users', 'Index Name': 'users_pkey', 'Total Cost': 20, 'Plan Rows': 1, 'Actual Total Time': 0.5, 'Actual Rows': 2, 'Actual Loops': 10 },
    ],
  },
  'Planning Time': 0.25,
  'Execution Time': 50,
};

describe('query plans', () => {
  it('builds nodes with types, targets, self times, rows and shares of the execution time', () => {
    const { nodes, summary } = planNodes(analysed);
    expect(nodes.map((n) => [n.id, n.type, n.target])).toEqual([
      ['0', 'Hash Join (Inner)', ''],
      ['0.0', 'Seq Scan', 'on public.orders o'],
      ['0.1', 'Index Scan', 'on users · using users_pkey'],
    ]);
    expect(nodes.map((n) => n.selfMs)).toEqual([15, 30, 5]);
    expect(nodes.map((n) => n.share)).toEqual([0.3, 0.6, 0.1]);
    expect(nodes.map((n) => shareTone(n.share))).toEqual(['warning', 'danger', null]);
    expect(nodes[2].actualRows).toBe(20);
    expect(nodeRowsLine(nodes[2])).toEqual({ text: 'on users · using users_pkey · 20 rows · 10 loops', estimate: null });
    expect(nodeRowsLine(nodes[0])).toEqual({ text: '500 rows', estimate: ' · est 10' });
    expect(summary).toMatchObject({ analysed: true, executionMs: 50, planningMs: 0.25, totalCost: 100, rows: 500, nodes: 3 });
    expect(summary.heaviest?.id).toBe('0.0');
  });

  it('uses the cost for plans that only estimate', () => {
    const { nodes, summary } = planNodes({ Plan: { 'Node Type': 'Aggregate', Strategy: 'Hashed', 'Total Cost': 200, 'Plan Rows': 5, Plans: [{ 'Node Type': 'Seq Scan', 'Total Cost': 150, 'Plan Rows': 5000 }] } });
    expect(nodes.map((n) => n.type)).toEqual(['Hashed Aggregate', 'Seq Scan']);
    expect(nodes.map((n) => n.share)).toEqual([0.25, 0.75]);
    expect(nodeRowsLine(nodes[1])).toEqual({ text: '~5.0K rows', estimate: null });
    expect(summary).toMatchObject({ analysed: false, executionMs: null, rows: 5, nodes: 2 });
  });

  it.each([
    [null, '—'], [0.5, '0.50 ms'], [9.999, '10.00 ms'], [10, '10 ms'], [999.4, '999 ms'], [1000, '1.00 s'], [61234, '61.23 s'],
  ])('writes %s ms as %s', (ms, text) => {
    expect(formatPlanTime(ms)).toBe(text);
  });

  it.each([
    [999, '999'], [1000, '1.0K'], [9999, '10.0K'], [10_000, '10K'], [999_999, '1000K'], [1_000_000, '1.0M'], [12.6, '13'],
  ])('writes %s rows as %s', (rows, text) => {
    expect(formatPlanRows(rows)).toBe(text);
  });
});

describe('plan layout', () => {
  it('places leaves 256 apart, parents centred over their children, levels 78 apart', () => {
    const { nodes } = planNodes(analysed);
    const { placed, edges, width, height } = layoutPlan(nodes);
    expect(placed.map((p) => [p.node.id, p.x, p.y]).sort()).toEqual([['0', 128, 0], ['0.0', 0, 78], ['0.1', 256, 78]]);
    expect(edges.map((e) => [e.from.node.id, e.to.node.id, Number(e.width.toFixed(3))])).toEqual([['0.0', '0', 4], ['0.1', '0', 2.322]]);
    expect([width, height]).toEqual([256 + 236, 78 + 34]);
  });
});
