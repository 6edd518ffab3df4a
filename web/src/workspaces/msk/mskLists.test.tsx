import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTransport } from '../../bridge';
import { RecordingTransport } from '../../bridge/testTransport';
import { pressKey, sizeLists } from '../../testing/listSizes';
import { cleanup, render } from '../../testing/render';
import { GroupsView } from './GroupsView';
import type { KafkaConfigEntry } from './kafkaModel';
import { KafkaTopicSection } from './KafkaTopicSection';
import type { MskClusterDetail, MskTopic } from './mskModel';
import { SettingsTable } from './SettingsTable';
import { TopicPane, TopicsSection } from './TopicsView';

// The workspace's tables of what a cluster reports, each with 50,000 rows: they draw only the rows
// in view, are one Tab stop, keep the cursor's row drawn, and a row that opens something opens the
// row under the cursor.

const COUNT = 50_000;
const many = <T,>(make: (i: number) => T) => Array.from({ length: COUNT }, (_, i) => make(i));
const setting = (i: number): KafkaConfigEntry => ({ name: `setting.${i}`, value: String(i), source: 'DEFAULT_CONFIG', isDefault: true, sensitive: false, readOnly: i % 2 === 0 });
const topic = (i: number): MskTopic => ({ name: `topic-${i}`, arn: null, partitionCount: 3, replicationFactor: 3, outOfSyncReplicas: 0 });
const partition = (i: number) => ({ partition: i, leader: 1, replicas: [1, 2, 3], isr: [1, 2, 3] });
const offsets = (i: number) => ({ id: i, leader: 1, replicas: [1, 2], isr: [1, 2], offline: false, earliest: 0, latest: i, messages: i, sizeBytes: null });
const lag = (i: number) => ({ topic: 'orders', partition: i, committed: i, latest: i + 1, lag: 1 });
const group = (i: number) => ({ groupId: `group-${i}`, state: 'Stable', protocolType: 'consumer', members: 1, topics: 1, totalLag: 0 });

let unsize = () => {};
beforeEach(() => {
  unsize = sizeLists(300, 28);
  useTransport(
    new RecordingTransport((cmd, args) => {
      if (cmd === 'kafka_topic_detail') return { name: args.topic, internal: false, partitions: many(offsets), configs: [], totalMessages: 0, totalSizeBytes: null };
      if (cmd === 'kafka_list_groups') return many(group);
      if (cmd === 'kafka_group_detail') return { groupId: args.groupId, state: 'Stable', protocolType: 'consumer', protocol: 'range', coordinator: 1, members: [], offsets: many(lag) };
      return null;
    }),
  );
});
afterEach(async () => {
  await cleanup();
  unsize();
});

interface Case {
  what: string;
  label: string;
  view: (opened: string[]) => ReactNode;
  /** What the first cell of the row at `i` shows. */
  row: (i: number) => string;
  /** Where rows open something: what was opened (the names `view` was told of, the page). */
  opened?: (told: string[], host: HTMLElement) => string[];
}

const cases: Case[] = [
  { what: 'Kafka settings', label: 'Broker 1 settings', view: () => <SettingsTable entries={many(setting)} label="Broker 1 settings" />, row: (i) => `setting.${i}` },
  {
    what: 'topics',
    label: 'Topics',
    opened: (told) => told,
    view: (opened) => (
      <TopicsSection
        c={{} as MskClusterDetail}
        supported
        onRetry={() => {}}
        topics={{ topics: many(topic), truncated: false }}
        filter=""
        onFilter={() => {}}
        internal={false}
        onInternal={() => {}}
        refreshing={false}
        onRefresh={() => {}}
        topic={null}
        onOpen={(name) => opened.push(name)}
      />
    ),
    row: (i) => `topic-${i}`,
  },
  {
    what: 'partitions of the MSK API',
    label: 'Partitions',
    view: () => (
      <TopicPane
        topicDetail={{ name: 'orders', arn: null, status: 'ACTIVE', partitionCount: COUNT, replicationFactor: 3, configs: [], partitions: many(partition), partitionsTruncated: false }}
        tunnelId={null}
        onClose={() => {}}
        onBrowse={() => {}}
      />
    ),
    row: (i) => String(i),
  },
  { what: 'partition offsets from Kafka', label: 'Partition offsets', view: () => <KafkaTopicSection tunnelId="t-offsets" topic="orders" onBrowse={() => {}} />, row: (i) => String(i) },
  {
    what: 'consumer groups',
    label: 'Consumer groups',
    view: () => <GroupsView tunnelId="t-groups" active />,
    row: (i) => `group-${i}`,
    opened: (_, host) => [...host.querySelectorAll('[aria-label="Consumer group"] .msk__pane-title')].map((e) => e.textContent ?? ''),
  },
];

describe.each(cases)('the $what of a cluster, 50,000 rows', ({ label, view, row, opened }) => {
  it('draws only the rows in view and is one Tab stop; End moves the cursor to the last row and draws it', async () => {
    const told: string[] = [];
    const host = await render(<>{view(told)}</>);
    const list = host.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
    expect(list, label).toBeTruthy();
    // Drawing every row took a table row for each of the 50,000.
    const rows = () => [...list.querySelectorAll<HTMLElement>('[data-index], tbody > tr')];
    const first = (r: HTMLElement) => r.firstElementChild?.textContent;
    expect(rows().length).toBeGreaterThan(5);
    expect(rows().length).toBeLessThanOrEqual(40);
    expect(rows()[0].getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(first(rows()[0])).toBe(row(0));
    const box = list.closest('.virtual-list')!;
    expect([...box.querySelectorAll('[tabindex="0"], button, input')].map((e) => first(e as HTMLElement))).toEqual([row(0)]);

    await act(async () => rows()[0].focus());
    await pressKey('End');
    expect(first(document.activeElement as HTMLElement)).toBe(row(COUNT - 1));
    expect(rows().length).toBeLessThanOrEqual(41);
    if (opened) {
      await pressKey('Home');
      await pressKey('ArrowDown');
      expect(opened(told, host)).toEqual([]);
      await pressKey('Enter');
      expect(opened(told, host)).toEqual([row(1)]);
    }
  });
});
