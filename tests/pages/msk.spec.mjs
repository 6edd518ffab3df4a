// The MSK workspace against calderix-headless: the MSK API through the fake AWS endpoint
// (tests/fakes/aws/services/kafka.mjs, region ap-southeast-2), and the Kafka views through a
// real MSK tunnel: the fake Session Manager agent's destination table points the broker names
// at the MSK front (tests/fakes/msk), which speaks TLS and AWS_MSK_IAM in front of librdkafka's
// mock cluster (tests/fakes/kafka). Records are produced with kcat.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startFakeAws } from '../fakes/aws/launch.mjs';
import { commitOffsets } from '../fakes/kafka/commit_offsets.mjs';
import { openWorkspace } from './aws_scope.mjs';
import { assert, assertEqual, assertNear, box, clippedTexts, pageZoom, skipFlow } from './harness.mjs';
import { focusedRow, pressOnRows, tabIntoGrid } from './row_keys.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const REGION = 'ap-southeast-2';
const ACCOUNT = '123456789012';
const clusterArn = (name) => `arn:aws:kafka:${REGION}:${ACCOUNT}:cluster/${name}/0a1b2c3d-4e5f-6789-abcd-ef0123456789-1`;
const brokerName = (n) => `b-${n}.orders.kafka.${REGION}.amazonaws.com`;

const cleanups = [];
process.on('exit', () => {
  for (const c of cleanups.reverse()) {
    try {
      c();
    } catch {
      // best effort
    }
  }
});

/** A child that prints one line when ready and ends when its input closes. */
async function startPeer(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'], ...options });
  cleanups.push(() => child.kill('SIGTERM'));
  const line = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command} did not start`)), 15000);
    child.once('exit', (code) => reject(new Error(`${command} exited (${code})`)));
    createInterface({ input: child.stdout }).once('line', (l) => {
      clearTimeout(timer);
      resolve(l);
    });
  });
  return { child, line };
}

function mockProgram() {
  const i = process.argv.indexOf('--headless');
  const headless = i >= 0 ? process.argv[i + 1] : process.env.CALDERIX_HEADLESS;
  if (!headless) return null;
  const program = join(dirname(dirname(resolve(headless))), 'tests/fakes/kafka/calderix-kafka-mock');
  return existsSync(program) ? program : null;
}

const haveKcat = spawnSync('sh', ['-c', 'command -v kcat']).status === 0;

function kcatProduce(bootstrap, args, lines) {
  execFileSync('kcat', ['-P', '-b', bootstrap, ...args], { input: lines, stdio: ['pipe', 'ignore', 'ignore'] });
}

async function setUp() {
  const dir = mkdtempSync(join(tmpdir(), 'calderix-msk-pages-'));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  const fake = await startFakeAws();
  cleanups.push(() => fake.stop());
  writeFileSync(join(dir, 'config'), `[profile test]\nregion = ${REGION}\n`);
  writeFileSync(join(dir, 'credentials'), '[test]\naws_access_key_id = AKIDEXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY\n');
  const env = { AWS_CONFIG_FILE: join(dir, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(dir, 'credentials'), AWS_ENDPOINT_URL: fake.url };
  const world = { fake, env, kafka: null };

  const program = mockProgram();
  if (!program || !haveKcat) return world;
  // A CA and a broker certificate for the MSK broker names; one trust bundle with the agent's CA.
  const sans = ['IP:127.0.0.1', ...[1, 2, 3].map((n) => `DNS:${brokerName(n)}`)].join(',');
  const sh = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  sh(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2', '-subj', '/CN=msk-test-ca', '-keyout', 'ca.key', '-out', 'ca.pem']);
  sh(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', '/CN=broker', '-keyout', 'broker.key', '-out', 'broker.csr']);
  writeFileSync(join(dir, 'ext.cnf'), `subjectAltName=${sans}\n`);
  sh(['x509', '-req', '-in', 'broker.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2', '-extfile', 'ext.cnf', '-out', 'broker.pem']);
  const agent = await fake.control('GET', '/ssm/agent');
  writeFileSync(join(dir, 'bundle.pem'), readFileSync(agent.caFile, 'utf8') + readFileSync(join(dir, 'ca.pem'), 'utf8'));
  env.SSL_CERT_FILE = join(dir, 'bundle.pem');

  const mock = await startPeer(program, ['--brokers', '3', '--topic', 'orders:4', '--topic', 'payments:2']);
  const bootstrap = mock.line.trim();
  // The group "billing" has read 6 of the 10 records of payments.
  kcatProduce(bootstrap, ['-t', 'payments', '-p', '0'], Array.from({ length: 10 }, (_, i) => `invoice ${i}`).join('\n') + '\n');
  const coordinator = await commitOffsets(bootstrap, 'billing', 'payments', { 0: 6 });
  const billingBroker = bootstrap.split(',').indexOf(coordinator);
  writeFileSync(
    join(dir, 'fixtures.json'),
    JSON.stringify({
      brokerConfigs: [
        { name: 'auto.create.topics.enable', value: 'false', source: 'broker', readOnly: true },
        { name: 'log.retention.hours', value: '168', source: 'default', readOnly: true },
        { name: 'sasl.jaas.config', value: 'secret', source: 'broker', sensitive: true },
      ],
      topicConfigs: { orders: [{ name: 'retention.ms', value: '604800000', source: 'topic' }, { name: 'cleanup.policy', value: 'delete', source: 'default' }] },
      groups: [
        { groupId: 'billing', protocolType: 'consumer', state: 'Empty', protocol: '', broker: Math.max(billingBroker, 0) },
        { groupId: 'audit-trail', protocolType: 'consumer', state: 'Stable', protocol: 'range', members: [{ memberId: 'm-1', clientId: 'audit-1', host: '/10.0.0.7', assignment: { orders: [0, 1] } }] },
      ],
      logDirs: { orders: [1000, 2000, 3000, 4000] },
      committedTopics: { payments: 2 },
    }),
  );
  const front = await startPeer(process.execPath, [
    join(here, '../fakes/msk/front.mjs'),
    '--cert', join(dir, 'broker.pem'), '--key', join(dir, 'broker.key'),
    '--upstream', bootstrap,
    '--advertise', [1, 2, 3].map((n) => `${brokerName(n)}:9098`).join(','),
    '--fixtures', join(dir, 'fixtures.json'),
  ]);
  const ports = front.line.replace('listening ', '').split(',');
  await fake.control('POST', '/ssm/destinations', Object.fromEntries([1, 2, 3].map((n) => [`${brokerName(n)}:9098`, `127.0.0.1:${ports[n - 1]}`])));

  // 40 keyed records with a header, and one value of 3 KiB for the preview.
  const lines = [];
  for (let i = 0; i < 40; i++) lines.push(`user-${i % 7}|{"order":${i},"status":"${i % 5 === 0 ? 'failed' : 'paid'}"}`);
  kcatProduce(bootstrap, ['-t', 'orders', '-K', '|', '-H', 'source=checkout', '-X', 'topic.partitioner=murmur2_random'], `${lines.join('\n')}\n`);
  kcatProduce(bootstrap, ['-t', 'orders', '-K', '|', '-X', 'topic.partitioner=murmur2_random'], `big|${'x'.repeat(3 * 1024)}\n`);
  world.kafka = { bootstrap };
  return world;
}

let startFailure = '';
const world = await setUp().catch((e) => {
  startFailure = e.message;
  console.log(`msk.spec: peers unavailable: ${e.message}`);
  return null;
});

async function openMsk(page, host) {
  const ws = await openWorkspace(page, host, 'msk');
  await ws.locator('[data-cluster]').first().waitFor();
  return ws;
}

/**
 * A table spans its section (inside the padding) without running past it, and no header is cut. A
 * list that draws only the rows in view spans it with the box it scrolls in, its heads above it.
 */
async function assertFills(table, what) {
  await table.waitFor();
  const list = await table.evaluate((e) => e.matches('[role="list"], [role="listbox"]'));
  const outer = list ? table.locator('xpath=..') : table;
  const t = await box(outer, what);
  const section = outer.locator('xpath=..');
  const s = await box(section, `${what}'s section`);
  const pad = await section.evaluate((e) => {
    const c = getComputedStyle(e);
    return parseFloat(c.paddingLeft) + parseFloat(c.paddingRight);
  });
  assertNear(t.width, s.width - pad, `${what} fills its section`, 2);
  const headers = outer.locator('th, [role="columnheader"] .grid__th-label, .column-list__th');
  assert((await headers.count()) > 0, `${what} has headers`);
  assertEqual(await clippedTexts(headers), [], `no header of ${what} is cut off`);
}

async function chooseCluster(ws, name) {
  await ws.locator(`[data-cluster="${name}"]`).click();
  await ws.getByRole('tab', { name: 'Overview' }).waitFor();
}

export const tests = [
  {
    name: 'MSK: clusters, tabs, client.properties for IAM and SCRAM, topics by Kafka version, and the tunnel gate',
    browser: { viewport: { width: 1280, height: 800 } },
    async run({ page, host }) {
      assert(world, 'the fake AWS endpoint started');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const ws = await openMsk(page, host);
      const names = await ws.locator('[data-cluster]').evaluateAll((els) => els.map((e) => e.getAttribute('data-cluster')));
      for (const n of ['orders', 'events', 'ledger', 'locked']) assert(names.includes(n), `the list holds ${n}: ${names}`);
      assert(await ws.locator('[data-cluster="events"]').getByText('Serverless', { exact: true }).isVisible(), 'a serverless chip');

      await chooseCluster(ws, 'orders');
      await ws.getByText('3 × kafka.m5.large').waitFor();
      const strip = ws.locator('.msk__cluster > .metric-strip');
      for (const t of ['Provisioned', '3.6.0', '100 GiB per broker', 'IAM', 'TLS']) assert((await strip.textContent()).includes(t), `the summary strip shows ${t}`);
      await ws.getByText('CloudWatch Logs /msk/orders').waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-overview.png') });
      assertEqual(await ws.getByRole('tab').allTextContents(), ['Overview', 'Brokers', 'Topics', 'Connect', 'Configuration', 'Operations', 'Messages', 'Consumer groups'], 'eight tabs');
      assertEqual(await clippedTexts(ws.getByRole('tablist')), [], 'all eight tabs fit at 1280 pixels');
      assertEqual(await clippedTexts(strip.locator('.metric-strip__label, .metric-strip__value')), [], 'nothing in the summary strip is cut off');
      // Without mutual TLS no certificate authority is listed; the creation time in the local form.
      assertEqual(await ws.locator('dl[aria-label="Private CA"]').count(), 0, 'no Private CA without mutual TLS');
      const created = await ws.locator('.detail-grid div', { has: page.locator('dt', { hasText: /^Created$/ }) }).locator('dd').textContent();
      assert(created.includes('2026'), `the creation time: ${created}`);
      for (const h of ['Networking', 'Security', 'Monitoring and logs', 'Metadata', 'Tags (2)']) await ws.getByRole('heading', { name: h, exact: true }).waitFor();

      await ws.getByRole('tab', { name: 'Brokers' }).click();
      await ws.getByRole('table', { name: 'Brokers' }).waitFor();
      assertEqual(await ws.getByRole('table', { name: 'Brokers' }).locator('tbody tr').count(), 3, 'three brokers from the MSK API');
      await ws.getByText('ZooKeeper nodes').waitFor();
      await assertFills(ws.getByRole('table', { name: 'Brokers' }), 'the Brokers table');
      assertEqual(await ws.getByRole('table', { name: 'Brokers' }).locator('th').allTextContents(), ['Broker', 'Subnet', 'IP address', 'Endpoint', 'Instance', 'Kafka', 'ENI'], 'the broker columns');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-aws-brokers.png') });

      await ws.getByRole('tab', { name: 'Topics' }).click();
      const topics = ws.getByRole('listbox', { name: 'Topics' });
      await topics.waitFor();
      assertEqual((await topics.locator('[data-topic]').evaluateAll((els) => els.map((e) => e.getAttribute('data-topic')))).sort(), ['audit', 'payments'], 'the topics');
      await topics.locator('[data-topic="payments"]').click();
      const pane = ws.getByRole('complementary', { name: 'Topic' });
      await pane.getByText('retention.ms').waitFor();
      const p = await box(pane, 'topic pane');
      assertNear(p.width / (await pageZoom(page)), 420, 'the topic pane is 420 pixels wide');
      assertNear(p.x + p.width, 1280, 'the topic pane reaches the right edge');
      await assertFills(topics, 'the Topics table');
      assertEqual(await topics.locator('xpath=..').locator('.column-list__th').allTextContents(), ['Topic', 'Partitions', 'Replication', 'Out-of-sync replicas'], 'the topic columns');
      await assertFills(pane.getByRole('list', { name: 'Partitions' }), 'the Partitions table');
      // The tunnel is not connected, so the pane holds no Kafka section.
      assertEqual(await pane.getByText('Messages (Kafka)').count(), 0, 'no Kafka section without a tunnel');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-topics.png') });

      await ws.getByRole('tab', { name: 'Configuration' }).click();
      await ws.getByRole('combobox', { name: 'Configuration revision' }).waitFor();
      assert((await ws.getByRole('combobox', { name: 'Configuration revision' }).textContent()).includes('Revision 3 (in use)'), 'the revision in use');
      await ws.getByRole('tab', { name: 'Operations' }).click();
      await ws.getByRole('table', { name: 'Cluster operations' }).getByText('Update broker count').waitFor();
      await assertFills(ws.getByRole('table', { name: 'Cluster operations' }), 'the operations table');

      await ws.getByRole('tab', { name: 'Messages' }).click();
      const shown = ws.locator('.msk__keep:not([hidden])');
      await shown.getByText('Connect to Kafka through a tunnel').waitFor();
      await shown.getByRole('button', { name: 'Open Tunnels' }).waitFor();

      await chooseCluster(ws, 'ledger');
      // Mutual TLS: one "Private CA" line per certificate authority.
      await ws.locator('dl[aria-label="Private CA"]').waitFor();
      assertEqual(await ws.locator('dl[aria-label="Private CA"] dt').allTextContents(), ['Private CA', 'Private CA'], 'one Private CA line per authority');
      assertEqual((await ws.locator('dl[aria-label="Private CA"] dd').allTextContents()).map((a) => a.split('/').pop()), ['ca-1', 'ca-2'], 'the authorities');
      assert((await strip.textContent()).includes('IAM, SCRAM, mTLS'), 'the summary strip names every client authentication');
      await ws.getByRole('tab', { name: 'Topics' }).click();
      await ws.getByText('MSK lists topics for clusters running Kafka 3.6 or later.').waitFor();
      await ws.getByRole('tab', { name: 'Connect' }).click();
      const iam = ws.getByRole('region', { name: 'IAM · Private (in the VPC)' });
      const scram = ws.getByRole('region', { name: 'SCRAM · Private (in the VPC)' });
      await iam.getByText('sasl.mechanism=AWS_MSK_IAM').waitFor();
      await scram.getByText('sasl.mechanism=SCRAM-SHA-512').waitFor();
      assert((await scram.locator('.msk__brokers').textContent()) === 'b-1.ledger:9096\nb-2.ledger:9096', 'SCRAM brokers one per line');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-connect.png') });

      await chooseCluster(ws, 'locked');
      await ws.getByRole('tab', { name: 'Topics' }).click();
      await ws.getByRole('button', { name: 'Try again' }).waitFor();
      const refusal = await ws.locator('.msk__tabpanel .notice').first().textContent();
      assert(/permission|not allowed|authoriz/i.test(refusal), `the refusal sentence: ${refusal}`);
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'Kafka through an MSK tunnel: start from the gate, brokers, read, older, filter, full message, tail and groups',
    browser: { viewport: { width: 1280, height: 900 } },
    async run({ page, host }) {
      // The fake endpoint and the MSK front are ours and always there; the mock cluster and kcat
      // may be missing (tools/test.sh fails a CI run that skips this).
      if (!world) throw new Error(`the MSK peers did not start: ${startFailure}`);
      if (!world.kafka) skipFlow('the Kafka mock cluster (tests/fakes/kafka) is not built or kcat is missing');
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // Calls the page sends over the bridge, for the export check.
      const sent = [];
      page.on('websocket', (socket) =>
        socket.on('framesent', ({ payload }) => {
          try {
            const frame = JSON.parse(String(payload));
            if (frame.cmd === 'export_text_file') sent.splice(0).forEach((resolve) => resolve(frame));
          } catch {
            // not a command frame
          }
        }),
      );
      const [saved] = await host.invokeAll([
        ['save_tunnel', { tunnel: { id: '', name: 'orders brokers', profile: 'test', region: REGION, instanceId: 'i-0123456789abcdef0', documentName: 'AWS-StartPortForwardingSessionToRemoteHost', kind: 'msk', resource: clusterArn('orders'), forwards: [1, 2, 3].map((n) => ({ host: brokerName(n), port: 9098 })), keepOpen: true, localAccess: false, localPort: null } }],
      ]);
      const tunnelId = saved.tunnels.find((t) => t.name === 'orders brokers').id;
      const refused = await host.invokeAll([['kafka_overview', { tunnelId }]]).then(() => null, (e) => e.message);
      assert(refused && refused.includes('Start the tunnel first (Tunnels page).'), `a stopped tunnel's sentence: ${refused}`);

      const ws = await openMsk(page, host);
      await chooseCluster(ws, 'orders');
      await ws.getByRole('tab', { name: 'Messages' }).click();
      const bar = ws.getByRole('group', { name: 'Kafka connection' }).first();
      await bar.waitFor();
      await ws.getByText('The tunnel is not running').first().waitFor();
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-gate.png') });
      await ws.locator('.tunnel-gate__body').getByRole('button', { name: 'Start tunnel' }).first().click();
      await bar.getByText('Connected').waitFor({ timeout: 20000 });

      // With the tunnel connected, the topic pane adds what Kafka reports, and Browse messages
      // opens the Messages tab on that topic.
      await ws.getByRole('tab', { name: 'Topics' }).click();
      await ws.getByRole('listbox', { name: 'Topics' }).locator('[data-topic="payments"]').click();
      const kafkaSection = ws.getByRole('region', { name: 'Messages (Kafka)' });
      const offsets = kafkaSection.getByRole('list', { name: 'Partition offsets' });
      await offsets.waitFor({ timeout: 20000 });
      assertEqual(await offsets.locator('xpath=..').locator('.column-list__th').allTextContents(), ['Partition', 'Leader', 'Earliest', 'Latest', 'Messages', 'Size', 'In sync'], 'the offset columns');
      assertEqual(await offsets.getByRole('listitem').count(), 2, 'payments has two partitions');
      assertEqual(await offsets.getByRole('listitem').first().locator('.column-list__cell:nth-child(5)').textContent(), '10', 'ten records in partition 0');
      const kafkaStrip = await kafkaSection.locator('.metric-strip').textContent();
      for (const t of ['Messages10', 'Size on disk', 'InternalNo']) assert(kafkaStrip.includes(t), `the Kafka strip shows ${t}: ${kafkaStrip}`);
      await assertFills(offsets, 'the partition offsets table');
      // The topic's Kafka settings follow: a table, or a sentence when the cluster reports none
      // (the mock cluster reports none for a topic).
      const settingsHeading = kafkaSection.getByRole('heading', { name: /^Kafka settings \(\d+\)$/ });
      await settingsHeading.waitFor();
      const settingsCount = Number(/\((\d+)\)/.exec(await settingsHeading.textContent())[1]);
      if (settingsCount === 0) await kafkaSection.locator('.msk__settings').getByText('No settings reported.').waitFor();
      else await kafkaSection.getByRole('list', { name: `Kafka settings (${settingsCount})` }).waitFor();
      assertEqual(await clippedTexts(ws.getByRole('tablist')), [], 'beside the topic pane every tab is still in view');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-topic-detail.png') });
      await kafkaSection.getByRole('button', { name: 'Browse messages' }).click();
      await ws.getByRole('tab', { name: 'Messages', selected: true }).waitFor();
      await ws.getByRole('combobox', { name: 'Topic' }).getByText('payments').waitFor();

      // Messages: the newest first from Latest, then older ones.
      await ws.getByRole('combobox', { name: 'Topic' }).click();
      await page.getByRole('option', { name: /^orders/ }).click();
      await ws.getByLabel('Limit', { exact: true }).fill('10');
      await ws.getByRole('button', { name: 'Read', exact: true }).click();
      const grid = ws.getByRole('grid', { name: 'Messages' });
      const rows = grid.locator('[data-message]');
      await rows.first().waitFor({ timeout: 20000 });
      assertEqual(await rows.count(), 10, 'ten messages');
      await ws.getByText(/^Showing 10 · scanned/).waitFor();
      assertEqual(await grid.locator('.grid__th-label').allTextContents(), ['Partition', 'Offset', 'Time', 'Key', 'Value', 'Size', 'Headers'], 'the message columns');
      await ws.getByRole('button', { name: 'Load older' }).click();
      await ws.getByText(/^Showing 20 · scanned/).waitFor();
      // The grid draws only the rows in view: the export holds all twenty loaded messages.
      const olderCall = new Promise((resolve) => sent.push(resolve));
      await ws.getByRole('button', { name: 'Export loaded messages as JSON Lines' }).click();
      const older = (await olderCall).args.contents.trimEnd().split('\n').map((l) => JSON.parse(l));
      assertEqual(new Set(older.map((x) => `${x.partition}:${x.offset}`)).size, 20, 'no message twice');
      // The grid spans the tab and no column header is cut off at 1280 pixels.
      const table = await box(ws.locator('.msk__table-wrap > .data-table'), 'the message grid');
      const tab = await box(ws.locator('.msk__messages'), 'the messages view');
      assertNear(table.width, tab.width, 'the message grid spans the view');
      assertEqual(await clippedTexts(grid.locator('.grid__th-label')), [], 'no message column header is cut off');
      const sideways = await ws.locator('.msk__table-wrap .data-table__scroll').evaluate((e) => e.scrollWidth - e.clientWidth);
      // (the last column's resize handle reaches 3 pixels past the edge)
      assert(sideways <= 3, `every message column is in view without scrolling sideways (${sideways} px more)`);
      assertEqual(await clippedTexts(ws.locator('.msk__form .msk__field > span, .msk__check')), [], 'no form label is cut off');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-messages.png') });

      // A filter on the value.
      await ws.getByLabel('Filter', { exact: true }).fill('failed');
      await ws.getByLabel('Limit', { exact: true }).fill('100');
      await ws.getByRole('button', { name: 'Read', exact: true }).click();
      await ws.getByText(/^Showing 8 · scanned/).waitFor({ timeout: 20000 });
      for (const v of await rows.locator('[aria-colindex="5"]').allTextContents()) assert(v.includes('failed'), `filtered value ${v}`);
      // The export hands the loaded messages to the back end as JSON Lines (this host answers its
      // save dialog with a cancel, so the call itself is checked).
      const exportCall = new Promise((resolve) => sent.push(resolve));
      await ws.getByRole('button', { name: 'Export loaded messages as JSON Lines' }).click();
      const call = await exportCall;
      assertEqual([call.args.fileName, call.args.extension], ['orders.jsonl', 'jsonl'], 'the export file');
      const exported = call.args.contents.trimEnd().split('\n').map((l) => JSON.parse(l));
      assertEqual(exported.length, 8, 'eight messages exported');
      assert(exported.every((x) => x.value.text.includes('failed')), 'the exported messages are the loaded ones');

      // The 3 KiB value read with a 1 KiB preview, then in full.
      await ws.getByLabel('Filter', { exact: true }).fill('');
      await ws.getByLabel('Key', { exact: true }).fill('big');
      await ws.getByRole('button', { name: 'Reading limits' }).click();
      await ws.getByLabel('Preview size (KiB)').fill('1');
      await ws.getByLabel('Preview size (KiB)').press('Enter');
      await ws.getByRole('button', { name: 'Reading limits' }).click();
      await ws.getByRole('button', { name: 'Read', exact: true }).click();
      await ws.getByText(/^Showing 1 · scanned/).waitFor({ timeout: 20000 });
      await rows.first().click();
      const details = ws.getByRole('complementary', { name: 'Message' });
      await details.getByText(/^Preview only: 1,024 of 3,072 bytes of the value loaded\./).waitFor();
      const d = await box(details, 'message details');
      assertNear(d.width / (await pageZoom(page)), 480, 'the message pane is 480 pixels wide');
      assertNear(d.x + d.width, 1280, 'the message pane reaches the right edge');
      const beside = await box(ws.locator('.msk__table-wrap > .data-table'), 'the message grid beside the pane');
      assertNear(beside.x + beside.width, d.x, 'the grid fills the space left of the message pane', 2);
      for (const label of ['Topic', 'Partition', 'Offset', 'Size', 'Value encoding']) await details.locator('dt', { hasText: new RegExp(`^${label}$`) }).waitFor();
      // The status bar stays one line beside the pane; only the key route may shorten.
      assertEqual(await clippedTexts(ws.locator('.msk__messages > .status-bar > span:not(.msk__route)')), [], 'no status text is cut off');
      assert((await box(ws.locator('.msk__messages > .status-bar'), 'the status bar')).height <= 32, 'the status bar is one line');
      await details.getByRole('button', { name: 'Load full message' }).click();
      await details.getByText(/^Preview only/).waitFor({ state: 'detached' });
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-message.png') });
      await details.getByRole('button', { name: 'Close message details' }).click();

      // Live tail: records kcat writes arrive; Stop ends it.
      await ws.getByLabel('Key', { exact: true }).fill('');
      await ws.getByRole('button', { name: 'Live tail' }).click();
      await ws.getByText('Waiting for new messages').waitFor({ timeout: 20000 });
      await ws.locator('.status-bar').getByText('Live', { exact: true }).waitFor();
      kcatProduce(world.kafka.bootstrap, ['-t', 'orders', '-K', '|'], 'tail-1|{"tail":1}\ntail-2|{"tail":2}\n');
      await ws.getByText(/^2 in buffer \(keeps 1,000\)/).waitFor({ timeout: 20000 });
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-tail.png') });
      await ws.getByRole('button', { name: 'Stop' }).click();
      await ws.getByRole('button', { name: 'Live tail' }).waitFor();

      // What the brokers report, and a broker's settings from the front.
      await ws.getByRole('tab', { name: 'Brokers' }).click();
      await ws.getByRole('button', { name: 'Kafka', exact: true }).click();
      const brokers = ws.getByRole('grid', { name: 'Kafka brokers' });
      await brokers.waitFor({ timeout: 20000 });
      assertEqual((await brokers.locator('tbody tr td:nth-child(2)').allTextContents()).sort(), [1, 2, 3].map(brokerName), 'the brokers by their MSK names');
      await ws.getByRole('list', { name: /^Broker \d settings$/ }).getByText('(sensitive)').waitFor();
      await assertFills(brokers, 'the Kafka brokers table');
      // By keyboard alone: Tab to the brokers, End to the last, Enter opens its settings.
      await tabIntoGrid(page, brokers, ws.getByRole('button', { name: 'Refresh brokers' }), 'the Kafka brokers');
      const lastBroker = await pressOnRows(page, brokers, ['End'], 'the Kafka brokers');
      await page.keyboard.press('Enter');
      await ws.getByRole('list', { name: `Broker ${lastBroker.text.split(' ')[0]} settings` }).getByText('(sensitive)').waitFor();
      await assertFills(ws.getByRole('list', { name: /^Broker \d settings$/ }), 'the broker settings table');
      const kafkaStripText = await ws.locator('.msk__tabpanel .metric-strip').textContent();
      for (const t of ['Cluster ID', 'Controller', 'Topics', 'Partitions', 'Under-replicated', 'Offline']) assert(kafkaStripText.includes(t), `the brokers strip shows ${t}`);
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-brokers.png') });

      // Consumer groups with the lag of what billing committed.
      await ws.getByRole('tab', { name: 'Consumer groups' }).click();
      const groups = ws.getByRole('listbox', { name: 'Consumer groups' });
      await groups.waitFor({ timeout: 20000 });
      await ws.getByText('2 groups. Lag is read for up to 200 groups.').waitFor();
      const billing = groups.getByRole('option').filter({ hasText: 'billing' });
      assertEqual(await billing.locator('.column-list__cell:nth-child(5)').textContent(), '4', 'billing is 4 records behind on payments');
      await groups.getByText('audit-trail').click();
      const group = ws.getByRole('complementary', { name: 'Consumer group' });
      await group.getByText('orders: 0, 1').waitFor();
      await assertFills(groups, 'the Consumer groups table');
      // By keyboard alone: Tab to the groups, the arrows to billing, Enter opens it.
      await tabIntoGrid(page, groups, ws.getByRole('searchbox', { name: 'Filter groups' }).or(ws.getByRole('textbox', { name: 'Filter groups' })).first(), 'the consumer groups');
      await pressOnRows(page, groups, ['Home'], 'the consumer groups');
      for (let i = 0; i < 3 && !(await focusedRow(groups)).text.startsWith('billing'); i++) await pressOnRows(page, groups, ['ArrowDown'], 'the consumer groups');
      assert((await focusedRow(groups)).text.startsWith('billing'), 'the arrows reach billing');
      await page.keyboard.press('Enter');
      await group.getByText('payments').first().waitFor();
      await groups.locator('[role="option"][aria-selected="true"]', { hasText: 'billing' }).waitFor();
      assertEqual(await groups.locator('xpath=..').locator('.column-list__th').allTextContents(), ['Group', 'State', 'Members', 'Topics', 'Total lag'], 'the group columns');
      const g = await box(group, 'the group pane');
      assertNear(g.width / (await pageZoom(page)), 480, 'the group pane is 480 pixels wide');
      await page.screenshot({ path: join(tmpdir(), 'calderix-msk-groups.png') });
      assertEqual(errors, [], 'no page errors');
    },
  },
];

for (const t of tests) t.host = { env: world ? world.env : {} };
