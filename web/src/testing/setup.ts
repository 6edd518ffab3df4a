import { beforeAll, beforeEach } from 'vitest';
import { invalidate } from '../commands/cache';

// The test files of one worker thread share one page environment (no per-file isolation, which
// would cost a fresh environment and module graph for every file): each file starts from an empty
// document and storage, and each test from an empty result cache, as a freshly opened page would.
beforeAll(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  document.body.innerHTML = '';
});

beforeEach(() => {
  invalidate();
});
