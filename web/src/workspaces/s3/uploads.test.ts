import { describe, expect, it, vi } from 'vitest';
import { contentTypeOf, keepBothExample, keepBothName, nameForUpload, PARTS_IN_FLIGHT, partRanges, partSize, sendFile, UploadCancelled, type UploadCommands } from './uploads';

const MiB = 1_048_576;

describe('part plan', () => {
  it.each([
    [5 * MiB, 5 * MiB],
    [12 * MiB, 5 * MiB],
    [60_000 * MiB, Math.ceil((60_000 * MiB) / 10_000)],
  ])('a file of %i bytes goes in parts of %i', (size, part) => {
    expect(partSize(size)).toBe(part);
  });

  it('cuts 12 MiB into 5, 5 and 2 MiB numbered from 1', () => {
    expect(partRanges(12 * MiB).map((r) => [r.partNumber, r.end - r.start])).toEqual([[1, 5 * MiB], [2, 5 * MiB], [3, 2 * MiB]]);
  });

  it('never needs more than 10,000 parts', () => {
    expect(partRanges(50_001 * MiB).length).toBeLessThanOrEqual(10_000);
  });
});

describe('names of a batch', () => {
  it.each([
    ['report.pdf', ['report.pdf'], 'report_1.pdf'],
    ['report.pdf', ['report.pdf', 'report_1.pdf'], 'report_2.pdf'],
    ['Makefile', ['Makefile'], 'Makefile_1'],
    ['a.tar.gz', ['a.tar.gz'], 'a.tar_1.gz'],
  ])('Keep Both of %s among %j stores %s', (name, taken, expected) => {
    expect(keepBothName(name, (c) => taken.includes(c))).toBe(expected);
  });

  it('describes Keep Both from the first and the last dot', () => {
    expect(keepBothExample('a.tar.gz')).toBe('a_1.gz');
    expect(keepBothExample('notes')).toBe('notes_1');
  });

  it('asks only for a taken first segment and renames it for a whole folder', async () => {
    const known = new Set(['photos', 'a.txt']);
    const ask = vi.fn(async () => 'rename' as const);
    expect(await nameForUpload('b.txt', known, ask)).toBe('b.txt');
    expect(ask).not.toHaveBeenCalled();
    expect(await nameForUpload('photos/2024/x.jpg', known, ask)).toBe('photos_1/2024/x.jpg');
    expect(await nameForUpload('a.txt', known, async () => 'skip')).toBeNull();
    expect(await nameForUpload('a.txt', known, async () => 'overwrite')).toBe('a.txt');
  });

  it('takes the type of the extension, else the file’s own', () => {
    expect(contentTypeOf('d/Report.PDF', '')).toBe('application/pdf');
    expect(contentTypeOf('d/notes', 'text/plain')).toBe('text/plain');
    expect(contentTypeOf('.env', '')).toBe('application/octet-stream');
  });
});

function fakeCommands(failPart: number | null = null) {
  const calls: string[] = [];
  const commands: UploadCommands = {
    uploadFile: async (key, body) => calls.push(`put ${key} ${body.size}`),
    createMultipartUpload: async (key) => (calls.push(`create ${key}`), 'u1'),
    uploadPart: async (_key, id, n, body) => {
      calls.push(`part ${id} ${n} ${body.size}`);
      if (n === failPart) throw new Error('service error');
      return `"e${n}"`;
    },
    completeMultipartUpload: async (_key, id, parts) => calls.push(`complete ${id} ${parts.map((p) => `${p.part_number}=${p.e_tag}`).join(',')}`),
    abortMultipartUpload: async (_key, id) => calls.push(`abort ${id}`),
  };
  return { calls, commands };
}

const source = (size: number) => ({ size, type: '', slice: (s: number, e: number) => ({ size: e - s }) as Blob });

describe('sending a file', () => {
  it('sends up to 5 MiB whole', async () => {
    const { calls, commands } = fakeCommands();
    const seen: number[] = [];
    await sendFile(commands, 'k', source(5 * MiB), (p) => seen.push(p.progress));
    expect(calls).toEqual([`put k ${5 * MiB}`]);
    expect(seen).toEqual([100]);
  });

  it('sends 12 MiB in three parts with progress 33, 67, 100 and completes them in order', async () => {
    const { calls, commands } = fakeCommands();
    const seen: number[] = [];
    await sendFile(commands, 'big.bin', source(12 * MiB), (p) => seen.push(p.progress));
    expect(seen).toEqual([33, 67, 100]);
    expect(calls).toEqual(['create big.bin', `part u1 1 ${5 * MiB}`, `part u1 2 ${5 * MiB}`, `part u1 3 ${2 * MiB}`, 'complete u1 1="e1",2="e2",3="e3"']);
  });

  it.each([
    ['a failed part', 2, () => false, 'service error'],
    ['a cancel between parts', null, ((): (() => boolean) => {
      let n = 0;
      return () => ++n > 1;
    })(), 'Upload cancelled.'],
  ] as [string, number | null, () => boolean, string][])('aborts the upload after %s and reports it', async (_what, failPart, cancelled, message) => {
    const { calls, commands } = fakeCommands(failPart);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const run = sendFile(commands, 'big.bin', source(12 * MiB), () => undefined, cancelled);
    await expect(run).rejects.toThrow(message);
    expect(calls.at(-1)).toBe('abort u1');
    expect(calls.some((c) => c.startsWith('complete'))).toBe(false);
    if (failPart === null) await expect(run).rejects.toBeInstanceOf(UploadCancelled);
  });

  it('keeps a few parts on their way at once and completes them in part order whatever order they answer in', async () => {
    const waiting: { n: number; answer: () => void }[] = [];
    let inFlight = 0;
    let most = 0;
    const completed: number[][] = [];
    const commands: UploadCommands = {
      uploadFile: async () => undefined,
      createMultipartUpload: async () => 'u1',
      uploadPart: (_key, _id, n) =>
        new Promise<string>((resolve) => {
          most = Math.max(most, ++inFlight);
          waiting.push({ n, answer: () => (inFlight--, resolve(`"e${n}"`)) });
        }),
      completeMultipartUpload: async (_key, _id, parts) => void completed.push(parts.map((p) => p.part_number)),
      abortMultipartUpload: async () => undefined,
    };
    const loaded: number[] = [];
    const run = sendFile(commands, 'big.bin', source(9 * 5 * MiB), (p) => loaded.push(p.loaded));
    // Answer the newest part first each time, until all nine have answered.
    for (let answered = 0; answered < 9; answered++) {
      while (waiting.length === 0) await new Promise((r) => setImmediate(r));
      waiting.pop()!.answer();
    }
    await run;
    expect(most).toBe(PARTS_IN_FLIGHT);
    expect(completed).toEqual([[1, 2, 3, 4, 5, 6, 7, 8, 9]]);
    expect(loaded).toEqual(Array.from({ length: 9 }, (_, i) => (i + 1) * 5 * MiB));
  });
});
