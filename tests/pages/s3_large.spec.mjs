// The S3 workspace on a large folder and on listings that fail: calderix-headless against moto
// (an AWS emulator written apart from this program) for the folder of 10,000 keys listed to its
// end as the list scrolls and for a folder whose listing fails; the same flows against the fake
// AWS endpoint's S3 (tests/fakes/aws/services/s3_objects.mjs), which tools/setup.sh always
// provides, so CI runs them where moto is absent; s3rver for Select All + Delete of a folder of
// 2,500 (moto takes about 7 ms a write where s3rver takes 2, and the delete makes two writes a
// key: a copy to the trash and a delete).
import { assertNoLogErrors } from './applog.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { createHash } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assert, assertEqual, box, skipFlow } from './harness.mjs';
import { MOTO_KEYS, startMoto } from './moto.mjs';
import { listKeys, startS3rver } from './s3rver.mjs';
import { postedCalls, recordPostedCalls } from './posted_calls.mjs';
import { startFakeAws } from '../fakes/aws/launch.mjs';

const KEYS = 10_000;
// The delete flow copies each key to the trash and deletes it: 2,500 keys span three listing
// pages, which is what Select All must gather, at a quarter of the writes.
const DELETE_KEYS = 2_500;
const LAST = `many/k${String(KEYS - 1).padStart(5, '0')}`;
const NO_MOTO = 'moto_server is not installed: the S3 flows against moto are skipped';

const bigKeys = Array.from({ length: KEYS }, (_, i) => `many/k${String(i).padStart(5, '0')}`);

/** moto with the big folder and the bucket that goes; null without moto. */
async function motoWorld() {
  const moto = await startMoto([
    { bucket: 'big-folder', prefix: 'many/', count: KEYS },
    { bucket: 'going-away', prefix: '', count: 0 },
  ]);
  if (!moto) return null;
  return {
    url: moto.url,
    stop: () => moto.stop(),
    removeBucket: async (name) => (await fetch(`${moto.url}/${name}`, { method: 'DELETE' })).ok,
    makeBucket: async (name) =>
      (await fetch(`${moto.url}/${name}`, {
        method: 'PUT',
        body: '<CreateBucketConfiguration><LocationConstraint>eu-west-1</LocationConstraint></CreateBucketConfiguration>',
      })).ok,
    put: async (bucket, key, body) => (await fetch(`${moto.url}/${bucket}/${key}`, { method: 'PUT', body })).ok,
  };
}

/** The fake endpoint's S3 with the same buckets, seeded through its control API. */
async function fakeWorld() {
  const fake = await startFakeAws();
  const control = (method, path, body) => fake.control(method, `/s3${path}`, body);
  for (const name of ['big-folder', 'going-away']) await control('POST', '/buckets', { name, location: 'eu-west-1' });
  for (let i = 0; i < bigKeys.length; i += 250)
    await Promise.all(bigKeys.slice(i, i + 250).map((key) => control('POST', '/objects', { bucket: 'big-folder', key, body: 'x' })));
  return {
    url: fake.url,
    stop: () => fake.stop(),
    removeBucket: async (name) => (await control('DELETE', `/buckets/${name}`)).ok === true,
    makeBucket: async (name) => (await control('POST', '/buckets', { name, location: 'eu-west-1' })).ok === true,
    put: async (bucket, key, body) => !(await control('POST', '/objects', { bucket, key, body })).error,
  };
}

const peers = [
  { name: 'moto_server', missing: NO_MOTO, profile: testProfile(MOTO_KEYS.keyId, MOTO_KEYS.secret), world: await motoWorld() },
  // The fake's S3 answers only its own keys.
  {
    name: 'the fake endpoint',
    missing: 'the fake AWS endpoint did not start',
    profile: testProfile('AKIDSECRETSS3', 'fake-secret-key'),
    world: await fakeWorld().catch(() => null),
  },
];
const [motoPeer] = peers;
const s3rverProfile = testProfile('S3RVER', 'S3RVER');
process.on('exit', () => {
  for (const peer of peers) {
    peer.world?.stop();
    peer.profile.remove();
  }
  s3rverProfile.remove();
});

let peer = null;
async function seedS3rver() {
  peer = await startS3rver('calderix-s3large-').catch(() => null);
  if (!peer) return;
  process.on('exit', () => peer.stop());
  const put = async (path, body = '') => {
    const r = await fetch(`${peer.url}/${path}`, { method: 'PUT', body });
    if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
  };
  await put('wide');
  const keys = Array.from({ length: DELETE_KEYS }, (_, i) => `wide/many/k${String(i).padStart(5, '0')}`);
  for (let i = 0; i < keys.length; i += 100) await Promise.all(keys.slice(i, i + 100).map((k) => put(k, 'x')));
}

/** Scrolls the object list to its end, again and again as pages come in, until `key` is on screen. */
async function scrollUntil(page, key, limitMs = 90_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const found = await page.evaluate((k) => {
      const el = document.querySelector('.s3-list__scroll');
      if (el) el.scrollTop = el.scrollHeight;
      return !!document.querySelector(`tr[data-key="${CSS.escape(k)}"]`);
    }, key);
    if (found) return;
    if (Date.now() > deadline) throw new Error(`${key} not on screen after scrolling for ${limitMs} ms`);
    await page.waitForTimeout(100);
  }
}

function status(ws) {
  return ws.locator('.s3-list__status span').first();
}

async function openFolder(page, host, bucket, prefix) {
  const ws = await openWorkspace(page, host, 's3');
  await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: bucket }).waitFor();
  const address = ws.getByRole('textbox', { name: 'S3 URI' });
  await address.fill(`s3://${bucket}/${prefix}`);
  await address.press('Enter');
  return ws;
}

/** The 10,000-key folder opened, its first row on screen: answers {ws, list}. */
async function openBigFolder(page, host, peer) {
  if (!peer.world) skipFlow(peer.missing);
  const ws = await openFolder(page, host, 'big-folder', 'many/');
  const list = ws.getByRole('grid', { name: 'S3 objects' });
  await list.locator('tr[data-key="many/k00000"]').waitFor({ timeout: 30_000 });
  return { ws, list };
}

/** The peer's profile, its S3 at the peer. */
const peerEnv = (peer) => ({ ...peer.profile.env, ...(peer.world ? { AWS_ENDPOINT_URL_S3: peer.world.url } : {}) });

/** The flows that run against each S3 peer, named after it. */
const peerFlows = (peer) =>
  [
  {
    name: `S3: a 10,000-key folder lists to its end as it scrolls, with the count open until then (${peer.name})`,
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const { ws, list } = await openBigFolder(page, host, peer);
      assertEqual(await status(ws).textContent(), '1,000+ items', 'more to come after the first page');
      const rows = await list.locator('tbody tr[data-key]').count();
      assert(rows < 100, `only the rows in view are in the page (${rows})`);
      await scrollUntil(page, LAST);
      await page.waitForFunction(() => document.querySelector('.s3-list__status span')?.textContent === '10,000 items', null, { timeout: 30_000 });
      assert((await page.evaluate(() => document.getElementsByTagName('*').length)) < 3000, 'the page stays small at the end of the folder');
      await page.screenshot({ path: '/tmp/calderix-s3-large-end.png' });
      assertNoLogErrors(host);
    },
  },
  {
    name: `S3: the gallery beside a file of a 10,000-key folder draws only the files in view, is one Tab stop and lists to the folder's end by keyboard (${peer.name})`,
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const { ws, list } = await openBigFolder(page, host, peer);
      await list.locator('tr[data-key="many/k00000"]').dblclick();
      await ws.getByRole('region', { name: 'File: k00000' }).getByRole('button', { name: 'Restore viewer' }).click();
      const files = ws.getByRole('listbox', { name: 'Files' });
      await files.locator('[data-key="many/k00000"]').waitFor();
      const drawn = await files.locator('[data-key]').count();
      assert(drawn < 100, `only the files in view are drawn (${drawn})`);
      const stops = () => files.locator('[tabindex="0"]').count();
      assertEqual(await stops(), 1, 'the files are one Tab stop');
      // End goes to the last file loaded, and near it the next page comes: again, to the folder's end.
      await files.locator('[tabindex="0"]').focus();
      const loaded = () => page.evaluate(() => Number(document.activeElement?.getAttribute('aria-setsize') ?? 0));
      for (let pages = 0; !(await files.locator(`[data-key="${LAST}"]`).count()); pages++) {
        assert(pages < 15, `the gallery reached ${LAST} within 15 pages`);
        const before = await loaded();
        await page.keyboard.press('End');
        await page.waitForFunction(
          ([n, last]) => document.querySelector(`[data-key="${last}"]`) || Number(document.activeElement?.getAttribute('aria-setsize') ?? 0) > n,
          [before, LAST],
          { timeout: 30_000 },
        );
      }
      await page.keyboard.press('End');
      await files.locator(`[data-key="${LAST}"]`).and(page.locator(':focus')).waitFor();
      assertEqual(await loaded(), KEYS, 'every key of the folder is in the gallery');
      assert((await page.evaluate(() => document.getElementsByTagName('*').length)) < 3000, 'the page stays small at the end of the folder');
      assertEqual(await stops(), 1, 'still one Tab stop');
      await page.keyboard.press('Enter');
      await ws.getByRole('region', { name: `File: ${LAST.slice('many/'.length)}` }).waitFor();
      assertNoLogErrors(host);
    },
  },
  {
    name: `S3: a file opened by keyboard far down a long folder: its viewer takes the focus, a switch of mode keeps it on the mode button, and Escape brings the list back at that row with the focus on it (${peer.name})`,
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const { ws, list } = await openBigFolder(page, host, peer);
      await page.evaluate(() => {
        document.querySelector('.s3-list__scroll').scrollTop = 400 * 29;
      });
      const row = list.locator('tr[data-key="many/k00405"]');
      await row.click();
      await page.keyboard.press('Enter');
      const focused = page.locator(':focus');
      const viewer = ws.getByRole('region', { name: 'File: k00405' });
      await viewer.getByRole('button', { name: 'Close file and return to list' }).and(focused).waitFor();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      assert(await viewer.getByRole('button', { name: 'Close file and return to list' }).and(focused).count(), 'Tab stays in the viewer');
      await viewer.getByRole('button', { name: 'Restore viewer' }).focus();
      await page.keyboard.press('Enter');
      await viewer.getByRole('button', { name: 'Maximize viewer' }).and(focused).waitFor();
      await page.keyboard.press('Enter');
      await viewer.getByRole('button', { name: 'Restore viewer' }).and(focused).waitFor();
      await page.keyboard.press('Escape');
      await row.and(focused).waitFor();
      const shown = await row.boundingBox();
      const scroller = await box(ws.locator('.s3-list__scroll'), 'the object list');
      assert(shown && shown.y >= scroller.y && shown.y + shown.height <= scroller.y + scroller.height, `the row is in view (${JSON.stringify(shown)} in ${JSON.stringify(scroller)})`);
      assertNoLogErrors(host);
    },
  },
  {
    name: `S3: a long folder keeps its scroll position and its selection through a switch to another workspace and back (${peer.name})`,
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      const { ws, list } = await openBigFolder(page, host, peer);
      // Down to row 400 of the first page, and one row there selected.
      const scrolled = await page.evaluate(() => {
        const el = document.querySelector('.s3-list__scroll');
        el.scrollTop = 400 * 29;
        return el.scrollTop;
      });
      assert(scrolled > 10_000, `the list scrolled (${scrolled})`);
      const row = list.locator('tr[data-key="many/k00405"]');
      await row.getByRole('checkbox').check();
      await ws.getByText('1 selected').first().waitFor();
      const before = await row.boundingBox();
      const rail = page.getByRole('navigation', { name: 'Services' });
      for (const away of ['Amazon SQS', 'CloudWatch Logs']) {
        await rail.getByRole('button', { name: away }).click();
        await page.locator('[data-host="s3"][hidden]').waitFor({ state: 'attached' });
        assert(!(await list.isVisible()), `the folder is out of view while ${away} is open`);
        await rail.getByRole('button', { name: 'Amazon S3' }).click();
        await row.waitFor();
        const state = await page.evaluate(() => document.querySelector('.s3-list__scroll').scrollTop);
        assertEqual(state, scrolled, `the scroll position after ${away} and back`);
        assert(await row.getByRole('checkbox').isChecked(), `the row is still selected after ${away} and back`);
        const after = await row.boundingBox();
        assertEqual(Math.round(after.y), Math.round(before.y), 'the row is where it was on screen');
      }
      assertEqual(await ws.locator('.s3-list__status span').last().textContent(), '1 selected', 'the status line keeps the selection');

      // A switch that does not come from a click on the rail (a link to another workspace) leaves
      // no focus behind in the workspace gone from view, where keys would still reach it.
      await ws.getByRole('textbox', { name: 'S3 URI' }).focus();
      await page.evaluate(() => document.querySelector('.rail [data-service="sqs"]').click());
      await page.locator('[data-host="s3"][hidden]').waitFor({ state: 'attached' });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const focusLeft = await page.evaluate(() => !!document.activeElement?.closest('[data-host="s3"]'));
      assert(!focusLeft, 'no focus is left in the hidden S3 workspace');
      assertNoLogErrors(host);
    },
  },
  {
    name: `S3 at 1113x680: the address keeps its width with a selection, the Transfers panel and the operation overlay cover nothing (${peer.name})`,
    browser: { viewport: { width: 1113, height: 680 } },
    async run({ page, host }) {
      if (!peer.world) skipFlow(peer.missing);
      await recordPostedCalls(page);
      const ws = await openFolder(page, host, 'big-folder', 'many/');
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      await list.locator('tr[data-key="many/k00000"]').waitFor({ timeout: 30_000 });
      await list.locator('tr[data-key="many/k00001"]').getByRole('checkbox').check();
      await ws.getByText('1 selected').first().waitFor();
      const address = await box(ws.getByRole('textbox', { name: 'S3 URI' }), 'address field');
      assert(address.width >= 150, `the address field keeps its width with a selection (${address.width})`);
      const toolbar = await box(ws.locator('.s3-list__toolbar'), 'toolbar');
      assert(toolbar.height < 50, `the toolbar stays one line (${toolbar.height})`);

      // An upload from the page (bytes only: a browser on the headless host) fills the Transfers panel.
      const dir = mkdtempSync(join(tmpdir(), 'calderix-s3large-'));
      const file = join(dir, 'sent.bin');
      writeFileSync(file, Buffer.alloc(300_000, 7));
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), ws.getByRole('button', { name: 'Upload Files' }).click()]);
      await chooser.setFiles([file]);
      const panel = ws.getByRole('complementary', { name: 'Transfers' });
      await panel.getByText('Transfers Complete').waitFor({ timeout: 30_000 });
      // The bytes travel as they are, POSTed after the call's own text, not as Base64 in it.
      const posted = await postedCalls(page);
      assertEqual(posted.map((c) => [c.cmd, 'bodyBase64' in c.args, c.size]), [['upload_file', false, 300_000]], 'one upload_file call with its bytes');
      assertEqual(posted[0].sha256, createHash('sha256').update(Buffer.alloc(300_000, 7)).digest('hex'), 'the bytes as the file holds them');
      const scroller = await box(ws.locator('.s3-list__scroll'), 'list');
      const p = await box(panel, 'transfers panel');
      assert(p.y >= scroller.y + scroller.height - 1, `the Transfers panel sits below the list (${p.y} vs ${scroller.y + scroller.height})`);

      // A folder made: its operation and its toast are on screen together, apart.
      page.once('dialog', (d) => d.accept('made-here'));
      await page.keyboard.press('Control+n');
      const toast = page.getByText('Created folder', { exact: false }).first();
      const overlay = ws.locator('.s3-operation');
      await Promise.all([toast.waitFor(), overlay.waitFor()]);
      const [t, o] = [await box(toast, 'toast'), await box(overlay, 'operation overlay')];
      const apart = t.x >= o.x + o.width || o.x >= t.x + t.width || t.y >= o.y + o.height || o.y >= t.y + t.height;
      assert(apart, `the operation overlay is not under the toast (${JSON.stringify({ t, o })})`);
      await page.screenshot({ path: '/tmp/calderix-s3-large-1113.png' });
    },
  },
  {
    name: `S3 at a laptop's 1024x640: every column of the object list fits the list, the name taking what is left (${peer.name})`,
    browser: { viewport: { width: 1024, height: 640 } },
    host: { env: { ...peerEnv(peer), CALDERIX_TEST_PAGE_ZOOM: '1' } },
    async run({ page, host }) {
      if (!peer.world) skipFlow(peer.missing);
      const ws = await openFolder(page, host, 'big-folder', 'many/');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      await list.locator('tr[data-key="many/k00000"]').waitFor({ timeout: 30_000 });
      const fit = await page.evaluate(() => {
        const scroller = document.querySelector('.s3-list__scroll');
        const heads = [...scroller.querySelectorAll('thead th')];
        const right = scroller.getBoundingClientRect().right;
        return {
          sideways: scroller.scrollWidth - scroller.clientWidth,
          cut: heads.filter((th) => th.getBoundingClientRect().right > right + 1).map((th) => th.textContent),
          name: heads[1].getBoundingClientRect().width / (parseFloat(getComputedStyle(document.documentElement).zoom) || 1),
        };
      });
      assertEqual([fit.sideways, fit.cut], [0, []], `the columns fit the list: ${JSON.stringify(fit)}`);
      assert(fit.name >= 150, `the name column keeps room for a name (${fit.name})`);
      const date = list.locator('tr[data-key="many/k00000"] td').nth(3);
      assert(await date.evaluate((td) => td.scrollWidth <= td.clientWidth), 'the date is shown whole');
    },
  },
  {
    name: `S3: a folder listing that fails says why in the list and lists again on Retry (${peer.name})`,
    browser: { viewport: { width: 1366, height: 768 } },
    async run({ page, host }) {
      if (!peer.world) skipFlow(peer.missing);
      const ws = await openWorkspace(page, host, 's3');
      const pane = ws.getByRole('listbox', { name: 'Buckets' });
      await pane.getByRole('option', { name: 'going-away' }).waitFor();
      // The bucket goes after the buckets were listed: its listing answers NoSuchBucket.
      assert(await peer.world.removeBucket('going-away'), 'bucket removed');
      await pane.getByRole('option', { name: 'going-away' }).click();
      const alert = ws.locator('.s3-list__area [role="alert"]');
      await alert.waitFor({ timeout: 20_000 });
      const sentence = await alert.textContent();
      assert(/NoSuchBucket|does not exist/i.test(sentence), `the real sentence is shown (${sentence})`);
      assertEqual(await ws.getByText('Empty Folder').count(), 0, 'not shown as an empty folder');
      assert(await peer.world.makeBucket('going-away'), 'bucket made again');
      assert(await peer.world.put('going-away', 'back.txt', 'x'), 'a key put back');
      await ws.locator('.s3-list__area').getByRole('button', { name: 'Retry' }).click();
      await ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="back.txt"]').waitFor();
      assertEqual(await alert.count(), 0, 'the failure goes once the listing answers');
    },
  },
  ].map((t) => ({ host: { env: peerEnv(peer) }, ...t }));

export const tests = [
  ...peers.flatMap(peerFlows),
  {
    name: 'S3: a failed bucket listing says why in the pane, not "Pick an AWS profile", and retries',
    browser: { viewport: { width: 1366, height: 768 } },
    host: { env: { ...motoPeer.profile.env, AWS_ENDPOINT_URL_S3: 'http://127.0.0.1:1' } },
    async run({ page, host }) {
      const ws = await openWorkspace(page, host, 's3');
      const alert = ws.locator('.s3__main [role="alert"]');
      await alert.waitFor({ timeout: 30_000 });
      const sentence = (await alert.textContent()) ?? '';
      assert(sentence.length > 0, 'a sentence is shown');
      assertEqual(await ws.getByText('Pick an AWS profile').count(), 0, 'a profile is chosen: not asked to pick one');
      await ws.locator('.s3__main').getByRole('button', { name: 'Retry' }).click();
      await alert.waitFor();
    },
  },
  {
    name: 'S3: Select All + Delete in a 2,500-key folder deletes all 2,500, with the count before and during',
    browser: { viewport: { width: 1366, height: 768 } },
    timeoutMs: 480_000,
    async run({ page, host }) {
      if (!peer) skipFlow('s3rver is not installed');
      const ws = await openFolder(page, host, 'wide', 'many/');
      const list = ws.getByRole('grid', { name: 'S3 objects' });
      await list.locator('tr[data-key="many/k00000"]').waitFor({ timeout: 30_000 });
      await list.locator('tr[data-key="many/k00000"] td').nth(2).click();
      await page.keyboard.press('Control+a');
      await ws.getByText('2500 selected').first().waitFor({ timeout: 60_000 });
      await page.keyboard.press('Delete');
      const dialog = page.getByRole('dialog', { name: 'Delete items' });
      await dialog.getByText('Are you sure you want to delete 2500 items? This cannot be undone.').waitFor();
      await dialog.getByRole('button', { name: 'Delete (2500)' }).click();
      await dialog.getByText(/^Deleting… [\d,]+ of 2,500$/).waitFor();
      await page.getByText('Deleted 2500 items from "wide"').waitFor({ timeout: 420_000 });
      assertEqual((await listKeys(peer.url, 'wide', 'many/')).length, 0, 'no key left in the folder');
      assertEqual((await listKeys(peer.url, 'wide', '.trash/many/')).length, DELETE_KEYS, 'each key kept in the trash');
      assertNoLogErrors(host);
    },
  },
];

await seedS3rver();
for (const t of tests) {
  if (t.host) continue;
  t.host = { env: { ...s3rverProfile.env, ...(peer ? { AWS_ENDPOINT_URL_S3: peer.url } : {}) } };
}
