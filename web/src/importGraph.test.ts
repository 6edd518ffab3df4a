import { describe, expect, it } from 'vitest';

// The shape of the pages, read from their import lines: no file reaches itself through its
// imports, the shared folders below the frame import nothing from above their layer, the frame
// knows a workspace only through the registry, and no workspace folder reaches into another's.

type Graph = Map<string, string[]>;

const sources = import.meta.glob(['./**/*.ts', './**/*.tsx'], { query: '?raw', import: 'default', eager: true }) as Record<string, string>;

/** Every file of web/src, named from web/src ("frame/App.tsx"); this one, whose cases quote imports, left out. */
const files = new Map(
  Object.entries(sources)
    .map(([key, text]): [string, string] => [key.replace(/^\.\//, ''), text])
    .filter(([file]) => file !== 'importGraph.test.ts'),
);

// `import … from '…'`, `export … from '…'` (over several lines too), `import '…'` and `import('…')`.
const STATIC = /^[ \t]*(?:import|export)\s+(?:type\s+)?[\w\s{},*$]*?\bfrom\s*['"]([^'"]+)['"]/gm;
const BARE = /^[ \t]*import\s*['"]([^'"]+)['"]/gm;
const DYNAMIC = /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

/** The module names a source imports, in the order they appear. */
function importedNames(text: string): string[] {
  const found: [number, string][] = [];
  for (const pattern of [STATIC, BARE, DYNAMIC]) for (const m of text.matchAll(pattern)) found.push([m.index, m[1]]);
  return found.sort((a, b) => a[0] - b[0]).map(([, name]) => name);
}

function joinPath(from: string, name: string): string {
  const parts = from.split('/').slice(0, -1);
  for (const part of name.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.' && part !== '') parts.push(part);
  }
  return parts.join('/');
}

const ASSET = /\.(css|svg|png|woff2?|json)(\?.*)?$/;

/** The file a relative import names, or null for a package or an asset; throws when nothing matches. */
function resolve(from: string, name: string, known: ReadonlySet<string>): string | null {
  if (!name.startsWith('.') || ASSET.test(name)) return null;
  const base = joinPath(from, name);
  const hit = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((p) => known.has(p));
  if (!hit) throw new Error(`${from}: cannot resolve '${name}'`);
  return hit;
}

function importGraph(texts: ReadonlyMap<string, string>): Graph {
  const known = new Set(texts.keys());
  const graph: Graph = new Map();
  for (const [file, text] of texts) {
    const targets = importedNames(text).map((name) => resolve(file, name, known)).filter((t): t is string => t !== null);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

/**
 * One cycle per strongly connected group of files (Tarjan), each written as the path that closes
 * it, starting from the group's first file in name order: "a.ts → b.ts → a.ts".
 */
function importCycles(graph: Graph): string[] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  let next = 0;
  const visit = (v: string) => {
    index.set(v, next);
    low.set(v, next);
    next += 1;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) !== index.get(v)) return;
    const group: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1 || (graph.get(v) ?? []).includes(v)) groups.push(group.sort());
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) visit(v);

  return groups
    .map((group) => {
      const members = new Set(group);
      const start = group[0];
      // Breadth first inside the group, for the shortest way back to the start.
      const from = new Map<string, string>();
      const queue = [start];
      let last: string | undefined;
      while (queue.length && last === undefined) {
        const v = queue.shift()!;
        for (const w of graph.get(v) ?? []) {
          if (w === start) {
            last = v;
            break;
          }
          if (members.has(w) && !from.has(w)) {
            from.set(w, v);
            queue.push(w);
          }
        }
      }
      const path = [start];
      for (let v = last!; v !== start; v = from.get(v)!) path.splice(1, 0, v);
      return `${[...path, start].join(' → ')} (${group.length} file${group.length === 1 ? '' : 's'} tangled)`;
    })
    .sort();
}

const workspaceOf = (file: string) => /^workspaces\/([^/]+)\//.exec(file)?.[1] ?? null;

/** Imports that cross the lines of the house, as "from → to". */
function crossings(graph: Graph, rule: (from: string, to: string) => boolean): string[] {
  const out: string[] = [];
  for (const [from, targets] of graph) for (const to of targets) if (rule(from, to)) out.push(`${from} → ${to}`);
  return out.sort();
}

const frameReachesPastRegistry = (from: string, to: string) => from.startsWith('frame/') && to.startsWith('workspaces/') && to !== 'workspaces/registry.ts';

const workspaceReachesAnother = (from: string, to: string) => {
  const a = workspaceOf(from);
  const b = workspaceOf(to);
  return a !== null && b !== null && a !== b;
};

// The folders of web/src by layer, lowest first. Below the frame, a file imports from its own
// layer and those beneath it only: what a shared component needs of the frame (whether its
// workspace is on screen, the region list, S3 links) lives in lib or kit, where the frame
// provides it from. The frame and the workspaces meet through the registry, checked below.
// Tests check how the layers meet, so they may import from above.
const LAYERS: readonly (readonly string[])[] = [
  ['generated', 'bridge', 'lib', 'theme', 'styles'],
  ['commands', 'testing'],
  ['kit'],
  ['controls', 'charts'],
  ['components'],
  ['activity', 'background', 'network', 'permissions', 'previews', 'signIn', 'updater'],
  ['frame', 'tabs'],
  ['workspaces'],
];
const FRAME_LAYER = LAYERS.findIndex((layer) => layer.includes('frame'));
const folderOf = (file: string) => (file.includes('/') ? file.slice(0, file.indexOf('/')) : null);
const layerOf = (file: string) => LAYERS.findIndex((layer) => layer.includes(folderOf(file) ?? ''));
const isTest = (file: string) => /\.test\.tsx?$/.test(file);

const reachesUp = (from: string, to: string) => !isTest(from) && layerOf(from) >= 0 && layerOf(from) < FRAME_LAYER && layerOf(to) > layerOf(from);

// Workspaces that call another workspace's typed commands (or read its records) today. Each wants
// a home of its own below both; until then they are listed here, and the list must shrink, never
// grow: an entry that no longer occurs fails the test too.
const KNOWN_WORKSPACE_CROSSINGS = [
  // The alarm detail charts its metric with the dashboards' metric-data command...
  'workspaces/alarms/AlarmSections.tsx → workspaces/cloudwatch/commands.ts',
  // ...and dashboards list alarms (their states, the alarm widget chooser) with the alarms' list.
  'workspaces/cloudwatch/AddWidgetDialog.tsx → workspaces/alarms/alarmsModel.ts',
  'workspaces/cloudwatch/AddWidgetDialog.tsx → workspaces/alarms/commands.ts',
  'workspaces/cloudwatch/DashboardGrid.tsx → workspaces/alarms/commands.ts',
  // A task's log tab searches its log group with the Logs workspace's search.
  'workspaces/ecs/TaskPanel.tsx → workspaces/logs/commands.ts',
  // The tunnel editor offers the targets the PostgreSQL, MSK and Valkey workspaces list.
  'workspaces/tunnels/TunnelEditor.tsx → workspaces/msk/commands.ts',
  'workspaces/tunnels/TunnelEditor.tsx → workspaces/rds/commands.ts',
  'workspaces/tunnels/TunnelEditor.tsx → workspaces/valkey/commands.ts',
];

describe('import lines', () => {
  it.each<[string, string, string[]]>([
    ['named and default', "import a, { b, type C } from './x';", ['./x']],
    ['type only', "import type { A } from '../y';", ['../y']],
    ['over several lines', "import {\n  a,\n  b,\n} from './multi';", ['./multi']],
    ['re-export', "export { a as b } from './r';\nexport * from './s';\nexport type { T } from './t';", ['./r', './s', './t']],
    ['side effect', "import './style.css';", ['./style.css']],
    ['lazy', "const V = lazy(() => import('./View'));", ['./View']],
    ['packages too', "import { useState } from 'react';", ['react']],
    ['strings that only look like paths', "export const TRASH = '.trash/';\nconst s = 'from \\'./nope\\'';", []],
    ['an export that is no import', "export const from = 1;\nexport function f() { return x; }", []],
  ])('%s', (_name, text, names) => {
    expect(importedNames(text)).toEqual(names);
  });
});

describe('cycle finder', () => {
  it.each<[string, [string, string[]][], string[]]>([
    ['none in a chain', [['a.ts', ['b.ts']], ['b.ts', ['c.ts']], ['c.ts', []]], []],
    ['a loop of three, named from its first file', [['c.ts', ['a.ts']], ['a.ts', ['b.ts']], ['b.ts', ['c.ts']]], ['a.ts → b.ts → c.ts → a.ts (3 files tangled)']],
    ['the shortest way round a larger group', [['a.ts', ['b.ts', 'd.ts']], ['b.ts', ['c.ts']], ['c.ts', ['a.ts']], ['d.ts', ['b.ts']]], ['a.ts → b.ts → c.ts → a.ts (4 files tangled)']],
    ['a file that imports itself', [['a.ts', ['a.ts']]], ['a.ts → a.ts (1 file tangled)']],
    ['two separate loops', [['a.ts', ['b.ts']], ['b.ts', ['a.ts']], ['x.ts', ['y.ts']], ['y.ts', ['x.ts']]], ['a.ts → b.ts → a.ts (2 files tangled)', 'x.ts → y.ts → x.ts (2 files tangled)']],
  ])('%s', (_name, edges, cycles) => {
    expect(importCycles(new Map(edges))).toEqual(cycles);
  });
});

describe('the import graph of the pages', () => {
  const graph = importGraph(files);

  it('reads the pages it checks', () => {
    // The lines that hold the house up are in the graph the checks below read.
    expect(graph.get('main.tsx')).toContain('frame/App.tsx');
    expect(graph.get('frame/App.tsx')).toContain('workspaces/registry.ts');
    expect(graph.get('workspaces/registry.ts')).toEqual(expect.arrayContaining(['workspaces/alarms/entry.ts', 'workspaces/vpc/entry.ts']));
    expect(graph.get('workspaces/alarms/entry.ts')).toContain('workspaces/alarms/AlarmsWorkspace.tsx');
  });

  it('has no import cycle', () => {
    expect(importCycles(graph)).toEqual([]);
  });

  it('places every folder in a layer', () => {
    const folders = new Set([...graph.keys()].map(folderOf).filter((f): f is string => f !== null));
    expect([...folders].filter((f) => !LAYERS.some((layer) => layer.includes(f))).sort()).toEqual([]);
  });

  it.each(LAYERS.slice(0, FRAME_LAYER).flat())('%s imports nothing from a layer above its own', (folder) => {
    expect(crossings(graph, (from, to) => folderOf(from) === folder && reachesUp(from, to))).toEqual([]);
  });

  it('no workspace file imports the registry that lists it', () => {
    expect(crossings(graph, (from, to) => from.startsWith('workspaces/') && !from.startsWith('workspaces/registry') && to === 'workspaces/registry.ts')).toEqual([]);
  });

  it('the frame reaches workspaces only through the registry', () => {
    expect(crossings(graph, frameReachesPastRegistry)).toEqual([]);
  });

  it('no workspace folder imports another, but for the known crossings', () => {
    expect(crossings(graph, workspaceReachesAnother)).toEqual(KNOWN_WORKSPACE_CROSSINGS);
  });
});
