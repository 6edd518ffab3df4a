// The load balancer access logs workspace against calderix-headless: ELBv2 from the fake AWS endpoint
// (AWS_ENDPOINT_URL), the access logs from a private s3rver (AWS_ENDPOINT_URL_S3) seeded over plain
// HTTP with gzip objects named and written as load balancers write them, ending in the last hour.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { startS3rver } from './s3rver.mjs';
import { assert, assertEqual, assertNear, box } from './harness.mjs';

const BUCKET = 'logs-bucket';
const PREFIX = 'logs/alb';  // beta's prefix in the fake's ELBv2 world ("/logs/alb/")
const ACCOUNT = '123456789012';
const MINUTE = 60_000;

const two = (n) => String(n).padStart(2, '0');
const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, '.000000Z');
const stamp = (ms) => {
  const d = new Date(ms);
  return `${d.getUTCFullYear()}${two(d.getUTCMonth() + 1)}${two(d.getUTCDate())}T${two(d.getUTCHours())}${two(d.getUTCMinutes())}Z`;
};
const dayPath = (ms) => {
  const d = new Date(ms);
  return `${d.getUTCFullYear()}/${two(d.getUTCMonth() + 1)}/${two(d.getUTCDate())}`;
};

function entry(ms, { status = 200, target = String(status), path = '/api/orders/1234', total = '0.020', client = '10.0.0.7' } = {}) {
  return `https ${iso(ms)} app/beta/b1 ${client}:52000 ${target === '-' ? '-' : '10.0.1.9:8080'} 0.001 ${total} 0.000 ${status} ${target} 120 4500 ` +
    `"GET https://shop.example.com:443${path}?token=secret HTTP/1.1" "curl/8.0" - - ` +
    `arn:aws:elasticloadbalancing:eu-west-1:${ACCOUNT}:targetgroup/web-tg/73 "Root=1-abc" "shop.example.com" "-" 0 ${iso(ms)} "forward" "-" "-" "10.0.1.9:8080" "${status}" "-" "-"\n`;
}

/**
 * Six objects ending 50 to 25 minutes ago (a margin of minutes on both sides of the windows the flow
 * reads), 20 entries each: 6 of them 5xx, 3 answered by the load balancer.
 */
async function seedLogs(url) {
  await fetch(`${url}/${BUCKET}`, { method: 'PUT' });
  const now = Math.floor(Date.now() / MINUTE) * MINUTE;
  for (let f = 0; f < 6; f++) {
    const end = now - (50 - 5 * f) * MINUTE;
    let text = '';
    for (let i = 0; i < 20; i++) {
      const at = end - 4 * MINUTE + i * 10_000;
      if (i === 0) text += entry(at, { status: f % 2 ? 502 : 503, target: f % 2 ? '502' : '-', path: '/checkout' });
      else text += entry(at, { path: i % 3 ? '/api/orders/' + (1000 + i) : '/health', total: (0.001 * (i + 1)).toFixed(3), client: `10.0.0.${i % 4}` });
    }
    const key = `${PREFIX}/AWSLogs/${ACCOUNT}/elasticloadbalancing/eu-west-1/${dayPath(end)}/${ACCOUNT}_elasticloadbalancing_eu-west-1_app.beta.b1_${stamp(end)}_10.0.0.1_f${f}.log.gz`;
    const r = await fetch(`${url}/${BUCKET}/${key}`, { method: 'PUT', body: gzipSync(text) });
    if (!r.ok) throw new Error(`seeding ${key}: ${r.status}`);
  }
}

let peers = null;

export const tests = [
  {
    name: 'Load balancers: chips, progress, summary strip, routes, recent errors, the cache and Refresh; an NLB; an empty range',
    browser: { viewport: { width: 1440, height: 900 } },
    async run({ page, host }) {
      assert(peers, 's3rver and the fake AWS endpoint are available');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // Every progress text the page shows, however briefly.
      await page.addInitScript(() => {
        window.__albTexts = new Set();
        new MutationObserver(() => {
          for (const el of document.querySelectorAll('[data-workspace="alb"] [role="status"], [data-workspace="alb"] .loading-line'))
            window.__albTexts.add(el.textContent);
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });
      const ws = await openWorkspace(page, host, 'alb');
      const rows = ws.locator('[data-lb]');
      await rows.first().waitFor();
      assertEqual(await rows.evaluateAll((els) => els.map((e) => e.getAttribute('data-lb'))), ['alpha', 'Alpha', 'beta', 'locked', 'nameless'], 'sorted by name');
      const beta = ws.locator('[data-lb="beta"]');
      assertEqual(await beta.getByText('logs', { exact: true }).getAttribute('title'), `Access logs to s3://${BUCKET}/${PREFIX}/`, 'the logs chip');
      assert(await ws.locator('[data-lb="locked"]').getByText('no logs', { exact: true }).isVisible(), 'no logs where the settings could not be read');
      // The reason is cut to the pane's width; the whole of it is the line's tooltip.
      const reason = ws.locator('[data-lb="locked"] .alb__item-sub > span:last-child');
      assertEqual(await reason.getAttribute('title'), await reason.textContent(), 'the cut reason has its whole text as tooltip');
      assert(await ws.locator('[data-lb="alpha"]').getByText('GWLB', { exact: true }).isVisible(), 'the type chip');

      const attributeReads = async () => (await peers.fake.requests()).filter((r) => r.operation === 'DescribeLoadBalancerAttributes').length;
      const before = await attributeReads();
      await beta.click();
      const strip = ws.locator('.metric-strip');
      await strip.waitFor();
      await ws.getByText(/^Loaded \d\d:\d\d:\d\d$/).waitFor();
      assertEqual(await attributeReads(), before + 1, 'one analysis');
      const seen = await page.evaluate(() => [...window.__albTexts]);
      assert(seen.some((t) => /Listing log files in logs-bucket…|Reading \d of 6 log files/.test(t)), `a progress text was shown (${seen.join(' | ')})`);
      const requests = strip.locator('.metric-strip__item').filter({ hasText: 'Requests' });
      assert((await requests.textContent()).includes('120'), 'six objects of twenty entries');
      assert((await requests.textContent()).includes('5 client IPs'), 'the client count');
      const rate = strip.locator('.metric-strip__item').filter({ hasText: '5xx rate' });
      assert((await rate.textContent()).includes('5.0%'), '6 of 120 ended in a 5xx');
      assert(await rate.locator('.tone-danger').count() > 0, 'in the danger tone');
      assertEqual(await rate.getAttribute('title'), '3 responses were generated by the load balancer itself (no target response)', 'the load balancer errors');
      await ws.getByText('6 files · ').waitFor();

      const table = ws.getByRole('grid', { name: 'Top routes by requests' });
      await table.waitFor();
      const tableText = await table.textContent();
      assert(tableText.includes('GET /api/orders/:id'), 'ids in paths become :id');
      assert(tableText.includes('GET /checkout'), 'every route');
      const chart = await box(ws.getByRole('region', { name: 'Requests by status and p95 latency' }), 'the chart');
      const tableBox = await box(table, 'the routes table');
      assert(chart.height > 220 && chart.width > 600, `the chart has room (${chart.width}x${chart.height})`);
      assert(tableBox.y > chart.y + chart.height - 1, 'the tables come below the chart');
      const stripBox = await box(strip, 'the summary strip');
      assert(stripBox.y < chart.y, 'the summary strip comes first');
      await page.screenshot({ path: join(tmpdir(), 'calderix-alb-routes.png') });

      const errorsTab = ws.getByRole('tab', { name: /Recent errors/ });
      assert((await errorsTab.textContent()).includes('6'), 'the count badge');
      await errorsTab.click();
      const recent = ws.getByRole('grid', { name: 'Most recent 5xx and load balancer errors' });
      await recent.waitFor();
      const recentText = await recent.textContent();
      assert(recentText.includes('https://shop.example.com:443/checkout?token=…'), 'query values are masked');
      assert(!recentText.includes('secret'), 'no query value is shown');
      await page.screenshot({ path: join(tmpdir(), 'calderix-alb-errors.png') });

      // A network load balancer: its logs are another format.
      await ws.locator('[data-lb="Alpha"]').click();
      await ws.getByText('Network Load Balancer logs are not analysed').waitFor();
      await ws.getByText('This load balancer writes TLS connection logs to s3://nlb-logs/.').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-alb-nlb.png') });

      // Back within five minutes: the cached answer, no new read; Refresh reads again.
      await beta.click();
      await strip.waitFor();
      assertEqual(await attributeReads(), before + 1, 'the cache answered');
      const loadedText = await ws.getByText(/^Loaded /).textContent();
      await ws.getByRole('button', { name: 'Refresh', exact: true }).click();
      for (let i = 0; i < 100 && (await attributeReads()) < before + 2; i++) await page.waitForTimeout(100);
      assertEqual(await attributeReads(), before + 2, 'Refresh read again');
      await ws.getByRole('button', { name: 'Refresh', exact: true }).and(ws.locator(':enabled:not([aria-busy])')).waitFor();
      assert(loadedText, 'a load time was shown');

      // The last 15 minutes hold no log file yet.
      await ws.getByRole('group', { name: 'Time range' }).getByRole('button', { name: '15m' }).click();
      await ws.getByText('No log files in this range', { exact: true }).waitFor();
      await ws.getByText('Load balancers deliver access logs every 5 minutes', { exact: false }).waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-alb-empty.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

const fake = await startFakeAws().catch(() => null);
const s3 = fake ? await startS3rver('calderix-alb-s3rver-').catch(() => null) : null;
if (fake && s3) {
  await seedLogs(s3.url);
  const profile = testProfile('S3RVER', 'S3RVER');
  peers = { fake, s3, env: { ...profile.env, AWS_ENDPOINT_URL: fake.url, AWS_ENDPOINT_URL_S3: s3.url } };
  process.on('exit', () => {
    fake.stop();
    profile.remove();
  });
} else {
  fake?.stop();
}
for (const t of tests) t.host = { env: peers ? peers.env : {} };
