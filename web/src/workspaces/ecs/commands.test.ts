import { describe, expect, it } from 'vitest';
import { ecsLogStreamName } from './commands';

describe('ECS commands', () => {
  it('ecsLogStreamName', () => {
    expect(ecsLogStreamName('ecs', 'web', 'arn:aws:ecs:eu-west-1:1:task/c/abc123')).toBe('ecs/web/abc123');
  });
});
