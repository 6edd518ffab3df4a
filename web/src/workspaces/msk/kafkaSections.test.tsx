import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RecordingTransport } from '../../bridge/testTransport';
import { heldAnswers } from '../../testing/heldAnswers';
import { cleanup, render, settleUntil } from '../../testing/render';
import type { KafkaConfigEntry } from './kafkaModel';

// Every render of a settings table, with the label it was given and the settings it shows.
const drawn = vi.hoisted(() => ({ tables: [] as { label: string; names: string[] }[] }));
vi.mock('./SettingsTable', () => ({
  SettingsTable: ({ entries, label }: { entries: readonly KafkaConfigEntry[]; label: string }) => {
    drawn.tables.push({ label, names: entries.map((e) => e.name) });
    return <table aria-label={label} />;
  },
}));

// The files of a worker share one module graph: a file before this one may have loaded the
// sections with the real settings table. They are loaded again here, with the mock, and with the
// bridge they call.
vi.resetModules();
const { useTransport } = await import('../../bridge');
const { KafkaBrokers } = await import('./KafkaBrokers');
const { KafkaTopicSection } = await import('./KafkaTopicSection');

const setting = (name: string): KafkaConfigEntry => ({ name, value: 'x', source: 'DYNAMIC_BROKER_CONFIG', isDefault: false, sensitive: false, readOnly: false });
const broker = (id: number) => ({ id, host: `b-${id}.kafka.internal`, port: 9098, rack: null, controller: id === 1 });
const topicDetail = (name: string) => ({
  name,
  internal: false,
  partitions: [{ id: 0, leader: 1, replicas: [1], isr: [1], offline: false, earliest: 0, latest: 5, messages: 5, sizeBytes: 100 }],
  configs: [setting(`of-${name}`)],
  totalMessages: 5,
  totalSizeBytes: 100,
});


describe('Kafka sections read for one broker or topic show nothing of another', () => {
  let held: ReturnType<typeof heldAnswers>;
  beforeEach(() => {
    drawn.tables.length = 0;
    held = heldAnswers();
    useTransport(
      new RecordingTransport((cmd, args) => {
        if (cmd === 'kafka_overview') {
          return { clusterId: 'c-1', controllerId: 1, brokers: [1, 2, 3].map(broker), topicCount: 1, partitionCount: 1, underReplicatedPartitions: 0, offlinePartitions: 0 };
        }
        if (cmd === 'kafka_broker_configs') {
          const entries = [setting(`of-broker-${args.brokerId}`)];
          return args.brokerId === 1 ? entries : held.hold(`broker-${args.brokerId}`, entries);
        }
        if (cmd === 'kafka_topic_detail') return args.topic === 'first' ? topicDetail('first') : held.hold(`topic-${args.topic}`, topicDetail(args.topic));
        return null;
      }),
    );
  });
  afterEach(async () => {
    await cleanup();
  });

  it("keeps the last broker's settings out of the next one's table while they are read", async () => {
    const host = await render(<KafkaBrokers tunnelId="t-1" />);
    await settleUntil(() => drawn.tables.length > 0);
    expect(drawn.tables.at(-1)).toEqual({ label: 'Broker 1 settings', names: ['of-broker-1'] });
    drawn.tables.length = 0;

    const rows = host.querySelectorAll<HTMLTableRowElement>('tbody tr');
    await act(async () => rows[2].click());
    expect(drawn.tables).toEqual([]);
    expect(host.textContent).toContain('Broker 3 settings');
    expect(host.querySelector('table[aria-label="Broker 3 settings"]')).toBeNull();

    await held.release('broker-3');
    expect(drawn.tables).toEqual([{ label: 'Broker 3 settings', names: ['of-broker-3'] }]);
  });

  it("keeps the last topic's offsets and settings out while the next topic is read", async () => {
    let choose: (topic: string) => void = () => {};
    function Chooser() {
      const [topic, setTopic] = useState('first');
      choose = setTopic;
      return <KafkaTopicSection tunnelId="t-1" topic={topic} onBrowse={() => {}} />;
    }
    const host = await render(<Chooser />);
    await settleUntil(() => drawn.tables.length > 0);
    expect(drawn.tables.at(-1)?.names).toEqual(['of-first']);
    expect(host.querySelector('[aria-label="Partition offsets"]')).not.toBeNull();
    drawn.tables.length = 0;

    await act(async () => choose('second'));
    expect(drawn.tables).toEqual([]);
    expect(host.querySelector('[aria-label="Partition offsets"]')).toBeNull();

    await held.release('topic-second');
    expect(drawn.tables.map((t) => t.names)).toEqual([['of-second']]);
  });
});
