// Focus never falls to the page, as a table of cases: a primary action pressed with Enter keeps
// the focus while it is busy and after; a confirm strip says what it is, takes the focus, and
// gives it back to the control that opened it on Escape (Cancel) and after the confirmation;
// Settings and the welcome dialog give it back when Escape closes them. After each step the
// flow looks at `document.activeElement`.
// calderix-headless talks to the fake AWS endpoint (profile "test", eu-west-1) and, for
// DynamoDB, to dynalite (tools/services.d/dynalite.sh).
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, skipFlow, until } from './harness.mjs';
import { dynamoCase, EXAMPLE, keyboardWorld, openS3Folder, openScan } from './keyboard_world.mjs';
import { openGroup } from './logs_steps.mjs';
import { registerFiles, SOPS, sopsStandIn } from './secrets_fixture.mjs';

// EC2 instances settle two polls after a stop, so the stop is followed to its end.
const { fake, envFor } = await keyboardWorld(['--settle-after', '2']);
// A bucket for the S3 dialogs, made before the workspace lists the buckets.
if (fake) {
  await fake.control('POST', '/s3/buckets', { name: 'busy-focus', location: 'eu-west-1' });
  for (const key of ['docs/a.txt', 'docs/r.txt', 'docs/m.txt', 'docs/d.txt', 'docs/dest/keep.txt']) await fake.control('POST', '/s3/objects', { bucket: 'busy-focus', key, body: 'a' });
  // Where the load balancer "beta" writes its access logs (none yet).
  await fake.control('POST', '/s3/buckets', { name: 'logs-bucket', location: 'eu-west-1' });
}

/** What has the focus, for messages: tag, role, name. */
const focusedInfo = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return e ? `${e.tagName.toLowerCase()}${e.getAttribute('role') ? `[role=${e.getAttribute('role')}]` : ''} "${(e.getAttribute('aria-label') || e.textContent || '').trim().slice(0, 40)}"` : 'nothing';
  });

/** The focus is on `locator`'s element (it must be there within a moment: the focus moves in effects). */
async function assertFocusOn(page, locator, what) {
  await until(() => locator.evaluate((e) => e === document.activeElement).catch(() => false), `${what} (the focus is on ${await focusedInfo(page)})`, 5_000).catch(async (e) => {
    throw new Error(`${e.message}; the focus is on ${await focusedInfo(page)}`);
  });
}

/** Presses ArrowDown in an open menu until the item named `name` has the focus, then Enter. */
async function chooseByKeys(page, name) {
  await page.getByRole('menu').waitFor();
  await until(() => page.evaluate(() => document.activeElement?.getAttribute('role') === 'menuitem'), 'the menu takes the focus');
  for (let i = 0; i < 12; i++) {
    const at = await page.evaluate(() => document.activeElement?.getAttribute('role') === 'menuitem' ? document.activeElement.textContent.trim() : null);
    if (at === name) {
      // The item reached by the keys shows the focus ring every control shows.
      const ring = await page.evaluate(() => {
        const e = document.activeElement;
        const probe = document.createElement('div');
        probe.style.color = 'var(--border-selected)';
        document.body.append(probe);
        const want = getComputedStyle(probe).color;
        probe.remove();
        const s = getComputedStyle(e);
        return { style: s.outlineStyle, colour: s.outlineColor, want };
      });
      assertEqual([ring.style, ring.colour], ['solid', ring.want], `the menu item ${name} reached by the keys shows the focus ring`);
      await page.keyboard.press('Enter');
      return;
    }
    await page.keyboard.press('ArrowDown');
  }
  throw new Error(`the menu item ${name} is not reached by ArrowDown`);
}

/** Waits for the case's control to be busy no more. */
const notBusy = (page, what) => until(() => page.locator('[data-busy-case]').evaluate((e) => !e.hasAttribute('aria-busy')), what);

/** The S3 workspace on s3://busy-focus/docs/; answers the object list. */
const openDocs = async (ws) => (await openS3Folder(ws, 'busy-focus', 'docs/', 'docs/a.txt')).list;

/** An encrypted file in the fake's S3 (secrets/ID.json), registered with the host as LABEL. */
async function managedSecretsFile(host, id, label) {
  const body = sopsStandIn().encrypt({ stage_secrets: { 'app/db': { PASSWORD: 'hunter2-long' } } });
  await fake.control('POST', '/s3/objects', { bucket: 'busy-focus', key: `secrets/${id}.json`, body });
  await registerFiles(host, { sops: SOPS, terraform: null }, [{
    id, label, s3Uri: `s3://busy-focus/secrets/${id}.json`, s3Profile: 'test', deployMode: 'direct',
    wrapperKey: 'stage_secrets', target: { profile: 'test', region: 'eu-west-1' },
  }]);
}

/**
 * Busy actions: `before` readies the host before its page opens; `open` shows the control (answers it); `done` waits for the work's end. The
 * control is focused and pressed with Enter. With `slow` ({service?, operation, delayMs?}) the
 * fake endpoint holds that request, so the flow sees the control busy: the focus stays on it and
 * a second Enter changes nothing. In a dialog (`dialog`), its Cancel is not offered while busy
 * and Escape does not close it; `after` names where the focus goes once the work is done (the
 * dialog's opener when it closes), the control itself when absent; `settle` waits for the view
 * to settle after that, and the focus must still be there.
 */
const busyCases = [
  {
    what: 'DynamoDB › Scan',
    ...dynamoCase,
    open: openScan,
    done: (ws) => ws.getByText(/^Page 1 · \d+ returned/).waitFor(),
  },
  {
    what: 'Logs › Search',
    workspace: 'logs',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-group]').first().waitFor();
      await openGroup(ws, '/aws/lambda/orders-api');
      await ws.getByText(/events · newest first$/).waitFor();
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('ERROR');
      return ws.getByRole('button', { name: 'Search', exact: true });
    },
    done: (ws) => ws.getByText(/^8 events · newest first · filtered$/).waitFor(),
  },
  {
    what: 'Logs › Streams › Find',
    workspace: 'logs',
    keyId: EXAMPLE,
    async open(ws) {
      await ws.locator('[data-group]').first().waitFor();
      await openGroup(ws, 'app-audit');
      await ws.getByRole('tab', { name: 'Streams' }).click();
      await ws.getByText(/^1 stream · latest activity first/).waitFor();
      await ws.getByRole('textbox', { name: 'Stream name prefix, e.g. ecs/api/ (press Enter)' }).fill('audit/');
      return ws.getByRole('button', { name: 'Find' });
    },
    done: (ws) => ws.getByText('1 stream · prefix audit/, by name · select one to read it').waitFor(),
  },
  {
    what: 'Lambda › Log search › Search',
    workspace: 'lambda',
    keyId: EXAMPLE,
    slow: { operation: 'FilterLogEvents' },
    async open(ws) {
      await ws.locator('[data-function="payments"]').click();
      await ws.getByRole('tab', { name: 'Log search' }).click();
      await ws.getByText(/^12 events · 3 invocations$/).waitFor();
      await ws.getByRole('textbox', { name: 'CloudWatch filter pattern' }).fill('"Init Duration"');
      return ws.getByRole('button', { name: 'Search', exact: true });
    },
    done: (ws) => ws.getByText(/^1 event · 1 invocation · filtered$/).waitFor(),
  },
  {
    what: 'Step Functions › Start execution (its Cancel)',
    workspace: 'sfn',
    keyId: 'AKIDFAKESFN',
    slow: { operation: 'StartExecution' },
    dialog: 'Start Orders',
    async open(ws, page) {
      await ws.locator('[data-machine="Orders"]').click();
      const opener = ws.getByRole('button', { name: 'Start execution' }).first();
      await opener.click();
      const dialog = page.getByRole('dialog', { name: 'Start Orders' });
      // The fake keeps no run it starts: this one is started under the name of a run it has, so
      // that the run view loads it.
      await dialog.getByRole('textbox', { name: /^Name/ }).fill('run-ok');
      return dialog.getByRole('button', { name: 'Start execution' });
    },
    // The run started opens in place of the machine's view, opener and all: the focus goes to
    // the run view's Back button, and stays there as the run loads.
    after: (ws) => ws.getByRole('button', { name: 'Back to executions' }),
    settle: (ws) => ws.locator('[data-execution="run-ok"]').getByRole('heading').waitFor(),
    shot: 'calderix-busy-focus-sfn-run.png',
    done: (ws, page) => page.getByRole('dialog', { name: 'Start Orders' }).waitFor({ state: 'detached' }),
  },
  {
    what: 'Lambda › Invoke › Start tail & invoke (its Cancel)',
    workspace: 'lambda',
    keyId: EXAMPLE,
    slow: { operation: 'StartLiveTail' },
    dialog: 'Invoke payments',
    async open(ws, page) {
      await ws.locator('[data-function="payments"]').click();
      await ws.getByRole('button', { name: 'Invoke', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Invoke payments' });
      await dialog.waitFor();
      // The payload editor loads after the dialog has opened and then takes the focus: the action
      // is focused after that, as a user who tabs to it would.
      await until(() => page.evaluate(() => !!document.activeElement?.closest('.lambda__payload')), 'the payload editor takes the focus once it has loaded');
      return dialog.getByRole('button', { name: 'Start tail & invoke' });
    },
    // The dialog closes once the tail runs: the focus goes back to Invoke, unavailable while the
    // function runs, and stays there once it has answered.
    after: (ws) => ws.getByRole('button', { name: 'Invoke', exact: true }),
    settle: (ws) => ws.locator('.lambda__response').waitFor({ timeout: 20_000 }),
    done: (ws, page) => page.getByRole('dialog', { name: 'Invoke payments' }).waitFor({ state: 'detached' }),
  },
  {
    what: 'Secrets › Decrypt and open',
    workspace: 'secrets',
    keyId: 'AKIDSECRETSS3',
    // The encrypted object is read from the fake's S3: that read is held.
    slow: { service: 's3' },
    before: (host) => managedSecretsFile(host, 'prod', 'Production'),
    async open(ws) {
      await ws.getByRole('button', { name: /Production/ }).click();
      return ws.getByRole('button', { name: 'Decrypt and open' });
    },
    // The button goes as the file opens: the focus goes to the editor's chosen tab.
    after: (ws) => ws.getByRole('tab', { name: 'Structured', selected: true }),
    settle: (ws) => ws.getByRole('tablist', { name: 'Editor view' }).waitFor(),
    shot: 'calderix-busy-focus-secrets-opened.png',
    done: (ws) => ws.getByText('app/db').first().waitFor(),
  },
  {
    what: 'Secrets › Lock',
    workspace: 'secrets',
    keyId: 'AKIDSECRETSS3',
    before: (host) => managedSecretsFile(host, 'lock', 'Locking'),
    async open(ws) {
      await ws.getByRole('button', { name: /Locking/ }).click();
      await ws.getByRole('button', { name: 'Decrypt and open' }).click();
      await ws.getByText('app/db').first().waitFor();
      return ws.getByRole('button', { name: 'Lock (discard plaintext from memory)' });
    },
    // The button goes with the plaintext: the focus goes to "Decrypt and open", which comes back.
    after: (ws) => ws.getByRole('button', { name: 'Decrypt and open' }),
    done: (ws) => ws.getByRole('button', { name: 'Decrypt and open' }).waitFor(),
  },
  {
    what: 'Load balancers › Refresh',
    workspace: 'alb',
    keyId: 'AKIDSECRETSS3',
    // The access logs are listed from the fake's S3 (an empty bucket): that listing is held.
    slow: { service: 's3' },
    async open(ws) {
      await ws.locator('[data-lb="beta"]').click();
      await ws.getByText(/^Loaded \d\d:\d\d:\d\d$/).waitFor();
      return ws.locator('.alb__toolbar').getByRole('button', { name: 'Refresh' });
    },
    done: (ws, page) => notBusy(page, 'the access logs are read again'),
  },
  {
    what: 'EC2 › Console output › Reload',
    workspace: 'ec2',
    keyId: 'AKIDFAKEEC2',
    env: { AWS_ENDPOINT_URL: '', AWS_ENDPOINT_URL_EC2: fake?.url ?? '' },
    slow: { operation: 'GetConsoleOutput' },
    async open(ws) {
      await ws.locator('[data-instance="i-0123456789abcdef0"]').click();
      const main = ws.locator('.ec2__main');
      await main.getByRole('tab', { name: 'Console output' }).click();
      const reload = main.getByRole('button', { name: 'Reload console output' });
      await until(() => reload.evaluate((e) => !e.hasAttribute('aria-busy')), 'the console output is read');
      return reload;
    },
    done: (ws, page) => notBusy(page, 'the console output is read again'),
  },
  {
    what: 'S3 › New Folder › Create',
    workspace: 's3',
    keyId: 'AKIDSECRETSS3',
    slow: { service: 's3' },
    dialog: 'Create folder',
    async open(ws, page) {
      await openDocs(ws);
      await ws.getByRole('button', { name: 'New Folder' }).click();
      const dialog = page.getByRole('dialog', { name: 'Create folder' });
      await dialog.getByLabel('Folder name').fill(`made-${Date.now()}`);
      return dialog.getByRole('button', { name: 'Create' });
    },
    after: (ws) => ws.getByRole('button', { name: 'New Folder' }),
    done: (ws, page) => page.getByRole('dialog', { name: 'Create folder' }).waitFor({ state: 'detached' }),
  },
  {
    // Not busy itself (the upload runs in the Transfers panel): its dialog gives the focus back.
    what: 'S3 › Upload Files › File name conflict › Keep Both',
    workspace: 's3',
    keyId: 'AKIDSECRETSS3',
    async open(ws, page) {
      await openDocs(ws);
      const file = join(mkdtempSync(join(tmpdir(), 'calderix-busy-focus-')), 'a.txt');
      writeFileSync(file, 'b');
      page.once('filechooser', (chooser) => void chooser.setFiles([file]));
      return ws.getByRole('button', { name: 'Upload Files' });
    },
    async done(ws, page) {
      const keep = page.getByRole('dialog', { name: 'File name conflict' }).getByRole('button', { name: 'Keep Both' });
      await keep.focus();
      await page.keyboard.press('Enter');
      await keep.waitFor({ state: 'detached' });
    },
    after: (ws) => ws.getByRole('button', { name: 'Upload Files' }),
    settle: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="docs/a_1.txt"]').waitFor(),
  },
  {
    what: 'S3 › F2 › Rename (its Cancel)',
    workspace: 's3',
    keyId: 'AKIDSECRETSS3',
    slow: { service: 's3' },
    dialog: 'Rename item',
    async open(ws, page) {
      const row = (await openDocs(ws)).locator('tr[data-key="docs/r.txt"]');
      await row.click();
      await page.keyboard.press('F2');
      const dialog = page.getByRole('dialog', { name: 'Rename item' });
      await dialog.getByRole('textbox').fill('renamed.txt');
      return dialog.getByRole('button', { name: 'Rename' });
    },
    // The renamed row goes from the list: the focus goes to the list's row with the Tab stop.
    after: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[tabindex="0"]'),
    settle: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="docs/renamed.txt"]').waitFor(),
    shot: 'calderix-busy-focus-s3-renamed.png',
    done: (ws, page) => page.getByRole('dialog', { name: 'Rename item' }).waitFor({ state: 'detached' }),
  },
  {
    // Its Cancel stops the deleting that goes on: it stays offered.
    what: 'S3 › Delete › Delete',
    workspace: 's3',
    keyId: 'AKIDSECRETSS3',
    slow: { service: 's3' },
    async open(ws, page) {
      await (await openDocs(ws)).locator('tr[data-key="docs/d.txt"]').click();
      await page.keyboard.press('Delete');
      return page.getByRole('dialog', { name: 'Delete items' }).getByRole('button', { name: 'Delete', exact: true });
    },
    after: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[tabindex="0"]'),
    settle: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="docs/d.txt"]').waitFor({ state: 'detached' }),
    done: (ws, page) => page.getByRole('dialog', { name: 'Delete items' }).waitFor({ state: 'detached' }),
  },
  {
    what: 'S3 › Move to › Move (its Cancel)',
    workspace: 's3',
    keyId: 'AKIDSECRETSS3',
    slow: { service: 's3' },
    dialog: 'Move to',
    async open(ws, page) {
      await (await openDocs(ws)).locator('tr[data-key="docs/m.txt"]').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Move to' }).click();
      const dialog = page.getByRole('dialog', { name: 'Move to' });
      await dialog.getByText('Moving 1 item').waitFor();
      await dialog.getByRole('button', { name: 'Expand docs' }).click();
      await dialog.getByRole('button', { name: 'dest' }).click();
      await dialog.getByText('docs/dest/').waitFor();
      return dialog.getByRole('button', { name: 'Move', exact: true });
    },
    after: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[tabindex="0"]'),
    settle: (ws) => ws.getByRole('grid', { name: 'S3 objects' }).locator('tr[data-key="docs/m.txt"]').waitFor({ state: 'detached' }),
    done: (ws, page) => page.getByRole('dialog', { name: 'Move to' }).waitFor({ state: 'detached' }),
  },
];

/**
 * The list's Refresh in the workspaces whose other actions need a tunnel or a peer of their own
 * (`[name, workspace, keys, label, slow]`): the first request of the service is held.
 */
busyCases.push(...[
  ['Alarms', 'alarms', 'AKIDFAKECW', 'Refresh alarms', { operation: 'DescribeAlarms' }],
  ['CloudWatch', 'cloudwatch', 'AKIDFAKECW', 'Refresh dashboards', { service: 'monitoring' }],
  ['VPC', 'vpc', 'AKIDFAKENET', 'Refresh VPCs', { service: 'ec2' }],
  ['RDS', 'rds', EXAMPLE, 'Refresh RDS targets', { service: 'rds' }],
  ['MSK', 'msk', EXAMPLE, 'Refresh MSK clusters', { service: 'kafka' }],
  ['Valkey', 'valkey', EXAMPLE, 'Refresh caches', { service: 'elasticache' }],
].map(([name, workspace, keyId, label, slow]) => ({
  what: `${name} › ${label}`,
  workspace,
  keyId,
  slow,
  async open(ws) {
    const refresh = ws.getByRole('button', { name: label });
    // Listed once the scope line counts what it read.
    await ws.locator('.scope-line').filter({ hasText: /·\s*\d/ }).first().waitFor();
    await until(() => refresh.evaluate((e) => !e.hasAttribute('aria-busy')), `${name}: the list is read`);
    return refresh;
  },
  done: (ws, page) => notBusy(page, `${name}: the list is read again`),
})));

/**
 * Confirm strips: `open` shows the opener and answers {opener, menuItem?}; Enter on the opener
 * (and on the menu item) brings the strip named `strip`; `done` waits for the confirmed work.
 */
const stripCases = [
  {
    what: 'SQS › Peek messages',
    workspace: 'sqs',
    keyId: 'AKIDFAKESQS',
    strip: 'Confirm receive',
    confirm: 'Peek messages',
    async open(ws) {
      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText('Ready for consumers').waitFor();
      return { opener: ws.getByRole('button', { name: 'Peek messages' }) };
    },
    done: (ws) => ws.locator('[data-message]').first().waitFor(),
  },
  {
    what: 'EC2 › Instance state › Stop instance',
    workspace: 'ec2',
    keyId: 'AKIDFAKEEC2',
    env: { AWS_ENDPOINT_URL: '', AWS_ENDPOINT_URL_EC2: fake?.url ?? '' },
    timers: { ec2: { followIntervalMs: 150 } },
    strip: 'Confirm stop',
    confirm: 'Stop instance',
    async open(ws) {
      await ws.locator('[data-instance="i-0123456789abcdef0"]').click();
      const main = ws.locator('.ec2__main');
      await main.getByText('web-1').first().waitFor();
      return { opener: main.getByRole('button', { name: 'Instance state' }), menuItem: 'Stop instance' };
    },
    done: (ws) => ws.getByText(/^web-1: running → stopping → stopped · \d+ s$/).waitFor({ timeout: 20_000 }),
  },
  {
    what: 'ECS › Deploy › Force new deployment',
    workspace: 'ecs',
    keyId: EXAMPLE,
    strip: 'Confirm deployment',
    confirm: 'Deploy now',
    async open(ws) {
      await ws.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      const main = ws.locator('.ecs__main');
      await main.getByRole('tab', { name: 'Overview' }).waitFor();
      return { opener: main.getByRole('button', { name: 'Deploy' }), menuItem: 'Force new deployment' };
    },
    done: (ws) => ws.getByText(/^Deployment started on /).waitFor(),
  },
];

// A host reads every service once as it starts (the lists its other workspaces and searches
// draw on), and those reads go on after the workspace under test shows its list. A one-shot slow
// answer set meanwhile can be taken by one of them instead of by the press, which then answers at
// once: the fault waits until the fake has seen no request for half a second.
async function startupReadsEnded(what) {
  let seen = -1;
  let since = Date.now();
  await until(async () => {
    const n = (await fake.control('GET', '/requests')).length;
    if (n !== seen) {
      seen = n;
      since = Date.now();
    }
    return Date.now() - since >= 500;
  }, `${what}: the host's start-up reads end`, 30_000);
}

const busyFlows = busyCases.map((c) => ({
  name: `Busy focus: ${c.what} pressed with Enter keeps the focus while busy and after`,
  browser: { viewport: { width: 1366, height: 768 } },
  host: { env: envFor(c.keyId, c.env) },
  async run({ page, host }) {
    if (c.skip) skipFlow(c.skip);
    assert(fake, 'the fake AWS endpoint started');
    if (c.before) await c.before(host);
    const ws = await openWorkspace(page, host, c.workspace);
    const opened = await c.open(ws, page);
    // The control's own element, whatever its name reads while busy.
    await opened.evaluate((e) => e.setAttribute('data-busy-case', ''));
    const control = page.locator('[data-busy-case]');
    if (c.slow) {
      await startupReadsEnded(c.what);
      await fake.control('POST', '/faults', { kind: 'slow', delayMs: 1_500, count: 1, ...c.slow });
    }
    await control.focus();
    await page.keyboard.press('Enter');
    if (c.slow) {
      await until(() => control.evaluate((e) => e.getAttribute('aria-busy') === 'true' || e.getAttribute('aria-disabled') === 'true').catch(() => false), `${c.what}: the control says it is busy`);
      await assertFocusOn(page, control, `${c.what}: the focus stays on the control while it is busy`);
      await page.keyboard.press('Enter');
      if (c.dialog) {
        const dialog = page.getByRole('dialog', { name: c.dialog });
        const cancel = dialog.getByRole('button', { name: 'Cancel' });
        assert(await cancel.evaluate((e) => e.disabled || e.getAttribute('aria-disabled') === 'true'), `${c.what}: Cancel is not offered while busy`);
        await page.keyboard.press('Escape');
        assert(await dialog.isVisible(), `${c.what}: Escape does not close the busy dialog`);
      }
      await assertFocusOn(page, control, `${c.what}: and after Enter${c.dialog ? ' and Escape' : ''} while busy`);
    }
    await c.done(ws, page);
    if (c.after === null) return;
    if (c.after) {
      await assertFocusOn(page, c.after(ws, page), `${c.what}: after the work the focus goes to the opener, or to what took the control's place`);
      if (c.settle) {
        await c.settle(ws, page);
        await assertFocusOn(page, c.after(ws, page), `${c.what}: and stays there once the view has settled`);
        if (c.shot) await page.screenshot({ path: join(tmpdir(), c.shot) });
      }
      return;
    }
    await assertFocusOn(page, control, `${c.what}: the focus stays on the control after its work`);
    assertEqual(await control.getAttribute('aria-busy'), null, `${c.what}: the control is no longer busy`);
    assertEqual(await control.isDisabled(), false, `${c.what}: and is offered again`);
  },
}));

const stripFlows = stripCases.map((c) => ({
  name: `Busy focus: the ${c.strip} strip takes the focus and gives it back to ${c.what} on Escape and after the confirmation`,
  browser: { viewport: { width: 1366, height: 768 } },
  host: { env: envFor(c.keyId, c.env) },
  async run({ page, host }) {
    assert(fake, 'the fake AWS endpoint started');
    if (c.timers) await page.addInitScript((t) => { window.__calderixTimers = t; }, c.timers);
    const ws = await openWorkspace(page, host, c.workspace);
    const { opener, menuItem } = await c.open(ws, page);
    const strip = ws.getByRole('alertdialog', { name: c.strip });
    const ask = async () => {
      // The opener is offered once what it acts on is read.
      await until(async () => !(await opener.isDisabled()), `${c.what}: the opener is offered`);
      await opener.focus();
      await page.keyboard.press('Enter');
      if (menuItem) await chooseByKeys(page, menuItem);
      await strip.waitFor();
      // It says so: an alert dialog named and described by its question, with the focus on its Cancel.
      await assertFocusOn(page, strip.getByRole('button', { name: 'Cancel' }), `${c.what}: the focus is on the strip's Cancel`);
      const described = await strip.evaluate((s) => !!document.getElementById(s.getAttribute('aria-describedby') ?? '')?.textContent);
      assert(described, `${c.what}: the strip is described by its text`);
    };
    await ask();
    await page.keyboard.press('Escape');
    await strip.waitFor({ state: 'detached' });
    await assertFocusOn(page, opener, `${c.what}: Escape cancels and the focus goes back to the opener`);

    await ask();
    await page.keyboard.press('Tab');
    await assertFocusOn(page, strip.getByRole('button', { name: c.confirm }), `${c.what}: Tab goes on to the confirmation`);
    await page.keyboard.press('Enter');
    await strip.waitFor({ state: 'detached' });
    await assertFocusOn(page, opener, `${c.what}: after the confirmation the focus is back on the opener`);
    await c.done(ws);
    await assertFocusOn(page, opener, `${c.what}: and stays there once the work is done`);
  },
}));

const frameFlows = [
  {
    name: 'Busy focus: Escape on Settings gives the focus back to the rail’s Settings button',
    host: { env: envFor(EXAMPLE) },
    async run({ page, host }) {
      await openWorkspace(page, host, 'sqs');
      const settings = page.getByRole('navigation', { name: 'Services' }).getByRole('button', { name: 'Settings' });
      await settings.focus();
      await page.keyboard.press('Enter');
      const view = page.locator('.view-page', { has: page.getByRole('heading', { name: 'Settings' }) });
      await view.waitFor();
      // Into the page (its close button, whose tooltip takes a first Escape) and out again by Escape.
      await page.keyboard.press('Tab');
      await until(() => view.evaluate((v) => v.contains(document.activeElement)), 'Tab goes into the Settings page');
      await page.keyboard.press('Escape');
      if (await view.count()) await page.keyboard.press('Escape');
      await view.waitFor({ state: 'detached' });
      await assertFocusOn(page, settings, 'Escape closes Settings and the focus is back on its rail button');
    },
  },
  {
    name: 'Busy focus: Escape on the welcome dialog puts the focus on the current service in the rail',
    host: { env: envFor(EXAMPLE) },
    async run({ page, host }) {
      await page.goto(host.url);
      const dialog = page.getByRole('dialog', { name: 'Welcome to Calderix' });
      await dialog.waitFor();
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await assertFocusOn(page, page.getByRole('navigation', { name: 'Services' }).locator('[aria-current="page"]'), 'Escape closes the welcome dialog and the focus is on the current service');
    },
  },
];

export const tests = [...busyFlows, ...stripFlows, ...frameFlows];
