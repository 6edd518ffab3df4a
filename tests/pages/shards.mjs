// The page-flow files split into balanced groups for `run.mjs --shard k/n`.
//
// Run as a script it checks the split the CTest entries use: every flow file in exactly one group,
// every file the cost table names still there, and no group far above the mean.
//   node tests/pages/shards.mjs 8
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

/** The flow files in name order (of this folder, or of DIR), and the cost table beside them. */
export function flowFiles(dir = here) {
  return readdirSync(dir)
    .filter((f) => f.endsWith('.spec.mjs'))
    .sort();
}

export function shardCosts() {
  return JSON.parse(readFileSync(join(here, 'shard_costs.json'), 'utf8'));
}

/**
 * Every group's files and its estimated seconds: the costliest file first, each to the group with
 * the least so far (ties to the lower group, files of equal cost by name, so every runner of the
 * same files draws the same groups).
 */
export function shardGroups(files, count, { defaultSeconds, seconds }) {
  const cost = (f) => seconds[f] ?? defaultSeconds;
  const groups = Array.from({ length: count }, () => ({ files: [], seconds: 0 }));
  for (const f of [...files].sort((a, b) => cost(b) - cost(a) || (a < b ? -1 : 1))) {
    const least = groups.reduce((best, g, i) => (g.seconds < groups[best].seconds ? i : best), 0);
    groups[least].files.push(f);
    groups[least].seconds += cost(f);
  }
  for (const g of groups) g.files.sort();
  return groups;
}

/** The files of shard `index` (0-based) of `count`, in name order. */
export function shardOf(files, { index, count }, costs) {
  return shardGroups(files, count, costs)[index].files;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const count = Number(process.argv[2] || 8);
  const files = flowFiles();
  const costs = shardCosts();
  const groups = shardGroups(files, count, costs);
  const faults = [];
  const drawn = groups.flatMap((g) => g.files);
  if (drawn.length !== files.length || new Set(drawn).size !== files.length) faults.push('a file is in no group or in two');
  for (const f of Object.keys(costs.seconds)) if (!files.includes(f)) faults.push(`the cost table names ${f}, which is gone`);
  const total = groups.reduce((n, g) => n + g.seconds, 0);
  const heaviest = Math.max(...groups.map((g) => g.seconds));
  // The heaviest file alone may set the longest group; otherwise the groups stay near the mean.
  const bound = Math.max(1.25 * (total / count), Math.max(...files.map((f) => costs.seconds[f] ?? costs.defaultSeconds)));
  if (heaviest > bound) faults.push(`the longest group is estimated at ${heaviest} s against a mean of ${Math.round(total / count)} s`);
  groups.forEach((g, i) => console.log(`shard ${i + 1}/${count}: ${g.seconds} s  ${g.files.join(' ')}`));
  for (const f of faults) console.log(`FAIL ${f}`);
  process.exit(faults.length ? 1 : 0);
}
