import { describe, expect, it } from 'vitest';
import { alarmOfArn, markdownLines } from './widgetText';

describe('text and alarm widgets', () => {
  it('shows markdown as plain lines', () => {
    expect(markdownLines('# Runbook\n\nRestart the **web** tier, see [docs](https://x) and `kubectl`.\n####### seven')).toEqual([
      { heading: true, text: 'Runbook' },
      { heading: false, text: 'Restart the web tier, see docs and kubectl.' },
      { heading: false, text: '####### seven' },
    ]);
  });

  it('reads region and name from an alarm ARN', () => {
    expect(alarmOfArn('arn:aws:cloudwatch:eu-west-1:123456789012:alarm:a:b')).toEqual({ region: 'eu-west-1', name: 'a:b' });
  });
});
