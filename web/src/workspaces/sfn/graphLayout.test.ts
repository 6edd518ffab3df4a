import { describe, expect, it } from 'vitest';

describe('sfn graph layout', () => {
  it('draws a retry loop in a lane to the right without pushing layers down', async () => {
    const { layoutGraph } = await import('./graphLayout');
    const layout = layoutGraph({ StartAt: 'A', States: { A: { Type: 'Task', Resource: 'x', Next: 'B' }, B: { Type: 'Choice', Choices: [{ Variable: '$.again', BooleanEquals: true, Next: 'A' }], Default: 'C' }, C: { Type: 'Succeed' } } });
    const loop = layout.edges.find((e) => e.from === 'B' && e.to === 'A');
    expect(loop?.loop).toBe(true);
    const y = (id: string) => layout.nodes.find((n) => n.id === id)?.y ?? -1;
    expect(y('A')).toBeLessThan(y('B'));
    expect(y('B')).toBeLessThan(y('C'));
    expect(Math.max(...(loop?.points ?? []).map((p) => p[0]))).toBeGreaterThan(Math.max(...layout.nodes.map((n) => n.x + n.w)));
    expect(layout.edges.find((e) => e.from === 'B' && e.to === 'A')?.label).toBe('$.again == true');
  });
});
