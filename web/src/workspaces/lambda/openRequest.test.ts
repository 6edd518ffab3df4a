import { describe, expect, it } from 'vitest';
import { findRequested, parseFunctionRequest } from './openRequest';

const ARN = 'arn:aws:lambda:eu-west-1:123456789012:function:orders-api';

describe('Lambda open requests', () => {
  it('reads a function ARN, a qualified ARN or a bare name, and nothing else', () => {
    const cases: [string, ReturnType<typeof parseFunctionRequest>][] = [
      [ARN, { name: 'orders-api', arn: ARN, region: 'eu-west-1' }],
      [`${ARN}:$LATEST`, { name: 'orders-api', arn: ARN, region: 'eu-west-1' }],
      [`${ARN}:live`, { name: 'orders-api', arn: ARN, region: 'eu-west-1' }],
      [`${ARN}:7`, { name: 'orders-api', arn: ARN, region: 'eu-west-1' }],
      ['arn:aws-cn:lambda:cn-north-1:123456789012:function:f_1', { name: 'f_1', arn: 'arn:aws-cn:lambda:cn-north-1:123456789012:function:f_1', region: 'cn-north-1' }],
      [`  ${ARN}\n`, { name: 'orders-api', arn: ARN, region: 'eu-west-1' }],
      ['orders-api', { name: 'orders-api', arn: null, region: null }],
      ['orders-api:prod', { name: 'orders-api', arn: null, region: null }],
      ['', null],
      ['   ', null],
      ['orders api', null],
      ['a:b:c', null],
      ['x'.repeat(65), null],
      [`${ARN}:live:extra`, null],
      [`${ARN}:bad qualifier`, null],
      ['arn:aws:lambda:eu-west-1:123456789012:layer:shared:3', null],
      ['arn:aws:sqs:eu-west-1:123456789012:function:orders-api', null],
      ['arn:aws:lambda::123456789012:function:orders-api', null],
      ['arn:aws:lambda:eu-west-1:1234:function:orders-api', null],
      ['arn:aws:lambda:eu-west-1:123456789012:function:', null],
      ['arn:aws:lambda:eu-west-1:123456789012:function', null],
    ];
    for (const [id, want] of cases) expect([id, parseFunctionRequest(id)]).toEqual([id, want]);
  });

  it('finds the listed function by ARN (account and region included) or by name', () => {
    const functions = [
      { name: 'orders-api', arn: ARN },
      { name: 'payments', arn: 'arn:aws:lambda:eu-west-1:123456789012:function:payments' },
      { name: 'shared', arn: 'arn:aws:lambda:eu-west-1:123456789012:function:shared' },
    ];
    const cases: [string, string | undefined][] = [
      [ARN, 'orders-api'],
      [`${ARN}:$LATEST`, 'orders-api'],
      ['payments', 'payments'],
      ['payments:live', 'payments'],
      // The same name in another region or account is another function: not in this list.
      ['arn:aws:lambda:us-east-1:123456789012:function:payments', undefined],
      ['arn:aws:lambda:eu-west-1:210987654321:function:shared', undefined],
      ['missing', undefined],
      ['Orders-API', undefined],
      ['not a function', undefined],
    ];
    for (const [id, want] of cases) expect([id, findRequested(functions, id)?.name]).toEqual([id, want]);
    expect(findRequested([], ARN)).toBeUndefined();
  });
});
