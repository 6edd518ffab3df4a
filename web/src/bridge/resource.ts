import { invoke } from './client';

/** A handle to an object the back end keeps for the page; release it with close(). */
export class Resource {
  constructor(readonly rid: number) {}

  close(): Promise<void> {
    return invoke<void>('plugin:resources|close', { rid: this.rid });
  }
}
