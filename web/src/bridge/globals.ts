// What the shell puts on the page's global object, and what the page adds to it.

export interface Delivery {
  callback: number;
  payload: unknown;
}

export interface ShellPresence {
  /** "webkit" inside the desktop window; "ws" when the page talks to the headless host. */
  transport: string;
  /** Set by the page: the host hands batches of callback deliveries to it. */
  deliver?: (items: Delivery[]) => void;
}

export interface ReplyMessageHandler {
  postMessage(message: string): Promise<unknown>;
}

export interface ShellWindow {
  __CALDERIX__?: ShellPresence;
  webkit?: { messageHandlers?: Record<string, ReplyMessageHandler | undefined> };
  location: { hash: string; host: string; protocol: string };
  WebSocket?: typeof WebSocket;
}

declare global {
  interface Window {
    __CALDERIX__?: ShellPresence;
  }
}
