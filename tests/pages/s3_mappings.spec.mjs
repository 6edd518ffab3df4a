// The S3 page's event mappings against calderix-headless and the fake AWS endpoint's mappings
// world (tests/fakes/aws/services/mappings_world.mjs), and its copies to another bucket and
// profile in the Transfers panel against a private s3rver.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { startS3rver } from './s3rver.mjs';
import { assert, assertEqual, assertNear, box, pageZoom, until } from './harness.mjs';


function profiles(sections) {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  writeFileSync(join(dir, 'config'), sections.map(([name]) => `[profile ${name}]\nregion = eu-west-1\n`).join(''));
  writeFileSync(join(dir, 'credentials'), sections.map(([name, key, secret]) => `[${name}]\naws_access_key_id = ${key}\naws_secret_access_key = ${secret}\n`).join(''));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  return { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials') };
}

async function put(url, path, body = '') {
  const r = await fetch(`${url}/${path}`, { method: 'PUT', body });
  if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
}

async function keysOf(url, bucket) {
  const xml = await (await fetch(`${url}/${bucket}?list-type=2`)).text();
  return [...xml.matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) => m[1]).sort();
}

let fake = null;
let peer = null;

export const tests = [
  {
    name: 'S3: event mapping marks, the mappings dialog and hop details',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      assert(fake, 'the fake AWS endpoint started');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openWorkspace(page, host, 's3');
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'media-bucket' }).waitFor();
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      await list.locator('tr[data-key="notes.txt"]').waitFor();
      // The buttons beside the mappings button stay put while its count loads: a click aimed
      // at Upload Files as the count arrives still lands on it.
      const upload = ws.getByRole('button', { name: 'Upload Files' });
      const uploadAt = await box(upload);
      const countEarly = await ws.getByRole('button', { name: 'Event mappings: 208' }).count();
      await ws.getByRole('button', { name: 'Event mappings: 208' }).waitFor({ timeout: 60_000 });
      if (countEarly === 0) assertNear((await box(upload)).x, uploadAt.x, 'Upload Files keeps its place as the count loads');
      else console.log('the mappings had loaded before the first look at Upload Files');

      // The row mark names the services of the mappings that reach the file.
      const chip = list.locator('tr[data-key="notes.txt"]').getByRole('button', { name: 'Event wiring: SNS, Lambda, EventBridge (4 mappings)' });
      assertEqual(await chip.getAttribute('title'), 'Event wiring: SNS, Lambda, EventBridge (4 mappings)\ns3://media-bucket/', 'tooltip lists the mapping URI');
      assertEqual(await list.locator('tr[data-key="data.csv"]').getByRole('button', { name: 'Event wiring: SNS, SQS, Lambda, EventBridge (6 mappings)' }).count(), 1, 'the .csv notification reaches data.csv');
      await chip.click();
      const dialog = page.getByRole('dialog', { name: 'Event mappings · notes.txt' });
      await dialog.getByText('Profile test · eu-west-1 · account 111111111111 · EventBridge on · read-only discovery').waitFor();
      const table = dialog.getByRole('grid', { name: 'Event mappings' });
      assertEqual(await table.locator('tbody tr').count(), 4, 'the four mappings of the file');
      const cells = await table.locator('tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
      assertEqual(cells[0], ['s3://media-bucket/', 's3:ObjectCreated:*', 'foreign', 'No local profile'], 'a topic in an account without a profile');
      assertEqual(cells[1][2], 'thumbnail', 'the function notification');
      assertEqual(cells[2], ['s3://media-bucket/', 'Any S3 event', 'any-bucket', 'DISABLED'], 'a disabled rule for every bucket');

      // The function's hop opens its description; a link opens in turn, and Back returns.
      await table.locator('tbody tr').nth(1).click();
      await dialog.getByRole('button', { name: /^thumbnail/ }).click();
      const details = dialog.getByLabel('Lambda details');
      await details.getByText('Sends data to (5)').waitFor();
      await details.getByText('Invoked by (1)').waitFor();
      await details.getByText('Failure handling (2)').waitFor();
      await details.getByText('Environment variables (4)').waitFor();
      assertEqual(await details.getByText('value hidden').count(), 1, 'the password is withheld');
      assertEqual(await dialog.getByText('hunter2').count(), 0, 'the password never reaches the page');
      await details.getByText('Incomplete').waitFor();
      const t = await box(table, 'mappings table');
      const dl = await box(details, 'details');
      assert(dl.x >= t.x + t.width - 1, 'the details sit right of the table');
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-mappings.png') });

      await details.getByRole('button', { name: /^results.*Referenced by OUT_QUEUE/ }).click();
      await dialog.getByText('Could not find the SQS queue: the resource was not found.').waitFor();
      await dialog.getByRole('button', { name: 'Retry' }).waitFor();
      await dialog.getByRole('button', { name: 'Back' }).click();
      await dialog.getByLabel('Lambda details').waitFor();
      await dialog.getByRole('button', { name: 'Close dialog' }).click();

      // The toolbar button shows every mapping and the parts that could not be read.
      await ws.getByRole('button', { name: 'Event mappings: 208' }).click();
      const all = page.getByRole('dialog', { name: 'Event mappings · s3://media-bucket' });
      await all.getByText('2 parts could not be read').waitFor();
      assertEqual(await all.getByRole('grid', { name: 'Event mappings' }).locator('tbody tr').count(), 208, 'every route');
      const located = (await fake.requests()).filter((r) => r.operation === 'GetSubscriptionAttributes').length;
      await all.getByRole('button', { name: 'Refresh mappings' }).click();
      // A busy button stays focusable (aria-busy, not disabled): the flow waits for the reads instead.
      await until(async () => (await fake.requests()).filter((r) => r.operation === 'GetSubscriptionAttributes').length > located, 'refresh reads again');
      await page.waitForFunction(() => !document.querySelector('.s3-mapbutton[aria-busy="true"]'));
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-mappings-all.png') });
      await all.getByRole('button', { name: 'Close dialog' }).click();

      // Back on the bucket later, the remembered answer shows without a new request.
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'plain-bucket' }).click();
      await ws.getByRole('button', { name: 'Event mappings: 0' }).waitFor();
      const before = (await fake.requests()).filter((r) => /^notification=?$/.test(r.query)).length;
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'media-bucket' }).click();
      await ws.getByRole('button', { name: 'Event mappings: 208' }).waitFor();
      assertEqual((await fake.requests()).filter((r) => /^notification=?$/.test(r.query)).length, before, 'no new request');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'S3: copies to another bucket and another profile in the Transfers panel',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      assert(peer, 's3rver is installed');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const cache = { version: 1, profiles: { other: { profile: 'other', region: 'eu-west-1', buckets: ['archive'], lastVerifiedAt: Date.now() } } };
      const ws = await openWorkspace(page, host, 's3', { 'calderix.aws-profile-buckets.v1': JSON.stringify(cache) });
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'photos' }).click();
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      await list.locator('tr[data-key="a.txt"]').waitFor();
      await list.locator('tr[data-key="a.txt"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Copy to Bucket...' }).click();
      const dialog = page.getByRole('dialog', { name: 'Copy to bucket' });
      await dialog.getByText('1 item selected').waitFor();
      const choices = dialog.getByRole('group', { name: 'Destinations' });
      assertEqual(await choices.getByRole('button').allTextContents(), ['test archive', 'test reports', 'other archive'], 'every other loaded bucket, with its profile');
      await choices.getByRole('button', { name: 'test reports' }).click();
      await dialog.getByLabel('Destination path (optional)').fill('backup');
      await choices.getByRole('button', { name: 'other archive' }).click();
      await dialog.getByText('2 destinations selected').waitFor();
      await dialog.getByRole('button', { name: 'Continue' }).click();
      const confirm = page.getByRole('dialog', { name: 'Confirm Copy' });
      await confirm.getByText('You are about to copy 1 item to:').waitFor();
      await confirm.getByText('Egress Cost Warning').waitFor();
      await confirm.getByRole('button', { name: 'Start Copy' }).click();

      const panel = page.getByRole('complementary', { name: 'Transfers' });
      await panel.getByText('Transfers Complete').waitFor({ timeout: 60_000 });
      await panel.getByText('2 / 2 Done').waitFor();
      assertEqual(await panel.getByText('photos → reports').count(), 1, 'the same-profile copy');
      assertEqual(await panel.getByText('photos → archive').count(), 1, 'the cross-profile copy');
      await page.getByText('Transfer completed successfully').waitFor();
      assertEqual(await keysOf(peer.url, 'reports'), ['backup/a.txt'], 'copied into the folder');
      assertEqual(await keysOf(peer.url, 'archive'), ['a.txt'], 'streamed to the other profile');
      // Each finished job is in the activity log of the source account as a copy.
      let copies = [];
      for (let i = 0; i < 100 && copies.length < 2; i++) {
        copies = await host.invoke('query_activity_log', { filters: { action_type: 'copy' } });
        if (copies.length < 2) await new Promise((r) => setTimeout(r, 100));
      }
      assertEqual(
        copies.map((e) => `${e.bucket_name}:${e.object_path_before} → ${e.object_path_after} ${e.status}`).sort(),
        ['photos:a.txt → archive/a.txt success', 'photos:a.txt → reports/backup/a.txt success'],
        'one copy entry per job',
      );
      const b = await box(panel, 'transfers panel');
      const zoom = await pageZoom(page);
      assertNear(b.width / zoom, 384, 'the panel is 384 pixels wide', 2);
      assertNear(b.x + b.width, 1400 - 16 * zoom, 'the panel sits at the right edge', 2);
      assert(b.y + b.height <= 900 - 15 * zoom, 'the panel sits at the bottom');
      await page.screenshot({ path: join(tmpdir(), 'calderix-s3-transfers.png') });
      await panel.getByRole('button', { name: 'Clear All' }).click();
      assertEqual(await panel.count(), 0, 'Clear All leaves no finished job, and the panel goes');
      assertEqual(errors, [], 'no page errors');
    },
  },
];

fake = await startFakeAws().catch(() => null);
if (fake) process.on('exit', () => fake.stop());
peer = await startS3rver().catch(() => null);
if (peer) {
  await put(peer.url, 'photos');
  await put(peer.url, 'reports');
  await put(peer.url, 'archive');
  await put(peer.url, 'photos/a.txt', 'hello');
}
const mappingEnv = profiles([['test', 'AKIDMAPDEV', 'fake-secret-key'], ['ops', 'AKIDMAPOPS', 'fake-secret-key']]);
const transferEnv = profiles([['test', 'S3RVER', 'S3RVER'], ['other', 'S3RVER', 'S3RVER']]);
tests[0].host = { env: { ...mappingEnv, ...(fake ? { AWS_ENDPOINT_URL: fake.url } : {}) } };
// Every other service (the account probes' STS) goes to the fake, never out of the machine.
tests[1].host = { env: { ...transferEnv, ...(fake ? { AWS_ENDPOINT_URL: fake.url } : {}), ...(peer ? { AWS_ENDPOINT_URL_S3: peer.url } : {}) } };
