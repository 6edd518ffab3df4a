import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../../testing/render';
import type { OpenRequest } from '../../tabs/scope';
import { useFunctionOpen } from './useFunctionOpen';

const fn = (name: string) => ({ name, arn: `arn:aws:lambda:eu-west-1:123456789012:function:${name}` });
const A = fn('orders-api');
const B = fn('payments');

let setProps: (p: { open: OpenRequest | null; functions: { name: string; arn: string }[] | null }) => void = () => {};
const selected: string[] = [];

function Probe(initial: { open: OpenRequest | null; functions: { name: string; arn: string }[] | null }) {
  const [props, set] = useState(initial);
  setProps = set;
  useFunctionOpen(props.open, props.functions, (f) => selected.push(f.name));
  return null;
}

afterEach(async () => {
  await cleanup();
  selected.length = 0;
});

describe('Lambda open request hook', () => {
  it('selects once per nonce, waits for a list that holds the function, and ignores what names none', async () => {
    await render(<Probe open={null} functions={null} />);
    // Each step: new props, then everything selected so far.
    const steps: [OpenRequest | null, { name: string; arn: string }[] | null, string[]][] = [
      [{ id: A.arn, nonce: 1 }, null, []], // no list yet
      [{ id: A.arn, nonce: 1 }, [A, B], ['orders-api']], // the list came
      [{ id: A.arn, nonce: 1 }, [B, A], ['orders-api']], // a refresh does not repeat it
      [{ id: 'payments', nonce: 2 }, [B, A], ['orders-api', 'payments']], // by name
      [{ id: `${A.arn}:$LATEST`, nonce: 3 }, [A, B], ['orders-api', 'payments', 'orders-api']], // qualified
      [{ id: fn('later').arn, nonce: 4 }, [A, B], ['orders-api', 'payments', 'orders-api']], // not listed: waits
      [{ id: fn('later').arn, nonce: 4 }, [A, B, fn('later')], ['orders-api', 'payments', 'orders-api', 'later']], // listed after a refresh
      [{ id: 'arn:aws:sqs:eu-west-1:123456789012:jobs', nonce: 5 }, [A, B], ['orders-api', 'payments', 'orders-api', 'later']],
      [{ id: B.arn, nonce: 6 }, [A, B], ['orders-api', 'payments', 'orders-api', 'later', 'payments']],
      [null, [A, B], ['orders-api', 'payments', 'orders-api', 'later', 'payments']],
    ];
    for (const [open, functions, want] of steps) {
      await act(async () => setProps({ open, functions }));
      expect([open?.id ?? null, [...selected]]).toEqual([open?.id ?? null, want]);
    }
  });
});
