import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import { typeInto } from '../../testing/typeInto';
import type { KafkaConfigEntry } from './kafkaModel';
import { SettingsTable } from './SettingsTable';

afterEach(cleanup);

const setting = (name: string, isDefault: boolean): KafkaConfigEntry => ({ name, value: 'x', source: isDefault ? 'DEFAULT_CONFIG' : 'DYNAMIC_BROKER_CONFIG', isDefault, sensitive: false, readOnly: false });
const rows = (host: HTMLElement) => [...host.querySelectorAll('[role="listitem"] > :first-child')].map((cell) => cell.textContent);
const table = (host: HTMLElement) => host.querySelector('[role="list"]');

describe('the Kafka settings table', () => {
  it('says so when the answer holds no settings', async () => {
    const host = await render(<SettingsTable entries={[]} label="Broker 1 settings" />);
    expect(table(host)).toBeNull();
    expect(host.querySelector('input')).toBeNull();
    expect(host.textContent).toBe('No settings reported.');
  });

  it('says so when the filter or "Overrides only" hides every setting, and shows them again once cleared', async () => {
    const host = await render(<SettingsTable entries={[setting('log.retention.ms', true), setting('num.io.threads', true)]} label="Broker 1 settings" />);
    const filter = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    const overrides = host.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect(rows(host)).toEqual(['log.retention.ms', 'num.io.threads']);

    await typeInto(filter, 'no.such');
    expect(table(host)).toBeNull();
    expect(host.textContent).toContain('No matching settings.');
    await typeInto(filter, 'threads');
    expect(rows(host)).toEqual(['num.io.threads']);

    await act(async () => overrides.click());
    expect(table(host)).toBeNull();
    expect(host.textContent).toContain('No matching settings.');
    await act(async () => overrides.click());
    await typeInto(filter, '');
    expect(rows(host)).toEqual(['log.retention.ms', 'num.io.threads']);
  });
});
