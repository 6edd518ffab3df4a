import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { WorkspaceBoundary } from './WorkspaceBoundary';

afterEach(cleanup);

let failing = true;
function Faulty() {
  if (failing) throw new Error('Maximum call stack size exceeded');
  return <p>queues listed</p>;
}

describe('the workspace error boundary', () => {
  it('keeps a fault inside its workspace, logs it, and reloads only that workspace', async () => {
    failing = true;
    const logged: string[] = [];
    const report = (line: string) => logged.push(line);
    const host = await render(
      <>
        <WorkspaceBoundary id="sqs" name="SQS" report={report}><Faulty /></WorkspaceBoundary>
        <WorkspaceBoundary id="ec2" name="EC2" report={report}><p>instances listed</p></WorkspaceBoundary>
      </>,
    );
    const alert = host.querySelector('[data-workspace-error="sqs"]');
    expect(alert?.textContent).toContain('SQS ran into an error');
    expect(alert?.textContent).toContain('Maximum call stack size exceeded');
    expect(host.textContent).toContain('instances listed');
    expect(host.querySelector('[data-workspace-error="ec2"]')).toBeNull();
    expect(logged).toHaveLength(1);
    expect(logged[0]).toMatch(/^\[workspace sqs\] Error: Maximum call stack size exceeded/);

    failing = false;
    const reload = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Reload');
    await act(async () => reload!.click());
    expect(host.querySelector('[data-workspace-error]')).toBeNull();
    expect(host.textContent).toContain('queues listed');
  });
});
