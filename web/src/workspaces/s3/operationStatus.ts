// The status of the list view's current operation, as its overlay shows it: a name while the work
// runs, then "completed" or "error" for a moment before it goes. The timer is the caller's, so a
// test can move time on by hand.

export type OperationPhase = 'processing' | 'completed' | 'error';

export interface OperationState {
  name: string;
  status: OperationPhase;
}

/** How long a finished operation stays on screen. */
export const OPERATION_LINGER_MS = 2_000;

export interface OperationTimers {
  schedule: (run: () => void, ms: number) => unknown;
  cancel: (handle: unknown) => void;
  lingerMs: number;
}

export const browserTimers: OperationTimers = {
  schedule: (run, ms) => setTimeout(run, ms),
  cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  lingerMs: OPERATION_LINGER_MS,
};

export interface Operation {
  /** Ends the operation; only the newest one changes what is shown. */
  end: (ok: boolean) => void;
}

/** One operation at a time on screen: a newer one replaces an older one, whose end then changes nothing. */
export class OperationStatusTracker {
  private current: OperationState | null = null;
  private serial = 0;
  private timer: unknown = null;

  constructor(
    private readonly onChange: (state: OperationState | null) => void,
    private readonly timers: OperationTimers = browserTimers,
  ) {}

  get state(): OperationState | null {
    return this.current;
  }

  begin(name: string): Operation {
    const mine = ++this.serial;
    this.clearTimer();
    this.show({ name, status: 'processing' });
    let ended = false;
    return {
      end: (ok) => {
        if (ended || mine !== this.serial) return;
        ended = true;
        this.show({ name, status: ok ? 'completed' : 'error' });
        this.timer = this.timers.schedule(() => {
          this.timer = null;
          if (mine === this.serial) this.show(null);
        }, this.timers.lingerMs);
      },
    };
  }

  dispose(): void {
    this.clearTimer();
  }

  private clearTimer() {
    if (this.timer !== null) this.timers.cancel(this.timer);
    this.timer = null;
  }

  private show(state: OperationState | null) {
    this.current = state;
    this.onChange(state);
  }
}
