// The update line of the Settings page's About section in the real window (window.sh with
// CALDERIX_SMOKE_SHOTS=<folder> and CALDERIX_SMOKE_SCENES=<this file>): as the window opens it,
// then after a manual "Check for updates" when the page offers one. Pictures: update-line.png
// and update-checked.png.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 15000) => {
  const end = Date.now() + ms;
  for (;;) {
    const hit = test();
    if (hit) return hit;
    if (Date.now() > end) throw new Error('timed out waiting');
    await pause(50);
  }
};
const about = () => document.querySelector('fieldset[aria-label="About"]');
const hint = () => about()?.querySelector('.settings-row__hint')?.textContent ?? '';
const checkButton = () => [...(about()?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === 'Check for updates');

const scenes = [
  async () => {
    document.querySelector('button.rail__button[aria-label="Settings"]').click();
    await until(() => about() && hint() !== '');
    await pause(600);
    about().scrollIntoView({ block: 'end' });
    await pause(400);
    about().scrollIntoView({ block: 'end' });
    await pause(200);
    return { name: 'update-line', shot: true, line: hint() };
  },
  async () => {
    const button = checkButton();
    if (!button) return { done: true, line: hint() };
    button.click();
    await until(() => !hint().startsWith('Checking'), 60000);
    about().scrollIntoView({ block: 'end' });
    await pause(300);
    return { name: 'update-checked', shot: true, line: hint() };
  },
  async () => ({ done: true }),
];

async function scene(i) {
  if (i >= scenes.length) return { done: true };
  try {
    return await scenes[i]();
  } catch (e) {
    return { name: `update-scene-${i}-failed`, shot: true, error: String(e && e.message ? e.message : e) };
  }
}
