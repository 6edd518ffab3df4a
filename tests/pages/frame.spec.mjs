import { assert, assertEqual, assertNear, box, clippedTexts } from './harness.mjs';

const rail = (page) => page.getByRole('navigation', { name: 'Services' });

export const tests = [
  {
    name: 'the page loads from the host and talks to the back end through the bridge',
    async run({ page, host }) {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(host.url);
      await page.getByRole('dialog', { name: 'Welcome to Calderix' }).waitFor();
      assertEqual(await page.evaluate(() => window.__CALDERIX__?.transport), 'ws', 'the page runs inside the shell over the socket');
      // The title bar's profile list comes from list_aws_profiles of this host (no profiles on a fresh home).
      await page.getByRole('button', { name: 'Close dialog' }).click();
      const profile = page.getByRole('combobox', { name: 'AWS profile' });
      // The empty picker names the files it searched.
      assert(/^No profiles found in \/\S+\/\.aws\/config or \/\S+\/\.aws\/credentials$/.test(await profile.getAttribute('title')), 'no profiles in a fresh home, naming its files');
      assertEqual(errors, [], 'no page errors');
    },
  },
  {
    name: 'first run: the chooser keeps two services; a reload starts without it',
    async run({ page, host }) {
      await page.goto(host.url);
      const dialog = page.getByRole('dialog', { name: 'Welcome to Calderix' });
      await dialog.waitFor();
      assert(await dialog.getByText('17 of 17').isVisible(), 'every service is chosen at first');
      await dialog.getByRole('button', { name: 'Clear' }).click();
      assert(await dialog.getByText('Pick at least one').isVisible(), 'nothing chosen');
      assert(await dialog.getByRole('button', { name: 'Continue' }).isDisabled(), 'Continue needs a choice');
      await dialog.getByRole('checkbox', { name: /^EC2/ }).check();
      await dialog.getByRole('checkbox', { name: /^Tunnels/ }).check();
      await dialog.getByRole('button', { name: 'Continue' }).click();
      await dialog.waitFor({ state: 'detached' });
      const services = await rail(page).locator('[data-service]').evaluateAll((els) => els.map((e) => e.getAttribute('data-service')));
      assertEqual(services, ['ec2', 'tunnels'], 'the sidebar shows the two chosen services');
      assertEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.rail.hidden.v1'))).length, 15, 'fifteen hidden');

      await page.reload();
      await rail(page).waitFor();
      assertEqual(await page.getByRole('dialog').count(), 0, 'no chooser after the first run');
      // The Tunnels list comes from the back end as it is: its answer or its error sentence.
      await rail(page).getByRole('button', { name: 'SSM tunnels' }).click();
      await page.locator('[data-workspace="tunnels"]').waitFor();
    },
  },
  {
    name: 'theme and display zoom persist across a reload',
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      const themesGroup = page.getByRole('radiogroup', { name: 'Theme' });
      assertEqual(await themesGroup.getByRole('radio').count(), 12, 'one card per theme');
      // Each card is drawn in its own theme's colours, whatever the page's theme is.
      const windowBg = (label) => page.locator('.settings-theme', { hasText: label }).locator('.settings-theme__window')
        .evaluate((el) => getComputedStyle(el).backgroundColor);
      assertEqual(await windowBg('Nord'), 'rgb(59, 66, 82)', 'the Nord card in Nord colours');
      const graphiteBg = await windowBg('Calderix Graphite');
      const card = await box(page.locator('.settings-theme', { hasText: 'Nord' }), 'Nord card');
      assert(card.width >= 120 && card.width <= 260 && card.height >= 80 && card.height <= 140, `a small card: ${JSON.stringify(card)}`);
      await page.locator('.settings-theme', { hasText: 'Nord' }).click();
      assertEqual(await page.evaluate(() => document.documentElement.dataset.theme), 'nord', 'theme applied at once');
      assertEqual(await themesGroup.getByRole('radio', { name: /Nord/ }).isChecked(), true, 'the Nord card is chosen');
      assertEqual(await windowBg('Calderix Graphite'), graphiteBg, 'the Graphite card keeps its colours in Nord');
      await page.keyboard.press('Control+=');
      await page.keyboard.press('Control+=');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.display.zoom')), '120', 'zoom stored');

      await page.reload();
      await rail(page).waitFor();
      assertEqual(await page.evaluate(() => document.documentElement.dataset.theme), 'nord', 'theme after reload');
      assertEqual(await page.evaluate(() => localStorage.getItem('calderix.display.zoom')), '120', 'zoom after reload');
      // The level is applied once the host has answered whether it zooms natively, which on a busy
      // machine can come after the rail has drawn.
      const appliedZoom = () => [document.documentElement.style.zoom, getComputedStyle(document.documentElement).getPropertyValue('--native-zoom').trim()];
      await page.waitForFunction(() => {
        const root = document.documentElement;
        return root.style.zoom === '1.38' || getComputedStyle(root).getPropertyValue('--native-zoom').trim() === '1.38';
      }, null, { timeout: 10_000 }).catch(() => {});
      const applied = await page.evaluate(appliedZoom);
      assert(applied.includes('1.38'), `the 120 % level is applied as 1.38 (${applied})`);
    },
  },
  {
    name: 'the first frame with content is already painted at the display zoom',
    async run({ page, host }) {
      // Every animation frame until a while after the page has content, with the zoom that frame
      // is painted at (the page's own or, in the desktop window, the host's).
      await page.addInitScript(() => {
        const frames = [];
        window.__zoomFrames = frames;
        const tick = () => {
          const root = document.getElementById('root');
          const content = !!root && root.childElementCount > 0;
          const style = document.documentElement.style;
          frames.push({ content, zoom: style.zoom || style.getPropertyValue('--native-zoom').trim() || '1' });
          if (frames.filter((f) => f.content).length < 30) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      });
      for (const [level, factor] of [[null, '1.15'], ['90', '1.03']]) {
        if (level) {
          await page.evaluate((l) => localStorage.setItem('calderix.display.zoom', l), level);
          await page.reload();
        } else {
          await page.goto(host.url);
        }
        await page.waitForFunction(() => window.__zoomFrames.filter((f) => f.content).length >= 30, null, { timeout: 10_000 });
        const painted = await page.evaluate(() => window.__zoomFrames.filter((f) => f.content).map((f) => f.zoom));
        assertEqual(painted[0], factor, `the first frame with content is at zoom ${factor}`);
        assertEqual([...new Set(painted)], [factor], `no frame with content at another zoom (${painted.join(' ')})`);
      }
    },
  },
  {
    name: 'the frame fills the window: title bar on top, sidebar down the left, the workspace in the rest',
    browser: { viewport: { width: 1200, height: 800 } },
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      const title = await box(page.locator('.titlebar'), 'title bar');
      const railBox = await box(rail(page), 'sidebar');
      const main = await box(page.locator('.app__main'), 'main column');
      const area = await box(page.locator('.workspace-host:not([hidden])'), 'workspace host');
      assertEqual([title.x, title.y], [0, 0], 'the title bar starts at the top left');
      assertNear(title.width, 1200, 'the title bar spans the window');
      assertNear(railBox.y, title.y + title.height, 'the sidebar starts under the title bar');
      assertNear(railBox.y + railBox.height, 800, 'the sidebar reaches the bottom');
      assertNear(main.x, railBox.x + railBox.width, 'the main column starts where the sidebar ends');
      assertNear(main.x + main.width, 1200, 'the main column reaches the right edge');
      assertNear(main.y + main.height, 800, 'the main column reaches the bottom');
      assertEqual([area.x, area.y, area.width, area.height].map(Math.round), [main.x, main.y, main.width, main.height].map(Math.round), 'the workspace fills the main column');
      assertEqual(await clippedTexts(page.locator('.titlebar__crumbs, .rail__button')), [], 'nothing in the title bar or sidebar is cut off');
    },
  },
  {
    name: 'Enter on the welcome chooser continues with the chosen services',
    async run({ page, host }) {
      await page.goto(host.url);
      const dialog = page.getByRole('dialog', { name: 'Welcome to Calderix' });
      await dialog.waitFor();
      await dialog.getByRole('button', { name: 'Clear' }).click();
      await dialog.getByRole('checkbox', { name: /^EC2/ }).check();
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached' });
      assertEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('calderix.rail.hidden.v1'))).length, 16, 'sixteen hidden: Enter continued');
    },
  },
  {
    name: 'the embedded assets: the brand marks, the S3 logo and the code font',
    async run({ page, host }) {
      for (const path of ['/favicon.svg', '/calderix-dark.svg', '/calderix-light.svg', '/calderix-vermilion.svg', '/icons/s3.svg']) {
        const answer = await fetch(`${host.origin}${path}`);
        assertEqual([answer.status, answer.headers.get('content-type')], [200, 'image/svg+xml'], `${path} is served`);
        assert((await answer.text()).includes('<svg'), `${path} is a drawing`);
      }
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      const font = await page.evaluate(async () => {
        await document.fonts.load('12px "JetBrains Mono"', 'const x = 1;');
        const faces = [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'JetBrains Mono');
        return { faces: faces.length, loaded: faces.some((f) => f.status === 'loaded'), mono: getComputedStyle(document.documentElement).getPropertyValue('--font-mono') };
      });
      assert(font.faces >= 5 && font.loaded, `the code font is embedded with its faces and loads (${JSON.stringify(font)})`);
      assert(font.mono.trim().startsWith("'JetBrains Mono'") || font.mono.trim().startsWith('"JetBrains Mono"'), `the style sheet names it first (${font.mono})`);
    },
  },
  {
    name: 'a build without a signing key says it has no update channel and offers no check',
    async run({ page, host }) {
      await page.goto(host.url);
      await page.getByRole('button', { name: 'Close dialog' }).click();
      await rail(page).getByRole('button', { name: 'Settings' }).click();
      const about = page.getByRole('group', { name: 'About' });
      const line = about.locator('.settings-row__hint');
      await line.filter({ hasText: 'update channel' }).waitFor();
      assertEqual(await line.textContent(), 'This build has no update channel, so it does not look for updates.', 'the channel, not a server failure');
      assertEqual(await about.getByRole('button', { name: 'Check for updates' }).count(), 0, 'no check is offered');
      assertEqual(await page.evaluate(() => window.__CALDERIX__?.transport), 'ws', 'the real back end answered');
    },
  },
];
