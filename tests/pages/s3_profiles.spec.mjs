// A folder copied to a bucket of another profile, against moto_server (seeded and read back with
// boto3): 2,500 objects in sub-folders, more than two listing pages, streamed through this
// program from one profile's keys to the other's. The job counts its objects as it goes and
// reads "Completed" once, after the last of them; the destination then holds every key.
import { assertNoLogErrors } from './applog.mjs';
import { awsProfiles, openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, skipFlow } from './harness.mjs';
import { startMoto } from './moto.mjs';

const COUNT = 2500;
let moto = null;
let seeded = null;

export const tests = [
  {
    name: 'S3 profiles: a folder of 2,500 keys copied to another profile arrives whole',
    browser: { viewport: { width: 1400, height: 900 } },
    timeoutMs: 240_000,
    async run({ page, host }) {
      if (!moto) skipFlow('moto_server is not installed');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // The other profile's buckets as the page keeps them once it has listed them.
      const cache = { version: 1, profiles: { backup: { profile: 'backup', region: 'eu-west-1', buckets: ['vault'], lastVerifiedAt: Date.now() } } };
      const ws = await openWorkspace(page, host, 's3', { 'calderix.aws-profile-buckets.v1': JSON.stringify(cache) });
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'source' }).click();
      const list = ws.getByRole('table', { name: 'S3 objects' });
      await list.locator('tr[data-key="tree/"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Copy to Bucket...' }).click();
      const dialog = page.getByRole('dialog', { name: 'Copy to bucket' });
      await dialog.getByRole('group', { name: 'Destinations' }).getByRole('button', { name: 'backup vault' }).click();
      await dialog.getByRole('button', { name: 'Continue' }).click();
      await page.getByRole('dialog', { name: 'Confirm Copy' }).getByRole('button', { name: 'Start Copy' }).click();

      // Every state the job's row shows, in order, from the first render on.
      await page.evaluate(() => {
        window.__jobStates = [];
        const look = () => {
          const job = document.querySelector('.s3-transfers__job');
          if (!job) return;
          const text = (job.querySelector('.s3-transfers__done, .s3-transfers__progress, .s3-transfers__failed')?.textContent ?? '').trim();
          const states = window.__jobStates;
          if (states[states.length - 1]?.text !== text) states.push({ status: job.dataset.status, text });
        };
        new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        look();
      });
      const panel = page.getByRole('complementary', { name: 'Transfers' });
      const done = panel.locator('.s3-transfers__done');
      await done.waitFor({ timeout: 200_000 });
      const toast = page.getByText('Transfer completed successfully').waitFor();
      // The moment the job says it is done, the other profile's bucket holds every key.
      const arrived = await moto.run('keys', 'vault', 'tree/');
      await toast;
      const states = await page.evaluate(() => window.__jobStates);
      assertEqual(await done.textContent(), 'Completed · 2,500 objects, 24.41 KB', 'the job ends with its count');
      assertEqual(Object.keys(arrived).length, COUNT, 'every object arrived');
      assertEqual(arrived, seeded, 'the same keys, sub-folders included, and the same sizes');

      const completed = states.filter((s) => s.status === 'completed');
      assertEqual(completed.length, 1, `"Completed" once, at the end (states: ${JSON.stringify(states.slice(-3))})`);
      assertEqual(states[states.length - 1].status, 'completed', 'the last state');
      const counts = states
        .filter((s) => s.status === 'active')
        .map((s) => /([\d,]+) of 2,500 objects/.exec(s.text)?.[1])
        .filter(Boolean)
        .map((n) => Number(n.replace(/,/g, '')));
      assert(counts.length >= 2, `the job counted its objects as it went: ${JSON.stringify(states.slice(0, 3))}`);
      assert(counts.every((n, i) => i === 0 || n >= counts[i - 1]), 'the count only grows');
      assert(counts[0] < COUNT, 'it was counting before the last object');
      assertEqual(errors, [], 'no page errors');
      assertNoLogErrors(host);
    },
  },
];

// Both buckets made and the folder seeded inside moto's process, then read back over S3.
moto = await startMoto([
  { bucket: 'source', prefix: 'tree/', count: COUNT, tree: true },
  { bucket: 'vault', prefix: '', count: 0 },
]).catch(() => null);
if (moto) {
  seeded = await moto.run('keys', 'source', 'tree/');
  for (const k of Object.keys(seeded)) if (k.endsWith('/')) delete seeded[k];
}
// Two profiles with keys of their own; moto answers both, and every other service too, so that
// nothing leaves the machine.
const profiles = awsProfiles({ test: { region: 'eu-west-1', key: 'AKIDSOURCE' }, backup: { region: 'eu-west-1', key: 'AKIDBACKUP' } }, 'testing');
process.on('exit', () => profiles.remove());
tests[0].host = { env: { ...profiles.env, ...(moto ? { AWS_ENDPOINT_URL: moto.url } : {}) } };
