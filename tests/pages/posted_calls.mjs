// The calls a page POSTs to the host with bytes beside them (a file's parts), as the page sent
// them: a browser hands a test no body it reads from a file, so the page's own fetch is watched.
import { createHash } from 'node:crypto';

/** Starts recording on every page load: call before the page opens. */
export async function recordPostedCalls(page) {
  await page.addInitScript(() => {
    const calls = [];
    window.__postedCalls = calls;
    const fetch = window.fetch.bind(window);
    window.fetch = (url, init) => {
      if (init?.method === 'POST' && new URL(String(url), location.href).pathname === '/call' && init.body instanceof Blob) {
        const body = init.body;
        calls.push(
          (async () => {
            const bytes = new Uint8Array(await body.arrayBuffer());
            const head = new DataView(bytes.buffer).getUint32(0);
            const call = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + head)));
            const rest = bytes.subarray(4 + head);
            return { cmd: call.cmd, args: call.args, size: rest.length, bytes: rest.length <= 1 << 20 ? Array.from(rest) : null };
          })(),
        );
      }
      return fetch(url, init);
    };
  });
}

/** What was POSTed so far, in order: { cmd, args, size, sha256 } (sha256 of bodies up to 1 MiB). */
export async function postedCalls(page) {
  const calls = await page.evaluate(() => Promise.all(window.__postedCalls ?? []));
  return calls.map(({ bytes, ...c }) => ({ ...c, sha256: bytes ? createHash('sha256').update(Buffer.from(bytes)).digest('hex') : null }));
}
