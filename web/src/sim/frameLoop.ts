/** The timer services the loop schedules its ticks with; the page passes the window's own. */
export interface FrameTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const browserTimers: FrameTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as Parameters<typeof globalThis.clearTimeout>[0]),
};

/** Longest motion step: a stalled page moves things by at most this much time. */
export const MAX_MOTION_STEP = 0.1;

/**
 * The page's only animation clock. Each tick calls `update` with the motion step (at most 0.1 s) and the raw
 * step (unbounded, so the hourly model and the save timer lose no real time), then waits out the rest of the
 * frame budget. Time comes from a monotonic clock in milliseconds, never from the wall clock.
 */
export class FrameLoop {
  timer: unknown = undefined;
  previous = 0;
  running = false;
  readonly tick: () => void;

  constructor(
    readonly update: (dt: number, rawDt: number) => void,
    readonly fps: () => number,
    private readonly now: () => number = () => performance.now(),
    private readonly timers: FrameTimers = browserTimers,
  ) {
    this.tick = () => this.runTick();
  }

  /** Starts ticking; the first frame runs before this returns, with a step of about 0 s. */
  start(): void {
    this.running = true;
    this.previous = this.now();
    // A second start must not leave two chains of ticks running side by side.
    this.cancelPending();
    this.tick();
  }

  stop(): void {
    this.running = false;
    this.cancelPending();
  }

  private cancelPending(): void {
    if (this.timer !== undefined) {
      this.timers.clearTimeout(this.timer);
      this.timer = undefined;
    }
  }

  private runTick(): void {
    if (!this.running) return;
    const t0 = this.now();
    const raw = Math.max(0, (t0 - this.previous) / 1000);
    this.previous = t0;
    // Nothing is caught: a failing frame ends the chain here, before the next timeout is set.
    this.update(Math.min(raw, MAX_MOTION_STEP), raw);
    const wait = Math.max(1, 1000 / this.fps() - (this.now() - t0));
    this.timer = this.timers.setTimeout(this.tick, wait);
  }
}
