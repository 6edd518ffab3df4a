// A user's day in the real window, for tests/smoke/long_day.sh (calderix --smoke-walk with
// CALDERIX_SMOKE_SCENES=<this file>). The window runs this body once per step with `index`,
// `seconds` and `viewWidth`: the first step chooses the profile "test" and Alarms and loads the
// page again; then each step is one round over every workspace of the rail, clicked as a user
// does, until `seconds` have gone by; every other round ends with the window hidden for a while
// and shown again. Both loads check that what they drew was painted at the display zoom from the
// first frame on. The last step opens the alarm alarm-00000 (data points and a threshold) of the
// region's 20,000 and leaves it open.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const until = async (test, ms, what) => {
  const end = Date.now() + ms;
  for (;;) {
    const hit = test();
    if (hit) return hit;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(100);
  }
};
// How long a workspace is looked at, how long a wait for the page may take, how long the window
// stays hidden.
const LOOK_MS = 1500;
const WAIT_MS = 20000;
const HIDE_MS = 4000;
// The alarm left open: the first of the region's 20,000, in ALARM.
const ALARM = 'alarm-00000';

// The display zoom at the default level, and how the first frames of this document were painted:
// runs of frames at one zoom (the view's width over the page's, times the zoom the page set on
// itself), from the first frame with anything drawn.
const DISPLAY_ZOOM = 1.15;
function firstFrames(viewWidth) {
  const runs = [];
  for (const f of (window.__firstFrames ?? []).filter((frame) => frame.drawn)) {
    const zoom = Math.round((viewWidth / f.inner) * f.css * 100) / 100;
    const last = runs[runs.length - 1];
    if (last && last.zoom === zoom) last.frames += f.frames;
    else runs.push({ zoom, frames: f.frames, atMs: f.t });
  }
  return runs;
}
const zoomFault = (runs, load) => {
  if (runs.length === 0) return `the ${load} load recorded no drawn frame`;
  const off = runs.filter((r) => Math.abs(r.zoom - DISPLAY_ZOOM) > 0.005);
  return off.length ? `the ${load} load painted frames at another zoom than ${DISPLAY_ZOOM}: ${JSON.stringify(runs)}` : null;
};

const state = (window.__longDay ??= { started: 0, rounds: 0, visits: 0, switchMs: [] });
const railButton = (id) => document.querySelector(`nav[aria-label="Services"] .rail__button[data-service="${id}"]`);
const services = () => [...document.querySelectorAll('nav[aria-label="Services"] .rail__button[data-service]')].map((b) => b.dataset.service);
const broken = () => [...document.querySelectorAll('.workspace-host')]
  .filter((host) => /ran into an error/.test(host.textContent ?? ''))
  .map((host) => `${host.dataset.host} (${host.textContent.trim().slice(0, 300)})`);

async function visit(id) {
  const button = await until(() => railButton(id), WAIT_MS, `the rail button of ${id}`);
  // How long a switch takes to show: from the click to the second frame after it.
  const clicked = performance.now();
  button.click();
  await frames();
  state.switchMs.push(performance.now() - clicked);
  await until(() => document.querySelector(`[data-host="${id}"]:not([hidden])`), WAIT_MS, `the ${id} workspace`);
  state.visits += 1;
  await pause(LOOK_MS);
  await frames();
}

async function openAlarm() {
  await visit('alarms');
  const ws = document.querySelector('[data-host="alarms"]');
  const chart = () => ws.querySelector(`[data-detail="${ALARM}"] [data-chart="alarm-metric"] .recharts-line-curve`);
  // At this width an open alarm takes the list's place; it stays open while the user is away.
  if (chart()) return;
  const row = await until(() => ws.querySelector(`[data-alarm="${ALARM}"]`), WAIT_MS, `the alarm ${ALARM}`)
    .catch((e) => { throw new Error(`${e.message}; the workspace shows: ${ws.textContent.slice(0, 400)}`); });
  row.click();
  await until(chart, WAIT_MS, 'the alarm chart');
  await pause(LOOK_MS);
}

// What still moves on the page left alone: running animations, and changes to the document over
// a second by workspace, kind, attribute and element (a re-rendered input shows as changes of its
// name and type); the figures go with the last step's answer, to say where idle CPU goes.
async function stillness() {
  await pause(1000);
  const running = document.getAnimations().filter((a) => a.playState === 'running').map((a) => {
    const el = a.effect?.target;
    return `${el?.tagName?.toLowerCase()}.${String(el?.className?.baseVal ?? el?.className ?? '').trim().split(/\s+/).join('.')} ${a.animationName ?? ''}`;
  });
  let changes = 0;
  const where = new Map();
  const watch = new MutationObserver((records) => {
    changes += records.length;
    for (const r of records) {
      const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
      const key = `${el?.closest('[data-host]')?.dataset.host ?? '-'} ${r.type} ${r.attributeName ?? ''} ${el?.tagName?.toLowerCase()}.${String(el?.className?.baseVal ?? el?.className ?? '').trim().split(/\s+/).join('.')}`;
      where.set(key, (where.get(key) ?? 0) + 1);
    }
  });
  watch.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
  await pause(1000);
  watch.disconnect();
  return { running, changesPerSecond: changes, changedIn: Object.fromEntries(where) };
}

async function step(index, seconds, viewWidth) {
  try {
    if (index === 0) {
      // The program's first load; the walk answers once the page has loaded, so the first frames
      // are over.
      await until(() => document.querySelector('#root > *'), WAIT_MS, 'the page');
      await pause(LOOK_MS);
      const frames = firstFrames(viewWidth);
      const fault = zoomFault(frames, 'first');
      if (fault) return { failed: fault };
      localStorage.setItem('calderix.rail.hidden.v1', '[]');
      localStorage.setItem('calderix.lastService', 'alarms');
      localStorage.setItem('calderix_last_aws_profile', 'test');
      return { reload: true, firstFrames: frames };
    }
    if (index === 1) {
      await until(() => document.querySelector('#root > *'), WAIT_MS, 'the page');
      await pause(LOOK_MS);
      state.reloadFrames = firstFrames(viewWidth);
      const fault = zoomFault(state.reloadFrames, 'second');
      if (fault) return { failed: fault };
      state.started = Date.now();
      const cont = await until(() => railButton('alarms') || [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Continue'), WAIT_MS, 'the rail');
      if (cont.tagName === 'BUTTON' && !cont.dataset.service) cont.click();
      await openAlarm();
    }
    const faults = broken();
    if (faults.length) return { failed: `workspaces ran into an error: ${faults.join(', ')}` };
    if (state.rounds > 0 && Date.now() - state.started >= seconds * 1000) {
      await openAlarm();
      const left = broken();
      if (left.length) return { failed: `workspaces ran into an error: ${left.join(', ')}` };
      const switches = [...state.switchMs].sort((a, b) => a - b);
      const switchMs = { median: Math.round(switches[switches.length >> 1] ?? 0), max: Math.round(switches[switches.length - 1] ?? 0) };
      return { done: true, rounds: state.rounds, visits: state.visits, minutes: (Date.now() - state.started) / 60000, switchMs, ...(await stillness()) };
    }
    const ids = services();
    if (ids.length < 10) return { failed: `the rail lists only ${ids.join(', ')}` };
    for (const id of ids) await visit(id);
    await openAlarm();
    state.rounds += 1;
    const frames = index === 1 ? { firstFrames: state.reloadFrames } : {};
    return { round: state.rounds, workspaces: ids.length, hideMs: state.rounds % 2 === 1 ? HIDE_MS : 0, ...frames };
  } catch (e) {
    return { failed: String(e && e.message ? e.message : e) };
  }
}
