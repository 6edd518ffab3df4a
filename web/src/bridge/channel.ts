import { registerCallback, unregisterCallback } from './callbacks';

export const CHANNEL_PREFIX = '__CHANNEL__:';

type ChannelDelivery = { index: number; message?: unknown; end?: boolean };

/**
 * An ordered stream from the back end, passed as a command argument. Messages may arrive out of
 * order; they are handed over by index, and the callback is removed once the end is reached.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};
  private nextIndex = 0;
  private endIndex: number | null = null;
  private readonly early = new Map<number, T>();

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = registerCallback((payload) => this.receive(payload as ChannelDelivery));
  }

  private receive(delivery: ChannelDelivery): void {
    if (!delivery || typeof delivery.index !== 'number') return;
    const { index } = delivery;
    if (delivery.end) {
      if (index === this.nextIndex) this.close();
      else this.endIndex = index;
      return;
    }
    if (index !== this.nextIndex) {
      if (index > this.nextIndex) this.early.set(index, delivery.message as T);
      return;
    }
    this.onmessage(delivery.message as T);
    this.nextIndex++;
    while (this.early.has(this.nextIndex)) {
      const next = this.early.get(this.nextIndex) as T;
      this.early.delete(this.nextIndex);
      this.onmessage(next);
      this.nextIndex++;
    }
    if (this.endIndex !== null && this.nextIndex === this.endIndex) this.close();
  }

  private close(): void {
    this.early.clear();
    unregisterCallback(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}
