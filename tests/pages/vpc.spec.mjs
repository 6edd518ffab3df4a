// The VPC flow logs workspace and the ECS service's Network tab against calderix-headless, whose
// EC2, ECS, CloudWatch Logs and Route 53 Resolver clients talk to the fake AWS endpoint's network
// world (tests/fakes/aws/services/network_world.mjs) with the profile "test".
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { openWorkspace, testProfile } from './aws_scope.mjs';
import { assert, assertEqual, assertNear, box, pageZoom } from './harness.mjs';

const SHOTS = process.env.CALDERIX_SCREENSHOTS || '';

let fake = null;
async function network() {
  if (fake) return fake;
  const server = await startFakeAws();
  const profile = testProfile('AKIDFAKENET', 'fake-secret-key');
  fake = { server, env: { ...profile.env, AWS_ENDPOINT_URL: server.url }, stop: () => (server.stop(), profile.remove()) };
  process.on('exit', () => fake?.stop());
  return fake;
}
const world = await network();

const operations = async (name) => (await world.server.requests()).filter((r) => r.operation === name);
const list = (ws) => ws.getByRole('listbox', { name: 'VPCs' });
const row = (ws, name) => list(ws).getByRole('option', { name: new RegExp(`^${name}\\b`) });

export const tests = [
  {
    name: 'VPC flow logs: list, pages without queries, an analysis, a cancelled run and the records filter',
    host: { env: world.env },
    browser: { viewport: { width: 1440, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await world.server.reset();
      const ws = await openWorkspace(page, host, 'vpc');
      await row(ws, 'shop').waitFor();
      // VPCs with flow logs first; each row says what it records.
      const chips = async (name) => (await row(ws, name).locator('.chip').textContent()).trim();
      assertEqual(await chips('shop'), 'Flow logs', 'shop is queryable');
      assertEqual(await chips('archive'), 'S3 only', 'archive goes to S3');
      assertEqual(await chips('analytics'), 'Not queryable', 'analytics goes to Firehose');
      assertEqual(await chips('legacy'), 'Off', 'legacy records nothing');
      await ws.getByText('See the traffic inside your VPCs').waitFor();

      // A VPC without flow logs explains itself and offers no run.
      await row(ws, 'legacy').click();
      await ws.getByRole('heading', { name: 'This VPC is not recording flow logs' }).waitFor();
      assertEqual(await ws.getByRole('button', { name: 'Run analysis' }).count(), 0, 'no run without flow logs');

      // An S3-only VPC shows its page and no run button either. Its interfaces answer late, after
      // shop is chosen: that answer must not replace shop's.
      await world.server.control('POST', '/faults', { kind: 'slow', service: 'ec2', operation: 'DescribeNetworkInterfaces', count: 1, delayMs: 1500 });
      await row(ws, 'archive').click();
      await ws.getByRole('heading', { name: 'This flow log is delivered to Amazon S3' }).waitFor();
      await ws.getByText('arn:aws:s3:::flow-archive').waitFor();
      assertEqual(await ws.getByRole('button', { name: 'Run analysis' }).count(), 0, 'no run for S3');
      assertEqual(await operations('StartQuery').then((r) => r.length), 0, 'nothing queried yet');

      // shop: the plan, then an analysis.
      await row(ws, 'shop').click();
      await ws.getByRole('heading', { name: 'See all traffic in shop' }).waitFor();
      await ws.getByText('3 Logs Insights queries: timeline, conversations, rejected').waitFor();
      await ws.getByRole('combobox', { name: 'Flow log' }).waitFor();
      await ws.getByRole('button', { name: 'Run analysis' }).click();
      await ws.getByRole('tab', { name: 'Overview' }).waitFor({ timeout: 30_000 });
      await ws.getByText('Accepted traffic').waitFor();
      // Each figure shows its hint beneath it; rejected attempts carry an icon.
      const strip = ws.locator('.vpc__analysis .metric-strip');
      assertEqual(await strip.locator('.vpc__hint').allTextContents(), ['2 conversations', 'Requests + replies', 'Requests + replies', 'Private to private', '0 internet sources'], 'the summary hints');
      assertEqual(await strip.locator('.metric-strip__item').nth(4).locator('svg').count(), 1, 'rejected attempts carry an icon');
      const [figure, hint] = [await box(strip.locator('.metric-strip__value').first(), 'figure'), await box(strip.locator('.vpc__hint').first(), 'hint')];
      assert(hint.y >= figure.y + 8, `the hint sits beneath the figure (${JSON.stringify([figure, hint])})`);
      const flowMap = ws.getByRole('group', { name: 'Flow map' });
      // The addresses are named once the VPC's interfaces are in, which may come after the analysis.
      await flowMap.locator('[data-node="src:load-balancer:ALB shop-alb"]').waitFor({ timeout: 30_000 });
      // The late answer for archive has come by now (1.5 s after it was asked); shop keeps its names.
      await page.waitForTimeout(1600);
      assertEqual(await flowMap.locator('[data-node="src:load-balancer:ALB shop-alb"]').count(), 1, 'shop keeps its interface names');
      const map = await box(flowMap, 'flow map');
      assert(map.width > 500 && map.height >= 220, `the flow map has room (${map.width}×${map.height})`);
      const chart = await box(ws.locator('.vpc__chart'), 'timeline chart');
      assert(chart.height >= 170, `the chart is drawn (${chart.height})`);
      // The Sankey: sources, services and targets as boxes inside the drawing, in three columns.
      const nodes = await flowMap.locator('[data-node]').evaluateAll((els) => els.map((g) => {
        const r = g.querySelector('rect').getBoundingClientRect();
        return { id: g.getAttribute('data-node'), x: r.x, y: r.y, width: r.width, height: r.height };
      }));
      assertEqual(nodes.map((n) => n.id).sort(), ['dst:ecs-task:ECS tasks', 'dst:rds:RDS database', 'src:ecs-task:ECS tasks', 'src:load-balancer:ALB shop-alb', 'svc:HTTP-alt', 'svc:PostgreSQL'], 'one node per group and service');
      for (const n of nodes) {
        assert(n.width > 0 && n.height > 0, `${n.id} is drawn (${n.width}×${n.height})`);
        assert(n.x >= map.x && n.x + n.width <= map.x + map.width && n.y >= map.y && n.y + n.height <= map.y + map.height + 0.5, `${n.id} lies inside the map (${JSON.stringify(n)} in ${JSON.stringify(map)})`);
      }
      const column = (prefix) => [...new Set(nodes.filter((n) => n.id.startsWith(prefix)).map((n) => Math.round(n.x)))];
      assert(column('src:').length === 1 && column('svc:').length === 1 && column('dst:').length === 1, 'each column lines up');
      assert(column('src:')[0] < column('svc:')[0] && column('svc:')[0] < column('dst:')[0], 'sources, services, targets from left to right');
      // In a narrow window the map keeps its width and scrolls sideways rather than crowding its labels.
      await page.setViewportSize({ width: 1000, height: 900 });
      await page.waitForFunction(() => document.querySelector('.vpc__sankey-scroll').clientWidth < 640);
      const narrow = await box(flowMap, 'narrow flow map');
      assert(narrow.width >= 640, `the map keeps its width (${narrow.width})`);
      const rightmost = await flowMap.locator('[data-node^="dst:"] rect').first().evaluate((r) => r.getBoundingClientRect().right);
      assert(rightmost <= narrow.x + narrow.width, 'targets stay inside the map');
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-narrow.png` });
      await page.setViewportSize({ width: 1440, height: 900 });
      await page.waitForFunction(() => document.querySelector('.vpc__sankey-scroll').clientWidth > 640);
      assertEqual(await flowMap.locator('[data-link="ECS tasks|PostgreSQL"]').count(), 1, 'tasks open PostgreSQL connections');
      assertEqual(await flowMap.locator('[data-link="PostgreSQL|RDS database"]').count(), 1, 'which the database answers');
      // Hovering a link names its ends and splits its bytes; the other links fade.
      const middle = await flowMap.locator('[data-link="ECS tasks|PostgreSQL"]').evaluate((path) => {
        const p = path.getPointAtLength(path.getTotalLength() / 2).matrixTransform(path.getScreenCTM());
        return { x: p.x, y: p.y };
      });
      await page.mouse.move(middle.x, middle.y);
      await ws.getByText('ECS tasks → PostgreSQL').waitFor();
      await ws.getByText(/^ECS tasks sent 48\.8 KB · got back 0 B$/).waitFor();
      assertEqual(await flowMap.locator('[data-link="PostgreSQL|RDS database"]').getAttribute('stroke-opacity'), '0.08', 'the other links fade');
      // Ticks of an hour's bins read hour and minute.
      const ticks = (await ws.locator('.vpc__chart .recharts-cartesian-axis-tick-value').allTextContents()).filter((t) => !/\dB$|\d [KMGTP]?B$/.test(t));
      assert(ticks.length > 0 && ticks.every((t) => /^\d{2}:\d{2}$/.test(t)), `hour ticks (${ticks})`);
      // A resource of the map opens its details beside the analysis.
      await flowMap.getByRole('button', { name: 'RDS database' }).click();
      const details = ws.getByRole('complementary', { name: 'RDS database' });
      await details.getByText('1 network interface · interface · managed by AWS').waitFor();
      await details.getByText('Receives traffic from').waitFor();
      await details.locator('.vpc__partners').first().getByText('ECS tasks').waitFor();
      await details.getByText('10.0.2.50', { exact: true }).waitFor();
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-overview.png` });
      await details.getByRole('button', { name: 'Flow log' }).click();
      await ws.getByRole('complementary', { name: 'Flow log' }).getByText('Configuration').waitFor();

      // A row of the top conversations whose source is a resource opens that resource.
      const paths = ws.getByRole('region', { name: 'Top conversations' });
      assertEqual(await paths.locator('.vpc__bar-label').allTextContents(), ['ALB shop-alb → ECS tasks', 'ECS tasks → RDS database'], 'the paths, largest first');
      await paths.getByRole('button', { name: /^ECS tasks → RDS database/ }).click();
      const tasks = ws.getByRole('complementary', { name: 'ECS tasks' });
      await tasks.getByText('Sends traffic to').waitFor();
      await tasks.locator('.vpc__partners').nth(1).getByText('RDS database').waitFor();
      await tasks.locator('.vpc__partners').nth(0).getByText('ALB shop-alb').waitFor();
      // So does a known interface of the interface table.
      const byInterface = ws.getByRole('region', { name: 'By network interface' });
      await byInterface.getByRole('cell', { name: 'eni-0a00000000000a001' }).waitFor();
      await tasks.getByRole('button', { name: 'Flow log' }).click();
      await byInterface.getByRole('button', { name: 'ECS task' }).click();
      await ws.getByRole('complementary', { name: 'ECS tasks' }).getByText('5 network interfaces · interface · managed by AWS').waitFor();
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-lists.png`, fullPage: true });
      await ws.getByRole('complementary', { name: 'ECS tasks' }).getByRole('button', { name: 'Flow log' }).click();
      const blockedTab = ws.getByRole('tab', { name: 'Blocked traffic' });
      assertEqual((await blockedTab.locator('.count-badge').textContent()).trim(), '4', 'the tab counts the rejected records');
      await blockedTab.click();
      await ws.getByRole('cell', { name: 'DNS · 53' }).waitFor();
      await ws.getByText('Security groups or network ACLs rejected 4 connection records. Rejected internet traffic to ports like SSH (22) or RDP (3389) is typically automated scanning: it means the rules worked. Rejected traffic between your own resources usually points to a missing security-group rule.').waitFor();
      const probed = ws.getByRole('region', { name: 'Most-probed ports' });
      await probed.getByText('Rejected attempts by destination port').waitFor();
      assertEqual(await probed.locator('.vpc__bar-label').allTextContents(), ['DNS · 53'], 'the probed ports');
      assertEqual(await probed.locator('.vpc__bar-value').allTextContents(), ['4'], 'their attempts');
      const [fill, danger] = await probed.locator('.vpc__bar-fill').evaluate((e) => {
        const probe = document.createElement('span');
        probe.style.color = 'var(--text-danger)';
        e.parentElement.appendChild(probe);
        const want = getComputedStyle(probe).color;
        probe.remove();
        return [getComputedStyle(e).backgroundColor, want];
      });
      assertEqual(fill, danger, 'bars in the danger colour');
      const refused = ws.getByRole('region', { name: 'Rejected connections' });
      await refused.getByText('Grouped by source address, target resource and port').waitFor();
      assertEqual(await refused.locator('th').allTextContents(), ['Source', 'Target', 'Service', 'Attempts', 'Packets'], 'the rejected columns');
      assertEqual(await refused.locator('tbody tr').first().locator('td').allTextContents(), ['10.0.1.10ECS tasks', 'Internet', 'DNS · 53', '4', '4'], 'a rejected group');
      const probedBox = await box(probed, 'probed ports');
      const refusedBox = await box(refused, 'rejected connections');
      assert(probedBox.y + probedBox.height <= refusedBox.y + 1 && probedBox.width > 600, `the ports stand above the connections (${JSON.stringify([probedBox, refusedBox])})`);
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-blocked.png` });

      // Records: a port beyond 65535 or an address with other characters disables the load and says why.
      await ws.getByRole('tab', { name: 'Records' }).click();
      await ws.getByText('Raw flow log records').waitFor();
      const portField = ws.getByRole('textbox', { name: 'Port (src or dst)' });
      const addressField = ws.getByRole('textbox', { name: 'Address contains' });
      assertEqual([await portField.getAttribute('placeholder'), await addressField.getAttribute('placeholder')], ['443', '10.20.11.'], 'the filters show an example');
      await ws.getByText('Newest 1,000 matching records from the last 1h · one more Insights query').waitFor();
      const load = ws.getByRole('button', { name: 'Load records' });
      await portField.fill('70000');
      assert(await load.isDisabled(), 'Load records is disabled for port 70000');
      await ws.getByText('Port must be a number from 0 to 65535.').waitFor();
      await portField.fill('5432');
      await addressField.fill('10.0.0.0/16');
      await ws.getByText('Address accepts digits, a–f, dots and colons (for example 10.20. or 52.4.88.130).').waitFor();
      assert(await load.isDisabled(), 'Load records is disabled for a CIDR');
      assertEqual(await ws.getByText('Port must be a number from 0 to 65535.').count(), 0, 'the port message is gone');
      await addressField.fill(' 10.0. ');
      assertEqual(await addressField.inputValue(), '10.0.', 'the address is trimmed as typed');
      const startsBefore = (await operations('StartQuery')).length;
      await load.click();
      const records = ws.getByRole('grid', { name: 'Flow log records' });
      await records.waitFor({ timeout: 20_000 });
      const sent = (await operations('StartQuery')).slice(startsBefore).map((r) => r.params.queryString);
      assertEqual(sent.length, 1, 'one more query');
      assert(sent[0].includes('filter dstport = "5432" or srcport = "5432"') && sent[0].includes('like "10.0."') && sent[0].includes('limit 1000'), `the filters reach the query (${sent[0]})`);
      assertEqual(await records.locator('[role="columnheader"] .grid__th-label span').allTextContents(), ['Time', 'Action', 'Source', 'Destination', 'Src port', 'Dst port', 'Protocol', 'Bytes', 'Packets', 'Interface'], 'the record columns');
      const clipped = await records.locator('[role="columnheader"] .grid__th-label').evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
      assertEqual(clipped, [], 'every column title fits its column');
      const cells = await records.locator('[role="row"]').nth(1).getByRole('gridcell').allTextContents();
      assertEqual(cells.slice(1), ['ACCEPT', '10.0.1.10 ECS tasks', '10.0.2.50 RDS database', '', '5432 PostgreSQL', 'TCP', '1.2 KB', '10', ''], 'a record names its ends and service');
      assert(/\d{2}:\d{2}:\d{2}/.test(cells[0]), `the time reads local (${cells[0]})`);
      await ws.getByRole('button', { name: 'Reload records' }).waitFor();
      const grid = await box(ws.locator('.vpc__records-table'), 'records table');
      assert(grid.height >= 200 && grid.width > 700, `the records table has room (${grid.width}×${grid.height})`);
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-records.png` });

      // Rows that span three days date the ticks: month, day and hour.
      const bin = (daysAgo) => new Date(Math.floor(Date.now() / 3_600_000) * 3_600_000 - daysAgo * 86_400_000).toISOString().replace('T', ' ').replace('Z', '');
      const spread = [3, 2, 1, 0].map((d) => Object.entries({ 'bin(1m)': bin(d), action: 'ACCEPT', totalbytes: 1000 * (d + 1), totalpackets: 10, flows: 2, srcaddr: '10.0.1.10', dstaddr: '10.0.2.50', dstport: 5432, protocol: 6, interfaceid: 'eni-0a00000000000a001' }).map(([field, value]) => ({ field, value: String(value) })));
      await world.server.control('POST', '/fixture', { service: 'logs', operation: 'GetQueryResults', fixture: { response: { status: 'Complete', results: spread, statistics: { bytesScanned: 10, recordsScanned: 4, recordsMatched: 4 } } } });
      await ws.getByRole('tab', { name: 'Overview' }).click();
      await ws.getByRole('button', { name: 'Run again' }).click();
      await ws.getByText('Accepted 9.8 KB').waitFor({ timeout: 30_000 });
      const dated = (await ws.locator('.vpc__chart .recharts-cartesian-axis-tick-value').allTextContents()).filter((t) => !/\dB$|\d [KMGTP]?B$/.test(t));
      assert(dated.length > 0 && dated.every((t) => /[A-Za-z]/.test(t) && !/^\d{2}:\d{2}$/.test(t)), `dated ticks (${dated})`);
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-three-days.png` });
      await world.server.reset();

      // slow: its queries never end; cancelling stops all three.
      await world.server.control('DELETE', '/requests');
      await row(ws, 'slow').click();
      await ws.getByRole('button', { name: 'Run analysis' }).click();
      await ws.getByText(/Scanning the last 1h of flow logs/).waitFor();
      await ws.getByRole('button', { name: 'Cancel' }).click();
      await ws.getByText('Analysis cancelled. Running queries were stopped.').waitFor();
      for (let i = 0; i < 50 && (await operations('StopQuery')).length < 3; i++) await page.waitForTimeout(100);
      assertEqual((await operations('StopQuery')).length, 3, 'three queries stopped');

      // Stops that fail are told as they are: the queries may still run, named with their ids.
      await world.server.control('POST', '/faults', { kind: 'error', service: 'logs', operation: 'StopQuery', code: 'AccessDeniedException', message: 'User is not authorized to perform: logs:StopQuery', status: 400 });
      await ws.getByRole('button', { name: /^Run (analysis|again)$/ }).click();
      await ws.getByText(/Scanning the last 1h of flow logs/).waitFor();
      await ws.getByRole('button', { name: 'Cancel' }).click();
      await ws.getByText(/^Analysis cancelled, but 3 queries could not be stopped and may still be running \(and billed\) in CloudWatch Logs: traffic over time \(query [^)]+\), conversations \(query [^)]+\), rejected traffic \(query [^)]+\)\. \S.*$/).waitFor();
      assertEqual(await ws.getByText('Analysis cancelled. Running queries were stopped.').count(), 0, 'no claim that they were stopped');
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-stop-failed.png` });
      await world.server.control('DELETE', '/faults');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'ECS Network tab: nodes on both sides, a blocked node, domains and the notes',
    host: { env: world.env },
    browser: { viewport: { width: 1440, height: 900 } },
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await world.server.reset();
      const ws = await openWorkspace(page, host, 'ecs');
      const tree = ws.locator('.ecs__tree');
      await tree.getByRole('treeitem', { name: /\bshop\b/ }).first().click();
      await tree.getByRole('treeitem', { name: /\bweb\b/ }).first().click();
      await ws.getByRole('tab', { name: 'Network' }).click();
      const net = ws.locator('.ecs-net');
      await net.getByText('Querying flow logs… this can take up to a minute for long ranges.').waitFor();
      await net.getByText('From VPC flow logs /vpc/shop-flows and Route 53 Resolver query logs').waitFor({ timeout: 30_000 });
      assertEqual(await net.locator('.ecs-net__hint').allTextContents(), ['1 caller', 'NAT gateway nat-0abc1234def567890'], 'the summary hints');
      const nodes = net.locator('[data-node]');
      const labels = await nodes.evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
      assert(labels.some((l) => l?.startsWith('ALB shop-alb, calls this service')), `the load balancer calls the service (${labels})`);
      assert(labels.some((l) => l?.startsWith('RDS database, called by this service')), 'the database is called');
      assert(labels.some((l) => l?.startsWith('ECS service api, called by this service')), 'another service is named');
      const internet = net.locator('[data-node][aria-label^="Internet, called by this service"]');
      await internet.getByText('Blocked · 4 attempts').waitFor();
      assertEqual(await internet.getAttribute('opacity'), '0.55', 'the blocked node is dimmed');
      assertEqual(await net.locator('[data-edge="out:Internet"]').getAttribute('stroke-dasharray'), '5 4', 'its edge is dashed');
      const canvas = await box(net.locator('.ecs-net__canvas'), 'map');
      assert(canvas.width > 700 && canvas.height >= 220, `the map has room (${canvas.width}×${canvas.height})`);
      await net.getByRole('heading', { name: 'Domains resolved (3)' }).waitFor();
      await net.getByRole('list', { name: 'Domains resolved (3)' }).getByRole('listitem').locator('.column-list__cell', { hasText: /^shop-assets\.s3\.eu-west-1\.amazonaws\.com$/ }).waitFor();
      await net.getByText(/Flow logs record volume, not timing/).waitFor();
      await internet.click();
      await net.getByRole('complementary', { name: 'Internet' }).getByText(/Every connection attempt from here was refused/).waitFor();
      // The pane opens with the kind's icon before the label.
      const detail = net.getByRole('complementary', { name: 'Internet' });
      const icon = await box(detail.locator('.ecs-net__kind[data-kind="internet"]'), 'kind icon');
      const title = await box(detail.locator('.ecs-net__detail-title'), 'detail title');
      assert(icon.width >= 14 && icon.x + icon.width <= title.x && Math.abs(icon.y + icon.height / 2 - (title.y + title.height / 2)) < 4, `the icon leads the label (${JSON.stringify([icon, title])})`);
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-ecs-network.png` });

      // The detail pane opens 420 wide beside the map; dragging its edge widens it, narrows the
      // map and keeps the width for the next time.
      const pane = net.locator('.ecs-net__panel');
      const opened = await box(pane, 'detail pane');
      assertNear(opened.width / (await pageZoom(page)), 420, 'the default width');
      const mapBefore = await box(net.locator('.ecs-net__canvas'), 'map');
      const edge = await box(net.getByRole('separator', { name: 'Resize connection details' }), 'pane edge');
      await page.mouse.move(edge.x + edge.width / 2, edge.y + 40);
      await page.mouse.down();
      await page.mouse.move(edge.x + edge.width / 2 - 60, edge.y + 40, { steps: 3 });
      await page.mouse.move(edge.x + edge.width / 2 - 100, edge.y + 40, { steps: 3 });
      await page.mouse.up();
      const widened = await box(pane, 'detail pane');
      assertNear(widened.width, 520, 'dragged 100 pixels to the left');
      assertNear((await box(net.locator('.ecs-net__canvas'), 'map')).width, mapBefore.width - 100, 'the map gives the room', 2);
      assertNear(widened.x + widened.width, opened.x + opened.width, 'the pane keeps its right edge');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.ecsNetwork.panelWidth')), '520', 'the width is kept');
      await net.getByRole('button', { name: 'Close details' }).click();
      assertEqual(await pane.count(), 0, 'closed');
      await internet.click();
      assertNear((await box(pane, 'detail pane')).width, 520, 'reopened at the kept width');
      if (SHOTS) await page.screenshot({ path: `${SHOTS}/vpc-ecs-network-wide.png` });

      // Another range asks again; going back within five minutes shows the kept map.
      const starts = async () => (await operations('StartQuery')).length;
      const before = await starts();
      await net.getByRole('group', { name: 'Time range' }).getByRole('button', { name: '15m' }).click();
      await net.getByText('Refreshing…').waitFor();
      await net.getByText('Refreshing…').waitFor({ state: 'detached', timeout: 30_000 });
      assert((await starts()) > before, 'the 15-minute map was queried');
      const after = await starts();
      await net.getByRole('group', { name: 'Time range' }).getByRole('button', { name: '1h' }).click();
      await net.locator('[data-node][aria-label^="Internet, called by this service"]').waitFor();
      assertEqual(await starts(), after, 'the hour map came from memory');

      // archive: no usable flow log, Resolver logs to S3: both halves explain themselves.
      await tree.getByRole('treeitem', { name: /\barchive\b/ }).first().click();
      await ws.getByRole('tab', { name: 'Network' }).click();
      await net.getByText('Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.').waitFor({ timeout: 30_000 });
      await net.locator('.ecs-net__dns-note').getByText(/Route 53 Resolver query logging is off for this VPC/).waitFor();
      assertEqual(await net.locator('[data-node]').count(), 0, 'no map without traffic');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: "VPC flow logs at a laptop's 1024x640 with the flow log's details open: the four analysis tiles keep their words inside and the flow log menu its edge",
    host: { env: { ...world.env, CALDERIX_TEST_PAGE_ZOOM: '1' } },
    browser: { viewport: { width: 1024, height: 640 } },
    async run({ page, host }) {
      await world.server.reset();
      const ws = await openWorkspace(page, host, 'vpc');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await row(ws, 'shop').click();
      await ws.getByRole('heading', { name: 'See all traffic in shop' }).waitFor();
      const tiles = await ws.locator('.vpc__tile').evaluateAll((els) => els.map((el) => ({
        text: el.querySelector('strong').textContent,
        spills: [el, ...el.children].some((n) => n.scrollWidth > n.clientWidth + 1),
      })));
      assertEqual(tiles.length, 4, 'four tiles');
      assertEqual(tiles.filter((t) => t.spills).map((t) => t.text), [], 'no tile spills its words');
      // The flow log menu ends inside the view rather than under its edge.
      const view = await box(ws.locator('.split-pane__main').first(), 'the VPC view');
      const menu = await box(ws.getByRole('combobox', { name: 'Flow log' }), 'the flow log menu');
      assert(menu.x + menu.width <= view.x + view.width + 1, `the flow log menu ends inside the view (${menu.x + menu.width} > ${view.x + view.width})`);
    },
  },
  {
    name: 'VPC flow logs: on a short window the VPC list scrolls by itself and the frame stays put',
    host: { env: { ...world.env, CALDERIX_TEST_PAGE_ZOOM: '1' } },
    // 1024x460 window pixels: ten VPCs do not fit at the page's zoom of 1.15.
    browser: { viewport: { width: 1024, height: 460 } },
    async run({ page, host }) {
      await world.server.reset();
      const ws = await openWorkspace(page, host, 'vpc');
      await page.waitForFunction(() => document.documentElement.style.zoom === '1.15');
      await row(ws, 'shop').waitFor();
      const vpcList = list(ws);
      const sizes = await vpcList.evaluate((el) => ({ scroll: el.scrollHeight, client: el.clientHeight }));
      assert(sizes.scroll > sizes.client, `the list is taller than its room: ${JSON.stringify(sizes)}`);
      // The list is one Tab stop; End takes the cursor to the last row and scrolls the list, not the frame above it.
      await vpcList.getByRole('option').first().focus();
      // What was scrolled before the key (the rail keeps the open workspace's button in view).
      await vpcList.evaluate(() => {
        window.__scrolledBefore = new Map([...document.querySelectorAll('*')].map((n) => [n, n.scrollTop]));
      });
      await page.keyboard.press('End');
      const after = await vpcList.evaluate((el) => {
        const focused = document.activeElement;
        const r = focused.getBoundingClientRect();
        const frameScrolled = [...document.querySelectorAll('*')].filter((n) => n !== el && !el.contains(n) && n.scrollTop !== (window.__scrolledBefore.get(n) ?? 0)).map((n) => n.className);
        return {
          last: el.contains(focused) && focused.getAttribute('aria-posinset') === focused.getAttribute('aria-setsize'),
          listTop: el.scrollTop,
          inView: r.bottom <= window.innerHeight + 1 && r.top >= 0,
          frameScrolled,
          page: document.scrollingElement.scrollTop,
        };
      });
      assert(after.last, 'End reached the last VPC');
      assert(after.listTop > 0 && after.inView, `the list scrolled to its last row: ${JSON.stringify(after)}`);
      assertEqual([after.frameScrolled, after.page], [[], 0], 'nothing else scrolled');
    },
  },
];
