// Flows for the runner's own test (tests/tools/page_runner_skips.mjs): one that passes and three
// that skip, each in its own way.
import { assert, skipFlow } from '../../pages/harness.mjs';

export const tests = [
  {
    name: 'passes',
    async run({ page, host }) {
      assert(host && page, 'a flow gets a host and a page');
    },
  },
  {
    name: 'declares a skip',
    skip: 'the declared reason',
    async run() {
      throw new Error('a flow with skip: must not run');
    },
  },
  {
    name: 'calls skipFlow',
    async run() {
      skipFlow('the peer   is\tmissing');
      throw new Error('skipFlow must end the flow');
    },
  },
  {
    name: 'returns early',
    async run() {
      // A helper that catches everything on its way out: the flow returns without its checks.
      try {
        skipFlow('asked, then returned');
      } catch {
        return;
      }
    },
  },
];
