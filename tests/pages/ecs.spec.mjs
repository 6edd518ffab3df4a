// The ECS workspace against calderix-headless, whose ECS, CloudWatch Logs and CloudWatch clients
// talk to the fake AWS endpoint (tests/fakes/aws) through AWS_ENDPOINT_URL and a temporary AWS
// configuration. The profile "test" sees eu-west-1's single cluster "prod"; "empty" sees
// eu-north-1, which has no clusters.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { assert, assertEqual, box, pageZoom } from './harness.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';

async function startFake() {
  const server = await startFakeAws(['--settle-after', '2']);
  const dir = mkdtempSync(join(tmpdir(), 'calderix-aws-'));
  writeFileSync(join(dir, 'config'), '[profile test]\nregion = eu-west-1\n[profile empty]\nregion = eu-north-1\n[profile many]\nregion = us-west-2\n');
  const keys = 'aws_access_key_id = AKIDFAKEECS\naws_secret_access_key = fake-secret-key\n';
  writeFileSync(join(dir, 'credentials'), `[test]\n${keys}[empty]\n${keys}[many]\n${keys}`);
  return {
    server,
    env: { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL: server.url },
    stop() {
      server.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let fake = null;
process.on('exit', () => fake?.stop());

// CloudWatch answers for the charts and a container's log stream.
async function serveObservations(server) {
  const t = (m) => new Date(Date.now() - m * 60000).toISOString().replace(/\.\d+Z$/, 'Z');
  const member = (id, values) =>
    `<member><Id>${id}</Id><Timestamps>${values.map((_, i) => `<member>${t((values.length - i) * 20)}</member>`).join('')}</Timestamps>` +
    `<Values>${values.map((v) => `<member>${v}</member>`).join('')}</Values><StatusCode>Complete</StatusCode></member>`;
  await server.control('POST', '/fixture', {
    service: 'monitoring',
    operation: 'GetMetricData',
    fixture: { response: `<MetricDataResults>${member('cpu', [12, 18, 15, 22, 19, 14, 17, 22])}${member('cpuMax', [30, 41, 35, 48, 33, 29, 31, 40])}${member('memory', [40, 42, 41, 43, 42, 44, 43, 43])}${member('memoryMax', [55, 58, 57, 60, 56, 59, 58, 57])}${member('runningTasks', [2, 2, 2, 3, 3, 2, 2, 2])}</MetricDataResults>` },
  });
  await server.control('POST', '/fixture', {
    service: 'logs',
    operation: 'GetLogEvents',
    fixture: {
      response: {
        events: [
          { timestamp: Date.now() - 2000, ingestionTime: Date.now() - 1900, message: 'GET /health 200\n' },
          { timestamp: Date.now() - 1000, ingestionTime: Date.now() - 900, message: 'GET /orders 200  \n' },
        ],
        nextForwardToken: 'f/2',
        nextBackwardToken: 'b/1',
      },
    },
  });
}

async function openEcs(page, host, profile = 'test') {
  await page.addInitScript((p) => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 'ecs');
    localStorage.setItem('calderix_last_aws_profile', p);
    window.__calderixTimers = { ecs: { followIntervalMs: 150 } };
    // Every text the page shows, however briefly: a rollout may end before a flow's next look,
    // and its "following the rollout…" line with it.
    window.__shownTexts = new Set();
    new MutationObserver((records) => {
      for (const r of records) {
        const nodes = r.type === 'characterData' ? [r.target.parentElement] : [...r.addedNodes].map((n) => (n.nodeType === 1 ? n : n.parentElement));
        for (const n of nodes) if (n && n.textContent.length < 400) window.__shownTexts.add(n.textContent);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  }, profile);
  await page.goto(host.url);
  const welcome = page.getByRole('dialog', { name: 'Welcome to Calderix' });
  if (await welcome.isVisible().catch(() => false)) await page.getByRole('button', { name: 'Close dialog' }).click();
  await page.locator('[data-workspace="ecs"]').waitFor();
}

// Waits until the page has shown text, even if it has gone again since.
async function shown(page, text) {
  await page.waitForFunction((t) => [...window.__shownTexts].some((x) => x.includes(t)), text, { timeout: 30000 });
}

const tree = (page) => page.locator('[data-workspace="ecs"] .ecs__tree');
const main = (page) => page.locator('[data-workspace="ecs"] .ecs__main');

async function openService(page, name) {
  await tree(page).getByRole('treeitem', { name: new RegExp(`\\b${name}\\b`) }).first().click();
  await main(page).getByRole('tab', { name: 'Overview' }).waitFor();
  await main(page).getByText(/^Deployments · \d+$/).waitFor();
}

async function shot(page, name) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `ecs-${name}.png`) });
}

async function forceDeployment(page) {
  await main(page).getByRole('button', { name: 'Deploy' }).click();
  await page.getByRole('menuitem', { name: 'Force new deployment' }).click();
  const strip = main(page).getByRole('alertdialog', { name: 'Confirm deployment' });
  await strip.getByRole('button', { name: 'Deploy now' }).click();
}

export const tests = [
  {
    name: 'ECS: one cluster opens straight; a service with charts; a forced deployment followed to completion',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await fake.server.reset();
      await serveObservations(fake.server);
      await openEcs(page, host);
      // The only cluster is selected and expanded with its services.
      await main(page).getByText('arn:aws:ecs:eu-west-1:123456789012:cluster/prod').waitFor();
      await tree(page).getByRole('treeitem', { name: /web/ }).waitFor();
      assertEqual(await tree(page).locator('.ecs__service .ecs__name').allTextContents(), ['api', 'web', 'worker'], 'services in name order');

      // The tree stacks under its search field instead of spreading over the pane.
      const search = await box(tree(page).locator('.search-field'), 'filter');
      const first = await box(tree(page).locator('.ecs__cluster').first(), 'first cluster');
      assert(first.y - (search.y + search.height) < 40, `the cluster follows the filter (gap ${first.y - search.y - search.height})`);

      await openService(page, 'web');
      await main(page).getByText('CPU utilization', { exact: true }).waitFor();
      await main(page).locator('.ecs__chart svg').first().waitFor();
      assert(await main(page).getByText('peak 48.0%').isVisible(), 'the CPU peak');
      const charts = await box(main(page).locator('.ecs__charts'), 'charts');
      assert(charts.width > 600 && charts.height > 150, `charts have room (${charts.width}×${charts.height})`);
      await shot(page, 'service-overview');

      await main(page).getByRole('tab', { name: 'Task definition' }).click();
      await main(page).getByText('Secrets · 1 · reference shown, value stays in AWS').first().waitFor();
      assert(await main(page).getByText('0.25 vCPU · 512 MiB').isVisible(), 'task size');
      assertEqual(await main(page).getByText('Logging · awslogs').count(), 2, 'both containers log to awslogs');
      await shot(page, 'task-definition');
      await main(page).getByRole('tab', { name: 'Overview' }).click();

      await forceDeployment(page);
      await shown(page, 'Deployment started on web:5 · following the rollout…');
      await main(page).getByText('Rollout completed.').waitFor({ timeout: 15000 });
      const updates = (await fake.server.requests()).filter((r) => r.operation === 'UpdateService');
      assertEqual(updates.map((r) => r.params), [{ cluster: 'arn:aws:ecs:eu-west-1:123456789012:cluster/prod', service: 'arn:aws:ecs:eu-west-1:123456789012:service/prod/web', forceNewDeployment: true }], 'one forced deployment');
      await shot(page, 'rollout-completed');
      // Two containers write to two groups: Open logs offers both.
      await main(page).getByRole('button', { name: 'Open logs' }).click();
      assertEqual(await page.getByRole('menuitem').allTextContents(), ['web · /ecs/web', 'sidecar · /ecs/sidecar'], 'one entry per group');
      await page.keyboard.press('Escape');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'ECS: a revision chosen from the family is deployed by its ARN',
    async run({ page, host }) {
      await fake.server.reset();
      await serveObservations(fake.server);
      await openEcs(page, host);
      await openService(page, 'api');
      await main(page).getByRole('button', { name: 'Deploy' }).click();
      // A menu walked with the keyboard outlines the item it is on.
      await page.getByRole('menuitem').first().waitFor();
      await page.keyboard.press('ArrowDown');
      const outline = await page.evaluate(() => {
        const item = document.activeElement;
        return item?.getAttribute('role') === 'menuitem' ? getComputedStyle(item).outlineStyle : 'no menu item has focus';
      });
      assert(outline !== 'none' && outline !== 'no menu item has focus', `the focused menu item is outlined (${outline})`);
      await page.getByRole('menuitem', { name: 'Deploy a revision…' }).click();
      const strip = main(page).getByRole('alertdialog', { name: 'Confirm deployment' });
      await strip.getByRole('combobox', { name: 'Revision' }).click();
      // The current revision is offered at once, the family's others once they are listed.
      await page.getByRole('option', { name: 'api:1' }).waitFor();
      // The family's own revisions, newest first, the current one marked.
      assertEqual(await page.getByRole('option').allTextContents(), ['api:2 (current)', 'api:1'], 'revisions of api');
      await page.getByRole('option', { name: 'api:1' }).click();
      assert((await strip.textContent()).includes('Deploy api:1 to api in prod · profile test · eu-west-1 · replaces 2 running tasks'), 'confirmation text');
      await strip.getByRole('button', { name: 'Deploy now' }).click();
      await shown(page, 'Deployment started on api:1 · following the rollout…');
      const update = (await fake.server.requests()).find((r) => r.operation === 'UpdateService');
      assertEqual(update.params.taskDefinition, 'arn:aws:ecs:eu-west-1:123456789012:task-definition/api:1', 'deployed by ARN');
    },
  },
  {
    name: 'ECS: a failed rollout stops following and points at the events',
    async run({ page, host }) {
      await fake.server.reset();
      await serveObservations(fake.server);
      await openEcs(page, host);
      await openService(page, 'api');
      await forceDeployment(page);
      await main(page).getByText('Rollout failed. Check the Events tab.').waitFor({ timeout: 15000 });
      await main(page).getByRole('tab', { name: /^Events/ }).click();
      await main(page).getByText(/deployment failed: tasks failed to start/).waitFor();
    },
  },
  {
    name: 'ECS: the task panel shows containers and the container log page',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      await fake.server.reset();
      await serveObservations(fake.server);
      await openEcs(page, host);
      await openService(page, 'web');
      await main(page).getByRole('tab', { name: /^Tasks/ }).click();
      await main(page).locator('.ecs__task-row').first().click();
      const panel = page.getByRole('complementary', { name: 'Task' });
      await panel.getByText('Lifecycle').waitFor();
      await panel.getByRole('tab', { name: 'Containers (1)' }).click();
      await panel.getByText('80/tcp').or(panel.getByText('Ports')).first().waitFor();
      await panel.getByRole('tab', { name: 'Logs' }).click();
      await panel.getByText('GET /orders 200').waitFor();
      assert(await panel.getByText('2 events · newest first').isVisible(), 'the count line');
      assert(await panel.getByText(/\/ecs\/web › ecs\/web\//).isVisible(), 'the group and the derived stream');
      const sent = (await fake.server.requests()).filter((r) => r.operation === 'GetLogEvents');
      assertEqual(sent[0].params.startFromHead, false, 'reads the newest page');
      assertEqual(sent[0].params.limit, 200, 'a page of 200');
      const p = await box(panel, 'task panel');
      const width = p.width / (await pageZoom(page));
      assert(Math.abs(width - 420) < 2, `the panel is 420 wide (${width})`);
      await shot(page, 'task-logs');

      // A stopped task that an essential container's OOM kill ended.
      await main(page).getByRole('combobox', { name: 'Task status' }).click();
      await page.getByRole('option', { name: 'Stopped' }).click();
      // The stopped task's own row: the running list may still be shown while the stopped one loads.
      const stoppedRow = main(page).locator('.ecs__task-row', { hasText: '2c3d4e5f' });
      await stoppedRow.click();
      assertEqual(
        await main(page).locator('th').allTextContents(),
        ['Task', 'Stopped', 'Exit', 'Stop code', 'Stopped reason', 'Ran for', 'Rev', 'AZ', 'Private IP', 'CPU · Mem'],
        'stopped columns',
      );
      assertEqual(await stoppedRow.locator('td').nth(2).textContent(), '137', 'the exit code of the container that failed');
      await panel.getByText('Ran for').waitFor();
      await panel.getByRole('tab', { name: 'Containers (1)' }).click();
      await panel.getByText(/Exit code 137 \(SIGKILL\)/).waitFor();
    },
  },
  {
    name: 'ECS: the editor lists one changed environment value once; Save & deploy reaches the fake',
    async run({ page, host }) {
      await fake.server.reset();
      await serveObservations(fake.server);
      await openEcs(page, host);
      await openService(page, 'web');
      await main(page).getByRole('button', { name: 'Edit task definition' }).click();
      await main(page).getByText('web:5 → new revision').waitFor();
      // Focus stays in the editor that replaced the button, not on the page body.
      await page.waitForFunction(() => document.activeElement?.textContent === 'Edit task definition');
      await main(page).getByText(/^Network mode \S+ · compatibilities .+ · other fields are editable in the JSON tab\.$/).waitFor();
      await shot(page, 'editor-form');
      await main(page).getByRole('textbox', { name: 'LOG_LEVEL value' }).first().fill('debug');
      await main(page).getByText('1 change', { exact: true }).waitFor();
      await main(page).getByRole('tab', { name: 'Changes (1)' }).click();
      assertEqual(await main(page).getByRole('list', { name: 'Fields' }).locator('li').allTextContents(), ['containerDefinitions[web].environment changed'], 'one field change');
      assertEqual(await main(page).getByRole('list', { name: 'Environment & secrets' }).locator('li').allTextContents(), ['web · environment LOG_LEVEL changed'], 'one variable');
      await shot(page, 'editor-changes');
      await main(page).getByRole('button', { name: 'Save & deploy' }).click();
      await main(page).getByRole('alertdialog', { name: 'Confirm' }).getByRole('button', { name: 'Register & deploy' }).click();
      await shown(page, 'Registered web:31 and started a deployment · following the rollout…');
      const requests = await fake.server.requests();
      const registered = requests.filter((r) => r.operation === 'RegisterTaskDefinition');
      assertEqual(registered.length, 1, 'one registration');
      assert(registered[0].body.includes('"name":"LOG_LEVEL","value":"debug"'), 'the edited value reached ECS');
      const deployed = requests.filter((r) => r.operation === 'UpdateService');
      assertEqual(deployed[0]?.params.taskDefinition, 'arn:aws:ecs:eu-west-1:123456789012:task-definition/web:31', 'deployed by the new ARN');
      await main(page).getByText('Rollout completed.').waitFor({ timeout: 15000 });
    },
  },
  {
    name: 'ECS: a registration whose deployment fails says both and hands the revision back',
    async run({ page, host }) {
      await fake.server.reset();
      await serveObservations(fake.server);
      await fake.server.failNext('UpdateService', 'AccessDeniedException');
      await openEcs(page, host);
      await openService(page, 'web');
      await main(page).getByRole('button', { name: 'Edit task definition' }).click();
      await main(page).getByRole('textbox', { name: 'LOG_LEVEL value' }).first().fill('warn');
      await main(page).getByRole('button', { name: 'Save & deploy' }).click();
      await main(page).getByRole('alertdialog', { name: 'Confirm' }).getByRole('button', { name: 'Register & deploy' }).click();
      await main(page).getByText('Registered web:31; the deployment failed: AWS profile lacks permission to start the deployment.').waitFor();
      // The view knows the new revision: the Task definition tab is shown and nothing is registered twice.
      assertEqual((await fake.server.requests()).filter((r) => r.operation === 'RegisterTaskDefinition').length, 1, 'one registration');
      await main(page).getByRole('tab', { name: 'Task definition', selected: true }).waitFor();
    },
  },
  {
    name: 'ECS: the cluster view lists every task of the cluster with its starter',
    async run({ page, host }) {
      await fake.server.reset();
      await openEcs(page, host);
      await main(page).getByRole('tab', { name: 'Tasks (5)' }).click();
      const rows = main(page).locator('.ecs__task-row');
      await rows.first().waitFor();
      assertEqual(await rows.count(), 5, 'the running tasks of every service');
      assertEqual(await main(page).locator('th').allTextContents(), ['Task', 'Last status', 'Started by', 'Task definition', 'Health', 'Started', 'Uptime', 'AZ', 'Private IP', 'CPU · Mem'], 'cluster columns');
      const sent = (await fake.server.requests()).filter((r) => r.operation === 'ListTasks');
      assertEqual(sent.at(-1).params.serviceName, undefined, 'no service filter');
      await rows.first().click();
      await page.getByRole('complementary', { name: 'Task' }).getByText('Lifecycle').waitFor();
    },
  },
  {
    name: 'ECS: a region without clusters says so',
    async run({ page, host }) {
      await fake.server.reset();
      await openEcs(page, host, 'empty');
      await tree(page).getByText('No ECS clusters in this region.').waitFor();
      await shot(page, 'no-clusters');
    },
  },
  {
    name: 'ECS: 120 clusters in one tree that draws only the rows in view, one Tab stop, arrows inside, a cluster opened with Enter',
    browser: { viewport: { width: 1400, height: 900 } },
    async run({ page, host }) {
      await fake.server.reset();
      await openEcs(page, host, 'many');
      const list = tree(page).getByRole('tree', { name: 'Clusters' });
      const rows = list.getByRole('treeitem');
      await rows.first().waitFor();
      assertEqual([await rows.first().getAttribute('aria-setsize'), await rows.first().getAttribute('aria-level')], ['120', '1'], 'every cluster is a row of the first level');
      const drawn = await rows.count();
      assert(drawn > 5 && drawn < 100, `rows drawn: ${drawn}`);
      assertEqual(await list.locator('[tabindex="0"]').count(), 1, 'one Tab stop');
      assertEqual(await list.locator('button').count(), 0, 'no Tab stop inside the rows');
      await rows.first().focus();
      await page.keyboard.press('End');
      const last = await page.evaluate(() => [document.activeElement?.getAttribute('aria-posinset'), document.activeElement?.getAttribute('role')]);
      assertEqual(last, ['120', 'treeitem'], 'End reaches the last cluster');
      await page.keyboard.press('Home');
      await page.keyboard.press('ArrowDown');
      const name = await page.evaluate(() => document.activeElement?.querySelector('.ecs__name')?.textContent ?? '');
      await page.keyboard.press('Enter');
      await page.locator('[data-workspace="ecs"] .ecs__main').getByText(name, { exact: true }).first().waitFor();
      const opened = list.locator('[aria-posinset="2"]');
      assertEqual(await opened.getAttribute('aria-selected'), 'true', 'the cluster opened is the selected row');
    },
  },
  {
    name: "ECS at a laptop's sizes: the stopped-task table keeps its task column in view, cues the columns past its edge and wraps a long reason",
    browser: { viewport: { width: 1024, height: 640 } },
    zoom: true,
    async run({ page, host }) {
      await fake.server.reset();
      await openEcs(page, host);
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await openService(page, 'web');
      await main(page).getByRole('tab', { name: /^Tasks/ }).click();
      await main(page).getByRole('combobox', { name: 'Task status' }).click();
      await page.getByRole('option', { name: 'Stopped' }).click();
      const row = main(page).locator('.ecs__task-row', { hasText: '2c3d4e5f' });
      await row.waitFor();
      const reasonText = 'Essential container in task exited: the web container was killed after it used more memory than its hard limit of 512 MiB (OutOfMemoryError)';
      const layout = () => page.evaluate(() => {
        const view = document.querySelector('[data-workspace="ecs"] .ecs__main');
        const box = view.querySelector('.ecs__table-box');
        const scroll = box.querySelector('.ecs__table-scroll');
        const b = scroll.getBoundingClientRect();
        const cell = (sel) => {
          const r = scroll.querySelector(sel).getBoundingClientRect();
          return { left: r.left - b.left, right: r.right - b.left, height: r.height };
        };
        const reason = scroll.querySelector('td.ecs__reason');
        return {
          view: view.scrollWidth - view.clientWidth,
          wider: scroll.scrollWidth > scroll.clientWidth,
          width: b.width,
          more: { left: box.hasAttribute('data-more-left'), right: box.hasAttribute('data-more-right') },
          task: cell('tbody tr td:first-child'),
          reason: cell('td.ecs__reason'),
          reasonLines: Math.round(reason.getBoundingClientRect().height / parseFloat(getComputedStyle(reason).lineHeight)),
          stopCode: scroll.querySelector('td.ecs__stop-code').textContent,
        };
      });
      for (const size of [{ width: 1024, height: 640 }, { width: 1366, height: 768 }]) {
        await page.setViewportSize(size);
        if (size.width === 1366) await row.click();
        const at = await layout();
        assertEqual(at.view, 0, `the service view does not scroll sideways at ${size.width}: ${JSON.stringify(at)}`);
        assertEqual(at.stopCode, 'Essential container exited', 'the stop code in words');
        assert(at.reason.right - at.reason.left <= 300 * 1.15 + 2, `the reason keeps to its column: ${JSON.stringify(at)}`);
        assert(at.reasonLines >= 2, `a long reason wraps: ${JSON.stringify(at)}`);
        assertEqual(at.more.right, at.wider, `a cue at the right edge exactly when columns lie past it: ${JSON.stringify(at)}`);
        if (at.wider) {
          await page.evaluate(() => { const s = document.querySelector('[data-workspace="ecs"] .ecs__table-scroll'); s.scrollLeft = s.scrollWidth; });
          await page.waitForFunction(() => document.querySelector('[data-workspace="ecs"] .ecs__table-box').hasAttribute('data-more-left'));
          const end = await layout();
          assertEqual(end.more.right, false, `no cue once scrolled to the end: ${JSON.stringify(end)}`);
          assert(Math.abs(end.task.left) < 1, `the task column stays in view when scrolled: ${JSON.stringify(end)}`);
          await shot(page, `tasks-stopped-${size.width}-end`);
          await page.evaluate(() => { document.querySelector('[data-workspace="ecs"] .ecs__table-scroll').scrollLeft = 0; });
        }
        await shot(page, `tasks-stopped-${size.width}`);
      }
      const reason = row.locator('td.ecs__reason');
      assertEqual(await reason.getAttribute('title'), reasonText, 'the whole reason as the tooltip');
      // The task panel shows the whole task id and copies it.
      const panel = page.getByRole('complementary', { name: 'Task' });
      await panel.getByText('2c3d4e5f60718293a4b5c6d7e8f90a1b', { exact: true }).waitFor();
      await panel.getByRole('button', { name: 'Copy task ID' }).waitFor();
      await panel.getByText(`Essential container exited · ${reasonText}`).waitFor();
    },
  },
];

// The fake endpoint is ours and always there: when it does not start, every ECS flow fails with why.
let startFailure = '';
fake = await startFake().catch((e) => {
  startFailure = e.message;
  return null;
});
for (const t of tests) {
  t.host = { env: fake ? { ...fake.env, ...(t.zoom ? { CALDERIX_TEST_PAGE_ZOOM: '1' } : {}) } : {} };
  if (!fake) {
    t.run = async () => {
      throw new Error(`the fake AWS endpoint did not start: ${startFailure}`);
    };
  }
}
