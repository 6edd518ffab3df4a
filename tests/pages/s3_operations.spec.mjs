// The S3 object operations against calderix-headless and a private s3rver: uploads (one file, a
// multipart file, a dropped folder) with "Keep Both", the save dialog, copy/cut/paste, Move,
// archives, trash, the text editor, history, favourites, the bucket picker and relative paths.
// Every flow ends by reading the application log and failing on an ERROR line.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { assertNoLogErrors } from './applog.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, axeViolations, box, until } from './harness.mjs';
import { startS3rver } from './s3rver.mjs';
import { postedCalls, recordPostedCalls } from './posted_calls.mjs';

const MiB = 1_048_576;
let peer = null;
const local = mkdtempSync(join(tmpdir(), 'calderix-s3ops-'));
const saves = join(local, 'saved');
mkdirSync(saves);

async function put(path, body = '') {
  const r = await fetch(`${peer.url}/${path}`, { method: 'PUT', body });
  if (!r.ok) throw new Error(`seeding ${path}: ${r.status}`);
}

async function get(path) {
  const r = await fetch(`${peer.url}/${path}`);
  return r.ok ? Buffer.from(await r.arrayBuffer()) : null;
}

async function keys(bucket, prefix) {
  const xml = await (await fetch(`${peer.url}/${bucket}?list-type=2&prefix=${encodeURIComponent(prefix)}`)).text();
  return [...xml.matchAll(/<Key>([^<]*)<\/Key>/g)].map((m) => m[1]).sort();
}

async function seed() {
  await put('work');
  await put('other');
  await put('work/up/report.pdf', 'old report');
  await put('work/mp/big.bin', 'old');
  await put('work/drop/photos/old.txt', 'old');
  await put('work/dl/data.bin', Buffer.from(Array.from({ length: 70_000 }, (_, i) => i % 251)));
  await put('work/cp/src/a.txt', 'copy me');
  await put('work/cp/src/b.txt', 'cut me');
  await put('work/cp/dst/keep.txt', 'k');
  await put('work/mv/x.txt', 'move me');
  await put('work/mv/dest/keep.txt', 'k');
  for (const n of ['one', 'two', 'three']) await put(`work/ar/${n}.txt`, `${n}\n`);
  await put('work/tr/gone.txt', 'bring me back');
  await put('work/ed/note.txt', 'first draft');
  // s3rver lists no folder two levels below a prefix unless it has a key of its own.
  for (const k of ['hist/a/', 'hist/a/b/', 'hist/a/b/c/', 'hist/a/b/c/leaf.txt']) await put(`work/${k}`, k.endsWith('/') ? '' : 'leaf');
  await put('work/logs/one.gz', 'x');
  await put('work/logs/two.gz', 'xy');
  await put('work/logs/three.txt', 'xyz');
  await put('work/rel/doc.json', '{\n  "bucket": "work",\n  "input": "rel/target/t.txt"\n}\n');
  await put('work/rel/target/t.txt', 'reached by a relative path');
  await put('other/there.txt', 'in the other bucket');
}

async function openS3(page, host) {
  assert(peer, 's3rver is installed');
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The names of the commands the page calls over the bridge's socket, in order.
  const sent = [];
  page.on('websocket', (socket) =>
    socket.on('framesent', (f) => {
      const m = /"cmd":"([a-z_]+)"/.exec(String(f.payload).slice(0, 200));
      if (m) sent.push(m[1]);
    }),
  );
  await recordPostedCalls(page);
  const ws = await openWorkspace(page, host, 's3');
  await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'work' }).click();
  const list = ws.getByRole('grid', { name: 'S3 objects' });
  // The bucket's own listing first: an address typed before it is in can be set back to the
  // bucket's root when it arrives.
  await list.locator('tr[data-key]').first().waitFor();
  const address = ws.getByRole('textbox', { name: 'S3 URI' });
  const go = async (where, waitKey) => {
    await address.fill(where.startsWith('s3://') ? where : `s3://work/${where}`);
    await address.press('Enter');
    if (waitKey) await list.locator(`tr[data-key="${waitKey}"]`).waitFor();
  };
  const row = (key) => list.locator(`tr[data-key="${key}"]`);
  // Keys of the list act when nothing that takes typing has the focus.
  const keys = async (combo) => {
    await ws.locator('.s3-list__status').click();
    await page.keyboard.press(combo);
  };
  const finish = () => {
    assertEqual(errors, [], 'no page errors');
    assertNoLogErrors(host);
  };
  return { ws, list, address, go, row, keys, finish, errors, sent };
}

async function chooseFiles(page, ws, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), ws.getByRole('button', { name: 'Upload Files' }).click()]);
  await chooser.setFiles(files);
}

async function keepBoth(page, name) {
  const dialog = page.getByRole('dialog', { name: 'File name conflict' });
  await dialog.getByText(`A file named ${name} already exists in this folder.`).waitFor();
  await dialog.getByRole('button', { name: 'Keep Both' }).click();
}

const sha = (b) => createHash('sha256').update(b).digest('hex');

export const tests = [
  {
    name: 'S3 ops: upload one file with Keep Both, progress in the Transfers panel',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('up/', 'up/report.pdf');
      const file = join(local, 'report.pdf');
      writeFileSync(file, 'new report');
      await chooseFiles(page, s.ws, [file]);
      await keepBoth(page, 'report.pdf');
      // The toast stays three seconds and the list may show the new row later than that on a
      // busy machine: look for both at once.
      await Promise.all([s.row('up/report_1.pdf').waitFor(), page.getByText('Upload sequence finished to "up/"').waitFor()]);
      const panel = s.ws.getByRole('complementary', { name: 'Transfers' });
      const job = panel.getByRole('listitem', { name: 'Upload report_1.pdf' });
      await job.getByText('Completed').waitFor();
      // The progress bar has a line of its own, as wide as the job's row.
      const [bar, rowBox] = [await box(job.locator('progress')), await box(job)];
      assert(bar.width >= rowBox.width * 0.8, `the progress bar spans the row: ${bar.width} of ${rowBox.width}`);
      assertEqual(String(await get('work/up/report_1.pdf')), 'new report', 'the new file under the new name');
      assertEqual(String(await get('work/up/report.pdf')), 'old report', 'the old one kept');
      s.finish();
    },
  },
  {
    name: 'S3 ops: a 12 MiB file goes up in three parts, Keep Both on a clash',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('mp/', 'mp/big.bin');
      const bytes = Buffer.alloc(12 * MiB);
      for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i / 4096) % 256;
      const file = join(local, 'big.bin');
      writeFileSync(file, bytes);
      await chooseFiles(page, s.ws, [file]);
      await keepBoth(page, 'big.bin');
      await s.row('mp/big_1.bin').waitFor({ timeout: 120_000 });
      // The calls the page sent: the upload begun and completed on the socket, its three parts
      // POSTed with their bytes.
      const sent = s.sent.filter((c) => /multipart|part|upload_file/.test(c));
      assertEqual(sent, ['create_multipart_upload', 'complete_multipart_upload'], 'the upload begun and completed');
      const parts = (await postedCalls(page)).map((c) => [c.cmd, c.args.partNumber, c.size]).sort((a, b) => a[1] - b[1]);
      assertEqual(parts, [['upload_part', 1, 5 * MiB], ['upload_part', 2, 5 * MiB], ['upload_part', 3, 2 * MiB]], 'three parts');
      assertEqual(sha(await get('work/mp/big_1.bin')), sha(bytes), 'the same bytes');
      assertEqual(String(await get('work/mp/big.bin')), 'old', 'the old object kept');
      s.finish();
    },
  },
  {
    name: 'S3 ops: a folder dropped from the file manager, Keep Both on a clash',
    host: { drops: true },
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('drop/', 'drop/photos/');
      const folder = join(local, 'photos');
      mkdirSync(join(folder, 'sub'), { recursive: true });
      writeFileSync(join(folder, 'a.txt'), 'A');
      writeFileSync(join(folder, 'sub', 'b.txt'), 'B');
      const url = new URL(host.url);
      const token = new URLSearchParams(url.hash.slice(1)).get('token');
      const r = await fetch(`${url.origin}/test/drag-drop?token=${token}&id=${encodeURIComponent(JSON.stringify([folder]))}`);
      assertEqual(r.status, 200, 'the drop was delivered');
      await keepBoth(page, 'photos');
      await page.getByText('Upload finished').waitFor();
      await s.row('drop/photos_1/').waitFor();
      const panel = s.ws.getByRole('complementary', { name: 'Transfers' });
      await panel.getByRole('listitem', { name: 'Upload photos_1/sub/b.txt' }).getByText('Completed').waitFor();
      assertEqual(await keys('work', 'drop/'), ['drop/photos/old.txt', 'drop/photos_1/a.txt', 'drop/photos_1/sub/b.txt'], 'the folder beside the old one');
      s.finish();
    },
  },
  {
    name: 'S3 ops: download through the save dialog, from the list and from the viewer',
    host: { saveDir: true },
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('dl/', 'dl/data.bin');
      await s.row('dl/data.bin').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Download', exact: true }).click();
      await page.getByText('Downloaded "data.bin"').waitFor();
      const saved = readFileSync(join(saves, 'data.bin'));
      assertEqual(sha(saved), sha(await get('work/dl/data.bin')), 'the saved file holds the object’s bytes');
      rmSync(join(saves, 'data.bin'));
      await s.row('dl/data.bin').dblclick();
      await s.ws.getByRole('button', { name: 'Download file' }).click();
      // The first download's toast may still be up, so the file itself tells when this one is done.
      const again = join(saves, 'data.bin');
      await until(() => existsSync(again) && statSync(again).size === 70_000, 'the file saved again from the viewer');
      await page.getByText('Downloaded "data.bin"').first().waitFor();
      assertEqual(readFileSync(again).length, 70_000, 'saved again from the viewer');
      s.finish();
    },
  },
  {
    name: 'S3 ops: copy and paste between folders, cut and paste into another bucket',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('cp/src/', 'cp/src/a.txt');
      await s.row('cp/src/a.txt').click();
      await page.keyboard.press('Control+c');
      await s.go('cp/dst/', 'cp/dst/keep.txt');
      await s.keys('Control+v');
      await page.getByText('Copied 1 item from "work" to "cp/dst/"').waitFor();
      await s.row('cp/dst/a.txt').waitFor();
      assertEqual(await keys('work', 'cp/'), ['cp/dst/a.txt', 'cp/dst/keep.txt', 'cp/src/a.txt', 'cp/src/b.txt'], 'copied, the source kept');

      await s.go('cp/src/', 'cp/src/b.txt');
      await s.row('cp/src/b.txt').click();
      await page.keyboard.press('Control+x');
      await s.list.locator('tr.s3-list__row--cut[data-key="cp/src/b.txt"]').waitFor();
      await s.ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'other' }).click();
      await s.row('there.txt').waitFor();
      await s.keys('Control+v');
      await page.getByText('Copied 1 item from "work" to root').waitFor();
      await s.row('b.txt').waitFor();
      assertEqual(await keys('other', ''), ['b.txt', 'there.txt'], 'pasted into the other bucket');
      assertEqual(await keys('work', 'cp/src/'), ['cp/src/a.txt'], 'the cut source is gone');
      s.finish();
    },
  },
  {
    name: 'S3 ops: Move to a folder chosen in the tree',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('mv/', 'mv/x.txt');
      await s.row('mv/x.txt').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Move to' }).click();
      const dialog = page.getByRole('dialog', { name: 'Move to' });
      await dialog.getByText('Moving 1 item').waitFor();
      await dialog.getByRole('button', { name: 'Expand mv' }).click();
      await dialog.getByRole('button', { name: 'dest' }).click();
      await dialog.getByText('mv/dest/').waitFor();
      await dialog.getByRole('button', { name: 'Move', exact: true }).click();
      await page.getByText('Successfully moved 1 item to "mv/dest/"').waitFor();
      await s.row('mv/x.txt').waitFor({ state: 'detached' });
      assertEqual(await keys('work', 'mv/'), ['mv/dest/keep.txt', 'mv/dest/x.txt'], 'moved');
      s.finish();
    },
  },
  {
    name: 'S3 ops: three objects archived as zip and as tar.gz',
    host: { saveDir: true },
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('ar/', 'ar/one.txt');
      await s.row('ar/one.txt').click();
      await page.keyboard.press('Control+a');
      await s.row('ar/two.txt').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Compress to Zip' }).click();
      await page.getByRole('dialog', { name: 'Create archive' }).getByRole('button', { name: 'ZIP format' }).click();
      // The toast stays three seconds: look for it and the new row at once.
      await Promise.all([
        page.getByText('Archive created successfully as zip').waitFor({ timeout: 60_000 }),
        s.row('ar/archive.zip').waitFor({ timeout: 60_000 }),
      ]);
      const zip = join(local, 'archive.zip');
      writeFileSync(zip, await get('work/ar/archive.zip'));
      const zipList = execFileSync('unzip', ['-l', zip], { encoding: 'utf8' });
      for (const n of ['one.txt', 'two.txt', 'three.txt']) assert(zipList.includes(n), `${n} in the zip:\n${zipList}`);

      for (const k of ['ar/one.txt', 'ar/two.txt', 'ar/three.txt']) await s.row(k).click({ modifiers: k === 'ar/one.txt' ? [] : ['Control'] });
      await s.row('ar/three.txt').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Compress & Download' }).click();
      await page.getByRole('dialog', { name: 'Download archive' }).getByRole('button', { name: 'TAR.GZ format' }).click();
      await page.getByText('Downloaded "archive.tar.gz"').waitFor();
      const tarList = execFileSync('tar', ['tzf', join(saves, 'archive.tar.gz')], { encoding: 'utf8' });
      for (const n of ['one.txt', 'two.txt', 'three.txt']) assert(tarList.includes(n), `${n} in the tar.gz:\n${tarList}`);
      // The archive in the bucket was only the way to the file: gone once the download is done.
      assertEqual(await get('work/ar/archive.tar.gz'), null, 'the temporary archive is removed after the download');
      assert((await get('work/ar/archive.zip')) !== null, 'the archive the user made stays');
      s.finish();
    },
  },
  {
    name: 'S3 ops: delete to the trash, restore, empty the trash',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('tr/', 'tr/gone.txt');
      await s.row('tr/gone.txt').click();
      await page.keyboard.press('Delete');
      await page.getByRole('dialog', { name: 'Delete items' }).getByRole('button', { name: 'Delete' }).click();
      await page.getByText('Deleted "gone.txt" from "work"').waitFor();
      assertEqual(await keys('work', 'tr/'), [], 'gone from its folder');
      assertEqual(await keys('work', '.trash/tr/'), ['.trash/tr/gone.txt'], 'kept in the trash');

      await s.go('.trash/tr/', '.trash/tr/gone.txt');
      await s.ws.getByText('If no deleted files appear here').waitFor();
      assertEqual(await s.list.locator('thead th').allTextContents(), ['', 'Name', 'Size', 'Date Deleted', 'Type', 'Expiry'], 'the trash columns');
      await s.row('.trash/tr/gone.txt').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Restore' }).click();
      // The operation's overlay names it while it runs and for a moment after.
      await s.ws.locator('.s3-operation', { hasText: 'Restoring 1 item' }).waitFor();
      await page.getByText('Restored 1 item').waitFor();
      await s.ws.locator('.s3-operation[data-status="completed"]', { hasText: 'Restoring 1 item' }).waitFor();
      await s.ws.locator('.s3-operation').waitFor({ state: 'detached' });
      assertEqual(String(await get('work/tr/gone.txt')), 'bring me back', 'restored where it was');
      assertEqual(await keys('work', '.trash/tr/'), [], 'no longer in the trash');

      await s.go('tr/', 'tr/gone.txt');
      await s.row('tr/gone.txt').click();
      await page.keyboard.press('Delete');
      await page.getByRole('dialog', { name: 'Delete items' }).getByRole('button', { name: 'Delete' }).click();
      await page.getByText('Deleted "gone.txt" from "work"').waitFor();
      await s.go('.trash/', '.trash/tr/');
      page.once('dialog', (d) => {
        assertEqual(d.message(), 'Are you sure you want to permanently delete all items in Trash? This cannot be undone.', 'the question');
        void d.accept();
      });
      await s.ws.getByRole('button', { name: 'Empty Trash' }).click();
      await page.getByText('Trash emptied successfully').waitFor();
      assertEqual(await keys('work', '.trash/'), [], 'the trash is empty');
      s.finish();
    },
  },
  {
    name: 'S3 ops: edit a text file and save it',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('ed/', 'ed/note.txt');
      await s.row('ed/note.txt').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Edit' }).click();
      const dialog = page.getByRole('dialog', { name: 'Edit File' });
      await dialog.getByText('Editing in: ').waitFor();
      const editor = dialog.getByLabel('File content');
      await editor.getByText('first draft').waitFor();
      await editor.click();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('second draft');
      await dialog.getByRole('button', { name: 'Save Changes' }).click();
      await page.getByText('File saved successfully.').waitFor();
      assertEqual(String(await get('work/ed/note.txt')), 'second draft', 'saved in the bucket');
      s.finish();
    },
  },
  {
    name: 'S3 ops: Back and Forward through three folders by keys and by mouse buttons',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('hist/', 'hist/a/');
      await s.row('hist/a/').dblclick();
      await s.row('hist/a/b/').dblclick();
      await s.row('hist/a/b/c/').dblclick();
      await s.row('hist/a/b/c/leaf.txt').waitFor();
      const at = (prefix) =>
        page.waitForFunction((want) => document.querySelector('input[aria-label="S3 URI"]')?.value === want, `s3://work/${prefix}`, { timeout: 10_000 });
      await s.keys('Control+BracketLeft');
      await at('hist/a/b/');
      await s.keys('Control+BracketLeft');
      await at('hist/a/');
      await s.keys('Control+BracketRight');
      await at('hist/a/b/');
      const button = (b) => page.evaluate((n) => window.dispatchEvent(new MouseEvent('mouseup', { button: n, bubbles: true })), b);
      await button(3);
      await at('hist/a/');
      await button(4);
      await at('hist/a/b/');
      await s.ws.getByRole('button', { name: 'Back' }).click();
      await at('hist/a/');
      s.finish();
    },
  },
  {
    name: 'S3 ops: a favourite glob pattern opens its matches',
    async run({ page, host }) {
      const s = await openS3(page, host);
      await s.go('s3://work/logs/*.gz', 'logs/two.gz');
      await s.ws.getByRole('button', { name: 'Add this location to favourites' }).click();
      const dialog = page.getByRole('dialog', { name: 'Add favourite' });
      await dialog.getByText('Pattern — lists matching keys.', { exact: false }).waitFor();
      await dialog.getByRole('button', { name: 'Add favourite' }).click();
      await page.getByText('Added to favourites').waitFor();
      await s.go('up/', 'up/report.pdf');
      await s.ws.getByRole('button', { name: 'Pattern s3://work/logs/*.gz' }).click();
      await s.row('logs/two.gz').waitFor();
      assertEqual((await s.list.locator('tbody tr[data-key]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-key')))).sort(), ['logs/one.gz', 'logs/two.gz'], 'the pattern’s matches');
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('calderix_favourites') ?? '[]'));
      assertEqual(stored.map((f) => [f.kind, f.uri]), [['glob', 's3://work/logs/*.gz']], 'kept in local storage');
      // The bucket's activity log has the favourite, opened from the resource pane's Navigation.
      await s.ws.getByRole('region', { name: 'Navigation' }).getByRole('button', { name: 'Activity' }).click();
      await s.ws.getByText('Add favorite').first().waitFor();
      await s.ws.getByText('logs/*.gz').first().waitFor();
      s.finish();
    },
  },
  {
    name: 'S3 ops: the title bar bucket picker and a relative path opened with Ctrl-click',
    async run({ page, host }) {
      const s = await openS3(page, host);
      const picker = page.getByRole('combobox', { name: 'Bucket' });
      const choose = async (name) => {
        await picker.click();
        await page.locator('.select-content').getByRole('option', { name }).click();
      };
      await choose('other');
      await s.row('there.txt').waitFor();
      assertEqual(await picker.textContent(), 'other', 'the picker names the bucket');
      await choose('work');
      await s.go('rel/doc.json');
      const viewer = s.ws.getByRole('region', { name: 'File: doc.json' });
      const path = viewer.locator('.cm-rel-path', { hasText: 'rel/target/t.txt' });
      await path.waitFor();
      await path.click({ modifiers: ['Control'] });
      await s.ws.getByRole('region', { name: 'File: t.txt' }).getByText('reached by a relative path').waitFor();
      s.finish();
    },
  },
];

tests.push({
  name: 'S3 ops: a narrow list folds its selection and new-item buttons into File actions',
  browser: { viewport: { width: 1024, height: 640 } },
  async run({ page, host }) {
    const s = await openS3(page, host);
    // A folder no other flow writes into: three keys.
    await s.go('logs/', 'logs/one.gz');
    const actions = s.ws.getByRole('button', { name: 'File actions' });
    await actions.waitFor();
    assert(!(await s.ws.getByRole('button', { name: 'New Folder' }).isVisible()), 'New Folder folds into the menu');
    const menu = page.getByRole('menu', { name: 'File actions' });
    // The menu draws its entries after it opens: read them once they are all there.
    const entries = async (expected, what) => {
      await menu.waitFor();
      const read = () => menu.locator('.menu-label, [role="menuitem"]').allTextContents();
      await until(async () => JSON.stringify(await read()) === JSON.stringify(expected), what, 10_000).catch(() => {});
      assertEqual(await read(), expected, what);
    };
    await actions.click();
    await entries(['Actions', 'Select All', 'New File', 'New Folder'], 'without a selection');
    await menu.getByRole('menuitem', { name: 'Select All' }).click();
    await s.ws.locator('.s3-list__status', { hasText: '3 selected' }).waitFor();
    await actions.click();
    await entries(['Actions', 'Download', 'Delete', 'Clear Selection', 'New File', 'New Folder'], 'with a selection');
    await menu.getByRole('menuitem', { name: 'Clear Selection' }).click();
    await s.ws.locator('.s3-list__status', { hasText: 'total' }).waitFor();
    // The text editor fits a small window too: its dialog's body does not scroll.
    await actions.click();
    await menu.getByRole('menuitem', { name: 'New File' }).click();
    await page.locator('.s3-editor__code .cm-editor').waitFor();
    const body = await page.locator('.s3-editor .dialog__body').evaluate((e) => [e.scrollHeight, e.clientHeight]);
    assert(body[0] <= body[1] + 1, `the editor dialog's body does not scroll: ${body}`);
    s.finish();
  },
});

// Pictures of each view at 1366x768, for a person to look at (written to the temporary folder).
tests.push({
  name: 'S3 ops: each view at 1366x768',
  browser: { viewport: { width: 1366, height: 768 } },
  async run({ page, host }) {
    const s = await openS3(page, host);
    const shot = (name) => page.screenshot({ path: join(tmpdir(), `calderix-s3-${name}.png`) });
    await s.go('logs/', 'logs/one.gz');
    assert(!(await s.ws.getByRole('button', { name: 'File actions' }).isVisible()), 'a wide list shows its buttons, not the menu');
    await shot('list-1366');
    await s.row('logs/three.txt').dblclick();
    const viewer = s.ws.getByRole('region', { name: 'File: three.txt' });
    await viewer.getByText('xyz').waitFor();
    await shot('viewer-max-1366');
    await viewer.getByRole('button', { name: 'Restore viewer' }).click();
    await s.ws.getByRole('navigation', { name: 'Files' }).waitFor();
    await s.ws.getByRole('region', { name: 'File: three.txt' }).getByText('xyz').waitFor();
    await shot('viewer-gallery-1366');
    // The gallery's file buttons say which files are selected in attributes a button may carry.
    assertEqual(await axeViolations(page, { include: '[data-workspace="s3"]' }), [], 'axe on the gallery');
    await page.keyboard.press('Escape');
    await s.row('logs/one.gz').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to' }).click();
    await page.getByRole('dialog', { name: 'Move to' }).waitFor();
    await shot('move-1366');
    await page.keyboard.press('Escape');
    await s.ws.getByRole('button', { name: 'New File' }).click();
    await page.getByRole('dialog', { name: 'New File' }).waitFor();
    await page.locator('.s3-editor__code .cm-editor').waitFor();
    // The editor leaves room for the rest of the dialog: its body never scrolls.
    const body = await page.locator('.s3-editor .dialog__body').evaluate((e) => [e.scrollHeight, e.clientHeight]);
    assert(body[0] <= body[1] + 1, `the editor dialog's body does not scroll: ${body}`);
    await shot('editor-1366');
    await page.keyboard.press('Escape');
    await s.go('.trash/');
    await shot('trash-1366');
    s.finish();
  },
});

peer = await startS3rver('calderix-s3ops-').catch(() => null);
if (peer) await seed();
const profile = testProfile('S3RVER', 'S3RVER');
process.on('exit', () => {
  profile.remove();
  rmSync(local, { recursive: true, force: true });
});
for (const t of tests) {
  const env = { ...profile.env, ...(peer ? { AWS_ENDPOINT_URL_S3: peer.url } : {}) };
  if (t.host?.drops) env.CALDERIX_TEST_DROPS = '1';
  if (t.host?.saveDir) env.CALDERIX_TEST_SAVE_DIR = saves;
  t.host = { env };
}
