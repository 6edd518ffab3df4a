import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { setProfileRegions } from '../lib/profileRegions';
import { cleanup, render } from '../testing/render';
import { ScopeLine } from './layout';

// A scope line names the region a listing went to: the answered or chosen one, else the one the
// profile uses without a choice (a failed listing answers none), never "default region" where
// the profile names one.
describe('the scope line', () => {
  afterEach(async () => {
    await cleanup();
    setProfileRegions({});
  });

  it.each([
    ['the answered region', { dev: 'eu-west-1' }, 'us-east-2', 'dev · us-east-2 · 3'],
    ['the profile’s own region when none was answered', { dev: 'eu-west-1' }, '', 'dev · eu-west-1 · 3'],
    ['"default region" only where the profile names none', { ops: 'eu-west-1' }, '', 'dev · default region · 3'],
  ])('shows %s', async (_what, regions, region, text) => {
    setProfileRegions(regions);
    const host = await render(<ScopeLine profile="dev" region={region} count={3} />);
    expect(host.textContent).toBe(text);
  });

  it('follows the profile list when it arrives after the line is drawn', async () => {
    const host = await render(<ScopeLine profile="dev" region="" />);
    expect(host.textContent).toBe('dev · default region');
    await act(async () => setProfileRegions({ dev: 'ap-south-1' }));
    expect(host.textContent).toBe('dev · ap-south-1');
  });
});
