// The accessibility walk (accessibility_walk.mjs) in the themes of group 4: every workspace's list,
// one opened resource of each and the main dialogs pass axe-core against WCAG 2.0, 2.1 and 2.2 A/AA.
import { THEME_GROUPS, themeWalks } from './accessibility_walk.mjs';
import { startLogsFake } from './logs_steps.mjs';

const fake = await startLogsFake().catch(() => null);

export const tests = themeWalks(THEME_GROUPS[4], fake);
