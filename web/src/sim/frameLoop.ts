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

/** A frame that keeps failing is reported at most this often, so that it cannot flood whoever listens. */
export const FRAME_FAILURE_REPORT_MS = 60_000;

/**
 * The page's only animation clock. Each tick calls `update` with the motion step (at most 0.1 s) and the raw
 * step (unbounded, so the hourly model and the save timer lose no real time), then waits out the rest of the
 * frame budget. Time comes from a monotonic clock in milliseconds, never from the wall clock.
 *
 * A frame whose update throws is skipped, not fatal: the error goes to `onError` (at most once per
 * `FRAME_FAILURE_REPORT_MS`) and the next frame follows as usual. Its raw step counts from the failed frame:
 * whether the failed frame's time was used is the update's to know.
 */
export class FrameLoop {
  timer: unknown = undefined;
  previous = 0;
  running = false;
  onError: (error: unknown) => void = (error) => console.error(error);
  /** When the last failure was reported, on the loop's clock; undefined before the first. */
  private reportedAt: number | undefined = undefined;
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
    let failure: { error: unknown } | undefined;
    try {
      this.update(Math.min(raw, MAX_MOTION_STEP), raw);
    } catch (error) {
      failure = { error };
    }
    // A failed frame still waits out its budget, so a frame that always fails costs no more than one that works;
    // the next frame is set before the report, which then cannot end the chain either.
    const wait = Math.max(1, 1000 / this.fps() - (this.now() - t0));
    this.timer = this.timers.setTimeout(this.tick, wait);
    if (failure) this.report(t0, failure.error);
  }

  private report(at: number, error: unknown): void {
    if (this.reportedAt !== undefined && at - this.reportedAt < FRAME_FAILURE_REPORT_MS) return;
    this.reportedAt = at;
    this.onError(error);
  }
}
