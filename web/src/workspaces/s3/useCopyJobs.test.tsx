import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransport } from '../../bridge';
import { deliver } from '../../bridge/callbacks';
import { RecordingTransport } from '../../bridge/testTransport';
import type { S3Account } from './s3Model';
import type { TransferJob } from './transfersModel';
import { useCopyJobs } from './useCopyJobs';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const source: S3Account = { id: 'a', name: 'a', region: 'eu-west-1', bucketName: 'from', accessMode: 'read-write', awsProfile: 'one' };
const dest: S3Account = { id: 'b', name: 'b', region: 'eu-west-1', bucketName: 'to', accessMode: 'read-write', awsProfile: 'two' };

let root: Root | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  vi.useRealTimers();
  useTransport(new RecordingTransport());
});

/** A copy of one object to another profile whose reply waits until `reply()`. */
async function copying() {
  let answer: (v: unknown) => void = () => {};
  const transport = new RecordingTransport((cmd) => {
    if (cmd === 'plugin:event|listen') return 4;
    if (cmd === 'stream_transfer_object') return new Promise((r) => (answer = r));
    return true;
  });
  useTransport(transport);
  let renders = 0;
  const view: { jobs: TransferJob[] } = { jobs: [] };
  const hook: { start?: ReturnType<typeof useCopyJobs>['start'] } = {};
  function Probe() {
    const copies = useCopyJobs({ allAccounts: [source, dest], done: () => {}, fail: () => {}, onFinished: () => {} });
    renders++;
    view.jobs = copies.jobs;
    hook.start = copies.start;
    return null;
  }
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(<Probe />));
  await act(async () => hook.start!(source, [{ key: 'big.bin', name: 'big.bin', size: 300, isFolder: false }], [{ accountId: 'b', bucketName: 'to', targetFolder: '' }]));
  const handler = (transport.calls.find((c) => c.cmd === 'plugin:event|listen')!.args as { handler: number }).handler;
  const job = () => view.jobs[0];
  return {
    job,
    renders: () => renders,
    /** One progress event, in a task of its own as the bridge delivers them. */
    progress: (bytes: number) =>
      act(async () => deliver([{ callback: handler, payload: { event: 'transfer-progress', id: 4, payload: { jobId: job().id, bytesTransferred: bytes, totalBytes: 300, speed: 1, status: 'active' } } }])),
    wait: (ms: number) => act(async () => vi.advanceTimersByTime(ms)),
    reply: () => act(async () => answer(true)),
  };
}

describe('copy jobs', () => {
  it('takes in a stream of progress events a few times a second, not once an event', async () => {
    const c = await copying();
    const before = c.renders();
    for (let bytes = 1; bytes <= 200; bytes++) await c.progress(bytes);
    expect(c.renders() - before).toBeLessThanOrEqual(1);
    await c.wait(100);
    expect([c.job().status, c.job().bytesTransferred]).toEqual(['active', 200]);
    expect(c.renders() - before).toBeLessThanOrEqual(2);
  });

  it('applies the progress still waiting before the reply ends the job', async () => {
    const c = await copying();
    await c.progress(120);
    await c.wait(100);
    await c.progress(300);
    await c.reply();
    expect([c.job().status, c.job().bytesTransferred, c.job().totalBytes]).toEqual(['completed', 300, 300]);
    // An event heard after the reply changes nothing.
    await c.progress(10);
    await c.wait(100);
    expect([c.job().status, c.job().bytesTransferred]).toEqual(['completed', 300]);
  });
});
