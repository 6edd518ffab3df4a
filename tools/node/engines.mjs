// Says whether this Node.js satisfies the `engines.node` range of a package.json.
//   node tools/node/engines.mjs package.json [version]
// The range language is the part of npm's that our package.json uses: alternatives joined by
// "||", each a list of comparators (">=1.2.3", ">1.2", "<=4", "<5", "=1.2.3", "1.2.3", "^1.2.3",
// "~1.2.3") that must all hold. Exit status 0: it holds; 1: it does not (one sentence on stderr);
// 2: the range or the file could not be read.
import { readFileSync } from 'node:fs';

function parse(text) {
  const m = /^v?(\d+)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?$/.exec(text);
  if (!m) throw new Error(`"${text}" is not a version`);
  const part = (s) => (s === undefined || s === 'x' || s === '*' ? undefined : Number(s));
  return [Number(m[1]), part(m[2]), part(m[3])];
}

function compare(a, b) {
  for (let i = 0; i < 3; i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) < (b[i] ?? 0) ? -1 : 1;
  }
  return 0;
}

function satisfies(version, comparator) {
  const m = /^(>=|<=|>|<|=|\^|~)?\s*(.+)$/.exec(comparator);
  const op = m[1] ?? '=';
  const want = parse(m[2]);
  const c = compare(version, want);
  switch (op) {
    case '>=': return c >= 0;
    case '>': return c > 0;
    case '<=': return c <= 0;
    case '<': return c < 0;
    case '^': return version[0] === want[0] && c >= 0;
    case '~': return version[0] === want[0] && (want[1] === undefined || version[1] === want[1]) && c >= 0;
    default:
      return want.every((part, i) => part === undefined || part === version[i]);
  }
}

export function rangeHolds(range, versionText) {
  const version = parse(versionText);
  return range.split('||').some((alternative) => {
    const comparators = alternative.trim().replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1').split(/\s+/).filter(Boolean);
    return comparators.length === 0 || comparators.every((c) => satisfies(version, c));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [file, version = process.versions.node] = process.argv.slice(2);
  try {
    const range = JSON.parse(readFileSync(file, 'utf8')).engines?.node;
    if (!range) {
      process.exit(0);
    }
    if (!rangeHolds(range, version)) {
      console.error(`Node.js ${version} does not satisfy "${range}", the range ${file} asks for.`);
      process.exit(1);
    }
  } catch (error) {
    console.error(`could not check ${file}'s engines: ${error.message}`);
    process.exit(2);
  }
}
