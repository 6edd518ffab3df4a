// Pictures of the workspaces on a big account, for a person to look at: each scene at the window
// sizes of a laptop (1366x768 and 1024x640 window pixels, at the page's default zoom of 1.15),
// written as <scene>-<width>x<height>.png into the folder CALDERIX_SCREENSHOTS names, beside
// faults.txt with what the layout check found in each picture. Without CALDERIX_SCREENSHOTS this
// file has no flows. Run:
//   CALDERIX_SCREENSHOTS=/tmp/shots node tests/pages/run.mjs --headless build/src/calderix-headless screenshots.spec.mjs
// The scenes use the fakes of the page flows: the fake AWS endpoint (alarms with data points and
// a threshold, ECS tasks running and stopped, the network world's VPCs grown to 40 in the
// browser, SQS messages), moto for a 10,000-key folder, and big answers in the browser for the
// log groups at their bound.
import { appendFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { answerInBrowser, logGroupsAnswer } from './bridge_answers.mjs';
import { skipFlow } from './harness.mjs';
import { layoutFaults } from './layout_check.mjs';
import { MOTO_KEYS, startMoto } from './moto.mjs';

const DIR = process.env.CALDERIX_SCREENSHOTS || '';
const ZOOM = 1.15;
const WINDOWS = [[1366, 768], [1024, 640]];
const KEYS = 10_000;
const LAST_KEY = `many/k${String(KEYS - 1).padStart(5, '0')}`;
const VPCS = 40;

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** The scene at each window size; `settle` runs after each resize (a scroll to the end, say). */
async function shoot(page, scene, settle = async () => {}) {
  mkdirSync(DIR, { recursive: true });
  for (const [w, h] of WINDOWS) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForFunction(([cw]) => Math.abs(window.innerWidth / (parseFloat(getComputedStyle(document.documentElement).zoom) || 1) - cw) < 2, [w / ZOOM]);
    await frames(page);
    await settle();
    await frames(page);
    const file = `${scene}-${w}x${h}.png`;
    await page.screenshot({ path: join(DIR, file) });
    const faults = await page.evaluate(layoutFaults);
    appendFileSync(join(DIR, 'faults.txt'), `${file}: ${faults.length ? faults.join('; ') : 'none'}\n`);
  }
}

/** Rewrites the host's replies to the named commands in the browser: `rewrite[cmd](value)`. */
async function rewriteReplies(page, rewrite) {
  await page.routeWebSocket(/\/bridge/, (ws) => {
    const server = ws.connectToServer();
    const pending = new Map();
    ws.onMessage((message) => {
      try {
        const frame = JSON.parse(String(message));
        if (frame?.kind === 'call' && rewrite[frame.cmd]) pending.set(frame.id, rewrite[frame.cmd]);
      } catch {
        // not a call
      }
      server.send(message);
    });
    server.onMessage((message) => {
      let frame = null;
      try {
        frame = JSON.parse(String(message));
      } catch {
        // not a reply
      }
      const change = frame?.kind === 'reply' && frame.ok ? pending.get(frame.id) : undefined;
      if (!change) return ws.send(message);
      pending.delete(frame.id);
      ws.send(JSON.stringify({ ...frame, value: change(frame.value) }));
    });
  });
}

/** The network world's VPCs and more without flow logs, to `count` in all. */
function moreVpcs(catalog, count) {
  const extra = Array.from({ length: Math.max(0, count - catalog.vpcs.length) }, (_, i) => ({
    id: `vpc-0ff${String(i).padStart(14, '0')}`,
    name: `team-${String(i + 1).padStart(2, '0')}-services`,
    cidrs: [`10.${100 + i}.0.0/16`],
    isDefault: false,
    state: 'available',
    flowLogs: [],
  }));
  return { ...catalog, vpcs: [...catalog.vpcs, ...extra] };
}

const fake = DIR ? await startFakeAws().catch(() => null) : null;
const moto = DIR ? await startMoto([{ bucket: 'big-folder', prefix: 'many/', count: KEYS }]) : null;
const profiles = [];
process.on('exit', () => {
  fake?.stop();
  moto?.stop();
  for (const p of profiles) p.remove();
});

/** The host's environment: the profile "test" with these keys, the fake endpoint, the page's zoom. */
function scope(keyId, secret = 'fake-secret-key', endpoint = fake?.url) {
  const profile = testProfile(keyId, secret);
  profiles.push(profile);
  return { env: { ...profile.env, CALDERIX_TEST_PAGE_ZOOM: '1', ...(endpoint ? { AWS_ENDPOINT_URL: endpoint } : {}) } };
}

const BROWSER = { viewport: { width: 1366, height: 768 } };
const needFake = () => {
  if (!fake) skipFlow('the fake AWS endpoint did not start');
};

async function open(page, host, id) {
  const ws = await openWorkspace(page, host, id);
  await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
  return ws;
}

const scenes = [
  {
    name: 'Screenshots: Alarms with a chart',
    host: scope('AKIDFAKECW'),
    async run({ page, host }) {
      needFake();
      const ws = await open(page, host, 'alarms');
      await ws.locator('[data-alarm="A-cpu"]').click();
      const detail = ws.locator('[data-detail="A-cpu"]');
      await detail.locator('[data-chart="alarm-metric"] .recharts-line-curve').first().waitFor({ timeout: 15_000 });
      await detail.getByText('threshold 80').waitFor();
      await shoot(page, 'alarms-chart');
    },
  },
  {
    name: 'Screenshots: S3 with a 10,000-key folder scrolled to its end',
    host: scope(MOTO_KEYS.keyId, MOTO_KEYS.secret, moto?.url),
    async run({ page, host }) {
      if (!moto) skipFlow('moto_server is not installed');
      const ws = await open(page, host, 's3');
      await ws.getByRole('listbox', { name: 'Buckets' }).getByRole('option', { name: 'big-folder' }).waitFor();
      const address = ws.getByRole('textbox', { name: 'S3 URI' });
      await address.fill('s3://big-folder/many/');
      await address.press('Enter');
      const toEnd = async () => {
        const deadline = Date.now() + 90_000;
        while (Date.now() < deadline) {
          const done = await page.evaluate((k) => {
            const el = document.querySelector('.s3-list__scroll');
            if (el) el.scrollTop = el.scrollHeight;
            return !!document.querySelector(`tr[data-key="${CSS.escape(k)}"]`) && document.querySelector('.s3-list__status span')?.textContent === '10,000 items';
          }, LAST_KEY);
          if (done) return;
          await page.waitForTimeout(100);
        }
        throw new Error(`${LAST_KEY} did not come into view`);
      };
      await toEnd();
      await shoot(page, 's3-folder-end', toEnd);
    },
  },
  {
    name: 'Screenshots: Logs at its bound of 5,000 groups',
    host: scope('AKIDEXAMPLE', 'wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY', null),
    async run({ page, host }) {
      await answerInBrowser(page, logGroupsAnswer(6_000));
      const ws = await open(page, host, 'logs');
      const list = ws.getByRole('listbox', { name: 'Log groups' });
      await list.locator('[data-group]').first().focus();
      await page.keyboard.press('End');
      const sentence = ws.getByText('Showing the first 5,000 groups. Search by prefix to narrow.');
      await shoot(page, 'logs-cap', () => sentence.scrollIntoViewIfNeeded());
    },
  },
  {
    name: 'Screenshots: ECS tasks running and stopped',
    host: scope('AKIDFAKEECS'),
    async run({ page, host }) {
      needFake();
      const ws = await open(page, host, 'ecs');
      await ws.locator('.ecs__tree').getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      await ws.getByRole('tab', { name: /^Tasks/ }).click();
      await ws.locator('.ecs__task-row').first().waitFor();
      await shoot(page, 'ecs-tasks-running');
      await ws.getByRole('combobox', { name: 'Task status' }).click();
      await page.getByRole('option', { name: 'Stopped' }).click();
      await ws.locator('th', { hasText: 'Stop code' }).waitFor();
      await ws.locator('.ecs__task-row').first().waitFor();
      await shoot(page, 'ecs-tasks-stopped');
    },
  },
  {
    name: 'Screenshots: VPC with 40 VPCs',
    host: scope('AKIDFAKENET'),
    async run({ page, host }) {
      needFake();
      await rewriteReplies(page, { list_vpc_flow_logs: (v) => moreVpcs(v, VPCS) });
      const ws = await open(page, host, 'vpc');
      const list = ws.getByRole('listbox', { name: 'VPCs' });
      await list.getByRole('option', { name: /^shop\b/ }).click();
      await shoot(page, 'vpc-40');
      await list.getByRole('option').first().focus();
      await page.keyboard.press('End');
      await shoot(page, 'vpc-40-end');
    },
  },
  {
    name: 'Screenshots: SQS with a message open',
    host: scope('AKIDFAKESQS'),
    async run({ page, host }) {
      needFake();
      const ws = await open(page, host, 'sqs');
      await ws.locator('[data-queue="orders"]').click();
      await ws.getByText('Ready for consumers').waitFor();
      await ws.getByRole('button', { name: 'Peek messages' }).click();
      await ws.getByRole('alertdialog', { name: 'Confirm receive' }).getByRole('button', { name: 'Peek messages' }).click();
      await ws.locator('[data-message]').first().click();
      await ws.getByRole('complementary', { name: 'Message' }).getByText('Receive #1').waitFor();
      await shoot(page, 'sqs-message');
    },
  },
  {
    name: 'Screenshots: the rail, at its top and scrolled to its end',
    host: scope('AKIDFAKECW'),
    async run({ page, host }) {
      await open(page, host, 'tunnels');
      const rail = page.getByRole('navigation', { name: 'Services' });
      await rail.waitFor();
      await shoot(page, 'rail');
      await shoot(page, 'rail-end', () => rail.getByRole('button', { name: 'Settings' }).scrollIntoViewIfNeeded());
    },
  },
];

export const tests = DIR ? scenes.map((s) => ({ ...s, browser: BROWSER })) : [];
