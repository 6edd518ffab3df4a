// The S3 views for pictures of the real window (window.sh with CALDERIX_SMOKE_SHOTS=<folder> and
// CALDERIX_SMOKE_SCENES=<this file>), against the world tests/smoke/s3_world.mjs seeds. The window
// runs this body once per scene with `index`; `scene(index)` sets that scene up and answers
// {name, shot} for a picture, {reload} to load the page again first, or {done} after the last.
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
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const ws = () => document.querySelector('[data-workspace="s3"]');
const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
const row = (key) => ws()?.querySelector(`tr[data-key="${CSS.escape(key)}"]`);
const mouse = (el, type, init = {}) => {
  const r = el.getBoundingClientRect();
  el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: r.x + 20, clientY: r.y + r.height / 2, ...init }));
};
const key = (el, k, init = {}) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));
const type = (input, text) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const go = async (where, waitKey) => {
  const address = ws().querySelector('input[aria-label="S3 URI"]');
  type(address, where);
  key(address, 'Enter');
  await until(() => row(waitKey));
};
const menuItem = async (rowKey, label) => {
  mouse(row(rowKey), 'contextmenu', { button: 2 });
  const item = await until(() => byText('[role="menuitem"]', label));
  item.click();
};
const toList = async () => {
  for (let i = 0; i < 3 && !ws().querySelector('.s3-list'); i++) {
    key(window, 'Escape');
    await pause(200);
  }
  await until(() => ws().querySelector('.s3-list'));
};
/** Files chosen as the file chooser would give them to the page. */
const chooseFiles = (files) => {
  const input = ws().querySelector('input[type="file"]');
  const dt = new DataTransfer();
  for (const f of files) dt.items.add(f);
  input.files = dt.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
};
const settle = async (ms = 600) => {
  await pause(ms);
  await frames();
};

const scenes = [
  async () => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 's3');
    localStorage.setItem('calderix_last_aws_profile', 's3');
    return { reload: true };
  },
  async () => {
    const cont = await until(() => ws() || byText('[role="dialog"] button', 'Continue'));
    if (cont !== ws()) cont.click();
    const bucket = await until(() => byText('[role="listbox"][aria-label="Buckets"] [role="option"] span', 'media'));
    bucket.click();
    await until(() => row('reports/'));
    await settle();
    return { name: 's3-buckets', shot: true };
  },
  async () => {
    await go('s3://media/reports/', 'reports/summary.txt');
    await settle();
    return { name: 's3-folder', shot: true };
  },
  async () => {
    mouse(row('reports/summary.txt'), 'dblclick');
    await until(() => ws().querySelector('[aria-label="File: summary.txt"] .cm-content, [aria-label="File: summary.txt"] pre'));
    await settle();
    return { name: 's3-viewer-text', shot: true };
  },
  async () => {
    await toList();
    mouse(row('reports/sales.parquet'), 'dblclick');
    await until(() => (ws().querySelector('[aria-label="File: sales.parquet"]')?.textContent ?? '').includes('matching rows'));
    await settle(1000);
    return { name: 's3-parquet', shot: true };
  },
  async () => {
    await toList();
    mouse(row('reports/chart.png'), 'dblclick');
    const img = await until(() => ws().querySelector('img.s3-viewer__image'));
    await until(() => img.complete && img.naturalWidth > 0);
    ws().querySelector('button[aria-label="Restore viewer"]').click();
    await until(() => ws().querySelector('nav[aria-label="Files"]'));
    await until(() => ws().querySelector('img.s3-viewer__image')?.complete);
    await settle();
    return { name: 's3-gallery-image', shot: true };
  },
  async () => {
    await toList();
    await menuItem('reports/summary.txt', 'Edit');
    await until(() => document.querySelector('[role="dialog"] .cm-content'));
    await settle();
    return { name: 's3-editor', shot: true };
  },
  async () => {
    key(document.activeElement || document.body, 'Escape');
    await until(() => !document.querySelector('[role="dialog"]'));
    await toList();
    await menuItem('reports/notes.md', 'Move to');
    const dialog = await until(() => document.querySelector('[role="dialog"]'));
    await until(() => dialog.textContent.includes('Moving 1 item'));
    const expand = dialog.querySelector('button[aria-label^="Expand"]');
    if (expand) expand.click();
    await pause(200);
    const dest = byText('button', '2026', dialog);
    if (dest) dest.click();
    await settle();
    return { name: 's3-move', shot: true };
  },
  async () => {
    key(document.activeElement || document.body, 'Escape');
    await until(() => !document.querySelector('[role="dialog"]'));
    // A 12 MiB upload goes up in three parts: the panel shows it while it runs.
    const big = new Uint8Array(12 * 1048576);
    for (let i = 0; i < big.length; i += 4096) big[i] = i % 251;
    chooseFiles([new File([big], 'orders-2026.bin', { type: 'application/octet-stream' })]);
    await until(() => document.querySelector('aside[aria-label="Transfers"] [aria-label="Upload orders-2026.bin"]'));
    await pause(150);
    await frames();
    return { name: 's3-transfers', shot: true };
  },
  async () => {
    await until(() => row('reports/orders-2026.bin'), 60000);
    chooseFiles([new File(['a newer summary'], 'summary.txt', { type: 'text/plain' })]);
    await until(() => document.querySelector('[role="dialog"]')?.textContent.includes('File name conflict'));
    await settle(400);
    return { name: 's3-conflict', shot: true };
  },
  async () => {
    byText('[role="dialog"] button', 'Cancel upload')?.click();
    return { done: true };
  },
];

async function scene(i) {
  if (i >= scenes.length) return { done: true };
  try {
    return await scenes[i]();
  } catch (e) {
    return { name: `scene-${i}-failed`, shot: true, error: String(e && e.message ? e.message : e) };
  }
}
