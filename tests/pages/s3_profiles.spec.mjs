// A folder copied to a bucket of another profile: 2,500 objects in sub-folders, more than two
// listing pages, streamed through this program from one profile's keys to the other's. The job
// counts its objects as it goes and reads "Completed" once, after the last of them; the
// destination then holds every key. The same flow runs against two peers: moto_server (an AWS
// emulator written apart from this program, seeded and read back with boto3) where it is
// installed, and the fake AWS endpoint's S3 (tests/fakes/aws/services/s3_objects.mjs), which
// tools/setup.sh always provides, so CI copies the 2,500 keys without moto too.
import { assertNoLogErrors } from './applog.mjs';
import { awsProfiles, openWorkspace } from './aws_scope.mjs';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, skipFlow } from './harness.mjs';
import { startMoto } from './moto.mjs';

const COUNT = 2500;

/** moto_s3.py's folder layout: a quarter of the keys each in the folder, a/, a/b/ and c/, then a
 * folder marker and keys beside the folder that are not in it. [[key, body]], the COUNT first. */
function treeObjects(prefix, count) {
  const subs = ['', 'a/', 'a/b/', 'c/'];
  const objects = Array.from({ length: count }, (_, i) => [`${prefix}${subs[i % 4]}k${String(i).padStart(4, '0')}.txt`, `body ${String(i).padStart(4, '0')}\n`]);
  return [...objects, [`${prefix}a/`, ''], [`${prefix.replace(/\/$/, '')}house.txt`, 'beside'], ['other/x.txt', 'elsewhere']];
}

/** The fake endpoint with both buckets made and the folder seeded through its control API. */
async function fakeS3World() {
  const fake = await startFakeAws();
  for (const name of ['source', 'vault']) await fake.control('POST', '/s3/buckets', { name, location: 'eu-west-1' });
  const objects = treeObjects('tree/', COUNT);
  for (let i = 0; i < objects.length; i += 100)
    await Promise.all(objects.slice(i, i + 100).map(([key, body]) => fake.control('POST', '/s3/objects', { bucket: 'source', key, body })));
  const keys = async (bucket, prefix) => {
    const { keys: all } = await fake.control('GET', `/s3/buckets/${bucket}`);
    // In listing order, as moto's are read back.
    const found = Object.entries(all).filter(([k]) => k.startsWith(prefix));
    return Object.fromEntries(found.sort(([a], [b]) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
  };
  return { url: fake.url, keys, stop: () => fake.stop() };
}

/** moto with both buckets made and the folder seeded inside its process; null without moto. */
async function motoWorld() {
  const moto = await startMoto([
    { bucket: 'source', prefix: 'tree/', count: COUNT, tree: true },
    { bucket: 'vault', prefix: '', count: 0 },
  ]).catch(() => null);
  return moto && { url: moto.url, keys: (bucket, prefix) => moto.run('keys', bucket, prefix), stop: () => moto.stop() };
}

const peers = [
  { name: 'moto_server', key: 'AKIDSOURCE', backupKey: 'AKIDBACKUP', secret: 'testing', missing: 'moto_server is not installed', start: motoWorld },
  // The fake's S3 answers only its own keys; the two are separate profiles of one account.
  { name: 'the fake endpoint', key: 'AKIDSECRETSS3', backupKey: 'AKIDSECRETSS3COPY', secret: 'fake-secret-key', missing: 'the fake AWS endpoint did not start', start: fakeS3World },
];

export const tests = peers.map((peer) => ({
    name: `S3 profiles: a folder of 2,500 keys copied to another profile arrives whole (${peer.name})`,
    browser: { viewport: { width: 1400, height: 900 } },
    timeoutMs: 240_000,
    async run({ page, host }) {
      if (!peer.world) skipFlow(peer.missing);
      const world = peer.world;
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // The other profile's buckets as the page keeps them once it has listed them.
      const cache = { version: 1, profiles: { backup: { profile: 'backup', region: 'eu-west-1', buckets: ['vault'], lastVerifiedAt: Date.now() } } };
      const ws = await openWorkspace(page, host, 's3', { 'calderix.aws-profile-buckets.v1': JSON.stringify(cache) });
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'source' }).click();
      const list = ws.getByRole('grid', { name: 'S3 objects' });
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
      const arrived = await world.keys('vault', 'tree/');
      await toast;
      const states = await page.evaluate(() => window.__jobStates);
      assertEqual(await done.textContent(), 'Completed · 2,500 objects, 24.41 KB', 'the job ends with its count');
      assertEqual(Object.keys(arrived).length, COUNT, 'every object arrived');
      assertEqual(arrived, peer.seeded, 'the same keys, sub-folders included, and the same sizes');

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
  }));

for (const [i, peer] of peers.entries()) {
  peer.world = await peer.start().catch(() => null);
  if (peer.world) {
    process.on('exit', () => peer.world.stop());
    peer.seeded = await peer.world.keys('source', 'tree/');
    for (const k of Object.keys(peer.seeded)) if (k.endsWith('/')) delete peer.seeded[k];
  }
  // Two profiles with keys of their own; the peer answers both, and every other service too, so
  // that nothing leaves the machine.
  const profiles = awsProfiles({ test: { region: 'eu-west-1', key: peer.key }, backup: { region: 'eu-west-1', key: peer.backupKey } }, peer.secret);
  process.on('exit', () => profiles.remove());
  tests[i].host = { env: { ...profiles.env, ...(peer.world ? { AWS_ENDPOINT_URL: peer.world.url } : {}) } };
}
