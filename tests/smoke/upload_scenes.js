// Uploads by path in the real window (tests/smoke/window_uploads.sh): a file chosen in the
// window's own file dialog and a folder dropped on the window from the file manager, against the
// world tests/smoke/s3_world.mjs seeds. The driver puts `FILES` ({chosen, folder, back}) above
// this body. The window stands in for the person: {choose} is what its next file dialog answers,
// {drop} drops those paths on it. Each scene throws, failing the run, when its upload went wrong.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, what, ms = 60000) => {
  const end = Date.now() + ms;
  for (;;) {
    const hit = test();
    if (hit) return hit;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await pause(50);
  }
};
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const ws = () => document.querySelector('[data-workspace="s3"]');
const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
const row = (key) => ws()?.querySelector(`tr[data-key="${CSS.escape(key)}"]`);
const panelRows = (prefix) => [...document.querySelectorAll('aside[aria-label="Transfers"] li[aria-label^="Upload "]')].filter((li) => li.getAttribute('aria-label').startsWith(`Upload ${prefix}`));
/** One command over the window's bridge, as the page sends it. */
const call = async (cmd, args) => {
  const raw = await window.webkit.messageHandlers.calderix.postMessage(JSON.stringify({ id: 900000 + Math.floor(Math.random() * 1e5), cmd, args }));
  const reply = typeof raw === 'string' ? JSON.parse(raw) : raw;
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.value)}`);
  return reply.value;
};

const scenes = [
  async () => {
    localStorage.setItem('calderix.rail.hidden.v1', '[]');
    localStorage.setItem('calderix.lastService', 's3');
    localStorage.setItem('calderix_last_aws_profile', 's3');
    return { reload: true };
  },
  async () => {
    const cont = await until(() => ws() || byText('[role="dialog"] button', 'Continue'), 'the S3 workspace');
    if (cont !== ws()) cont.click();
    const bucket = await until(() => byText('[role="listbox"][aria-label="Buckets"] [role="option"] span', 'media'), 'the bucket media');
    bucket.click();
    await until(() => row('reports/'), 'the bucket listing');
    return { choose: [FILES.chosen] };
  },
  async () => {
    // The page's own file input would hand over bytes: in the window it must not be used.
    const click = HTMLInputElement.prototype.click;
    let byInput = false;
    HTMLInputElement.prototype.click = function () {
      if (this.type === 'file') byInput = true;
      else click.call(this);
    };
    try {
      const upload = [...ws().querySelectorAll('button')].find((b) => [b.textContent.trim(), b.getAttribute('aria-label'), b.title].includes('Upload Files'));
      if (!upload) throw new Error('no Upload Files button');
      upload.click();
      await until(() => byInput || row('chosen.bin'), 'chosen.bin in the list');
    } finally {
      HTMLInputElement.prototype.click = click;
    }
    if (byInput) throw new Error('the upload went through the page file input, not the window file dialog');
    const [job] = await until(() => (panelRows('chosen.bin')[0]?.dataset.status === 'completed' ? panelRows('chosen.bin') : null), 'the chosen file done in Transfers');
    if (!job.textContent.includes('100%')) throw new Error(`the chosen file's row reads ${job.textContent}`);
    // Read back from S3 for the driver to compare with the file on disk.
    await call('download_file_to_path', { profile: 's3', bucket: 'media', key: 'chosen.bin', path: FILES.back });
    await frames();
    return { name: 'upload-chosen', shot: true };
  },
  async () => ({ drop: [FILES.folder] }),
  async () => {
    await until(() => row('album/'), 'the dropped folder in the list');
    const done = await until(() => {
      const rows = panelRows('album/');
      return rows.length === FILES.dropped && rows.every((li) => li.dataset.status === 'completed') ? rows : null;
    }, `${FILES.dropped} dropped files done in Transfers`, 30000);
    const stuck = done.filter((li) => !li.textContent.includes('100%'));
    if (stuck.length) throw new Error(`dropped files not at 100%: ${stuck.map((li) => li.textContent).join(' | ')}`);
    const title = document.querySelector('aside[aria-label="Transfers"] .s3-transfers__title')?.textContent ?? '';
    if (title !== 'Transfers Complete') throw new Error(`the panel says "${title}"`);
    await frames();
    return { name: 'upload-dropped', shot: true };
  },
  async () => ({ done: true }),
];

async function scene(index) {
  return index < scenes.length ? scenes[index]() : { done: true };
}
