import { describe, expect, it } from "vitest";
import { FrameLoop, type FrameTimers } from "./frameLoop";

/** A hand-driven monotonic clock and timer queue: the test decides when time passes and timers fire. */
function harness(fpsValue: { current: number }, work: (raw: number) => number = () => 0) {
  let now = 1000;
  const pending = new Map<number, { callback: () => void; ms: number }>();
  let nextHandle = 1;
  const timers: FrameTimers = {
    setTimeout(callback, ms) {
      const handle = nextHandle++;
      pending.set(handle, { callback, ms });
      return handle;
    },
    clearTimeout(handle) {
      pending.delete(handle as number);
    },
  };
  const steps: Array<[number, number]> = [];
  const loop = new FrameLoop(
    (dt, raw) => {
      steps.push([dt, raw]);
      now += work(raw);
    },
    () => fpsValue.current,
    () => now,
    timers,
  );
  return {
    loop,
    steps,
    pending,
    advance(ms: number) {
      now += ms;
    },
    /** The wait of the one pending timeout. */
    wait(): number {
      expect(pending.size).toBe(1);
      return [...pending.values()][0]!.ms;
    },
    /** Fires the pending timeout after its wait plus `late` milliseconds. */
    fire(late = 0) {
      const [handle, entry] = [...pending.entries()][0]!;
      pending.delete(handle);
      now += entry.ms + late;
      entry.callback();
    },
  };
}

describe("FrameLoop", () => {
  it("runs the first frame inside start with a step of 0 for both values", () => {
    const h = harness({ current: 30 });
    h.loop.start();
    expect(h.steps).toEqual([[0, 0]]);
    expect(h.wait()).toBeCloseTo(1000 / 30, 9);
  });

  it("bounds the motion step to 0.1 s but hands the raw step on unbounded", () => {
    const h = harness({ current: 30 });
    h.loop.start();
    h.fire(5000 - 1000 / 30);
    h.fire(20);
    expect(h.steps[1]).toEqual([0.1, 5]);
    const [dt, raw] = h.steps[2]!;
    expect(raw).toBeCloseTo((1000 / 30 + 20) / 1000, 9);
    expect(dt).toBe(raw);
  });

  it.each([
    { fps: 60, workMs: 10, wait: 1000 / 60 - 10 },
    { fps: 60, workMs: 40, wait: 1 },
    { fps: 30, workMs: 0, wait: 1000 / 30 },
    { fps: 30, workMs: 30, wait: 1000 / 30 - 30 },
    { fps: 30, workMs: 33, wait: 1 },
    { fps: 60, workMs: 16.7, wait: 1 },
  ])("at $fps fps a frame of $workMs ms is followed by the right wait", ({ fps, workMs, wait }) => {
    const h = harness({ current: fps }, () => workMs);
    h.loop.start();
    expect(h.wait()).toBeCloseTo(wait, 9);
  });

  it("reads the frame rate after each update, so a change applies from the next wait", () => {
    const fps = { current: 30 };
    const h = harness(fps);
    h.loop.start();
    expect(h.wait()).toBeCloseTo(1000 / 30, 9);
    fps.current = 60;
    h.fire();
    expect(h.wait()).toBeCloseTo(1000 / 60, 9);
    expect(h.steps).toHaveLength(2);
  });

  it("runs no further update after stop, even from a tick already due", () => {
    const h = harness({ current: 30 });
    h.loop.start();
    const [due] = [...h.pending.values()];
    h.loop.stop();
    expect(h.pending.size).toBe(0);
    due!.callback();
    expect(h.steps).toHaveLength(1);
    expect(h.pending.size).toBe(0);
  });

  it("does not count the time spent stopped into the first step after a restart", () => {
    const h = harness({ current: 30 });
    h.loop.start();
    h.loop.stop();
    h.advance(60_000);
    h.loop.start();
    expect(h.steps).toEqual([[0, 0], [0, 0]]);
    expect(h.pending.size).toBe(1);
  });

  it("keeps a single chain of ticks when started twice", () => {
    const h = harness({ current: 30 });
    h.loop.start();
    h.loop.start();
    expect(h.pending.size).toBe(1);
  });

  it("skips a frame that throws, keeps its pace and its time, and reports at most once a minute", () => {
    let failing = true;
    const h = harness({ current: 30 }, () => {
      if (failing) throw new Error("frame failed");
      return 0;
    });
    const reports: unknown[] = [];
    h.loop.onError = (error) => reports.push(error);
    h.loop.start();
    expect(h.wait()).toBeCloseTo(1000 / 30, 9);
    while (h.steps.reduce((sum, [, raw]) => sum + raw, 0) < 59.9) h.fire();
    expect(reports).toEqual([new Error("frame failed")]);
    h.fire(100);
    expect(reports).toHaveLength(2);
    failing = false;
    h.fire();
    // Each step runs from the frame before it, failed or not: nothing is lost and nothing counted twice.
    const total = h.steps.reduce((sum, [, raw]) => sum + raw, 0);
    expect(total).toBeCloseTo((h.steps.length - 1) / 30 + 0.1, 6);
    expect(h.steps.at(-1)![1]).toBeCloseTo(1 / 30, 9);
    expect(h.wait()).toBeCloseTo(1000 / 30, 9);
    expect(reports).toHaveLength(2);
  });
});
