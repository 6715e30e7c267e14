// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultSave, type SaveState } from "../save/schema";
import { createFakeHostBridge, type FakeHostBridge } from "./fake";
import type { NativeLayout } from "./protocol";
import { NativeWindow } from "./window";

function layoutAt(x: number, y: number, extra: Partial<NativeLayout> = {}): NativeLayout {
  return {
    width: 320,
    height: 160,
    tankWidth: 320,
    tankHeight: 160,
    menuHeight: 0,
    scale: 2,
    workArea: { left: 0, top: 0, right: 1920, bottom: 1040, dpi: 96 },
    windowPosition: { x, y, monitor: "screen" },
    left: x,
    top: y,
    ...extra,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const names = (bridge: FakeHostBridge) => bridge.fake.calls.map((call) => call.name);

let bridge: FakeHostBridge;
let native: NativeWindow;
let state: SaveState;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = createFakeHostBridge();
  native = new NativeWindow(bridge);
  state = createDefaultSave(0);
});

afterEach(() => {
  vi.useRealTimers();
  document.documentElement.removeAttribute("style");
});

describe("init", () => {
  it("refuses outside the host with the Portuguese message and subscribes to nothing", async () => {
    const outside = createFakeHostBridge({ inHost: false });
    await expect(new NativeWindow(outside).init()).rejects.toThrow(
      "Abra o Glimmerdeep pelo aplicativo Glimmerdeep. O navegador não oferece a janela nativa ou o save local.",
    );
    expect(outside.fake.calls).toEqual([]);
  });

  it("applies a native-layout event exactly like a command answer, and passes position errors and faulty layouts on", async () => {
    const errors: unknown[] = [];
    let changed = 0;
    native.onError = (message) => errors.push(message);
    native.onPositionChanged = () => changed++;
    await native.init();
    await native.layout(state, false);
    expect(changed).toBe(1); // stored null differs from any reported position

    bridge.fake.emit("native-layout", layoutAt(100, 200, { tankWidth: 480 }));
    expect(state.settings.windowPosition).toEqual({ x: 100, y: 200, monitor: "screen" });
    expect(changed).toBe(2);
    expect(native.current?.tankWidth).toBe(480);
    expect(document.documentElement.style.getPropertyValue("--tank-w")).toBe("480px");

    bridge.fake.emit("native-position-error", "No monitor available");
    expect(errors).toEqual(["No monitor available"]);
    expect(changed).toBe(2);

    // A layout that does not fit the protocol is shown, not applied.
    bridge.fake.emit("native-layout", { ...layoutAt(300, 400), tankWidth: "480" });
    expect(errors.slice(1)).toEqual([expect.objectContaining({ name: "HostProtocolError" })]);
    expect([state.settings.windowPosition, changed, native.current?.tankWidth]).toEqual([{ x: 100, y: 200, monitor: "screen" }, 2, 480]);
  });
});

describe("the queue", () => {
  it("sends layouts in call order, each after the previous answer, with the settings of its own call", async () => {
    const first = deferred<NativeLayout>();
    const answers = [first.promise, Promise.resolve(layoutAt(1, 2))];
    bridge.fake.answer("layout", () => answers.shift());

    const opened = native.layout(state, true);
    state.settings.pixelScale = 3;
    state.settings.alwaysOnTop = false;
    const closed = native.layout(state, false);
    await vi.advanceTimersByTimeAsync(0);
    expect(names(bridge)).toEqual(["layout"]); // the second waits for the first answer

    first.resolve(layoutAt(5, 6));
    await Promise.all([opened, closed]);
    expect(bridge.fake.calls.map((call) => call.args.request)).toEqual([
      { width: 160, height: 80, pixelScale: 2, menu: true, alwaysOnTop: true, windowPosition: null, lockWindowPosition: false },
      {
        width: 160,
        height: 80,
        pixelScale: 3,
        menu: false,
        alwaysOnTop: false,
        windowPosition: null, // the first answer's position arrived after this call
        lockWindowPosition: false,
      },
    ]);
    expect(Object.keys(bridge.fake.calls[0]!.args.request as object)).toEqual([
      "width",
      "height",
      "pixelScale",
      "menu",
      "alwaysOnTop",
      "windowPosition",
      "lockWindowPosition",
    ]);
  });

  it("rejects a refused layout for its caller and still runs the sync queued behind it", async () => {
    bridge.fake.answer("layout", () => {
      throw "Invalid aquarium geometry";
    });
    bridge.fake.answer("sync_window_position", () => layoutAt(7, 8));
    const refused = native.layout(state, false);
    const synced = native.syncPosition();
    await expect(refused).rejects.toBe("Invalid aquarium geometry");
    await synced;
    expect(names(bridge)).toEqual(["layout", "sync_window_position"]);
    expect(state.settings.windowPosition).toEqual({ x: 7, y: 8, monitor: "screen" });
  });
});

describe("position sync", () => {
  it("turns ten moved events 100 ms apart into one sync, 350 ms after the last", async () => {
    await native.init();
    for (let i = 0; i < 10; i++) {
      bridge.fake.moveWindow(i, i);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(names(bridge)).toEqual([]);
    await vi.advanceTimersByTimeAsync(249);
    expect(names(bridge)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.fake.calls).toEqual([{ name: "sync_window_position", args: { reset: false } }]);
  });

  it("asks again every 350 ms while the host answers null, until a layout comes back", async () => {
    const answers: (NativeLayout | null)[] = [null, null, null, layoutAt(30, 40)];
    bridge.fake.answer("sync_window_position", () => answers.shift());
    await native.syncPosition(true);
    expect(names(bridge)).toEqual(["sync_window_position"]);
    await vi.advanceTimersByTimeAsync(1049);
    expect(names(bridge)).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.fake.calls.map((call) => call.args.reset)).toEqual([true, false, false, false]);
    expect(native.current?.windowPosition).toEqual({ x: 30, y: 40, monitor: "screen" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(names(bridge)).toHaveLength(4);
  });

  it("reports the failure of a timer-started sync through onError", async () => {
    const errors: unknown[] = [];
    native.onError = (message) => errors.push(message);
    bridge.fake.answer("sync_window_position", () => {
      throw "poisoned lock: another task failed inside";
    });
    native.scheduleSync();
    await vi.advanceTimersByTimeAsync(350);
    expect(errors).toEqual(["poisoned lock: another task failed inside"]);
  });
});

describe("startDrag", () => {
  it.each([
    { case: "before any layout", lock: undefined, sent: ["start_window_drag", "sync_window_position"] },
    { case: "unlocked", lock: false, sent: ["start_window_drag", "sync_window_position"] },
    { case: "locked", lock: true, sent: [] },
  ])("$case sends $sent", async ({ lock, sent }) => {
    if (lock !== undefined) {
      state.settings.lockWindowPosition = lock;
      native.state = state;
    }
    await native.startDrag();
    expect(names(bridge)).toEqual(sent);
  });

  it("queues no sync when the drag fails", async () => {
    bridge.fake.answer("start_window_drag", () => {
      throw "Window not found";
    });
    await expect(native.startDrag()).rejects.toBe("Window not found");
    expect(names(bridge)).toEqual(["start_window_drag"]);
  });
});

describe("apply", () => {
  it.each([
    { case: "same position, same key order", stored: { x: 1, y: 2, monitor: "screen" }, changed: false },
    { case: "stored null", stored: null, changed: true },
    { case: "same position, other key order", stored: { monitor: "screen", x: 1, y: 2 }, changed: true },
    { case: "stored position without a monitor", stored: { x: 1, y: 2 }, changed: true },
    { case: "another position", stored: { x: 1, y: 3, monitor: "screen" }, changed: true },
  ])("$case: position changed = $changed", ({ stored, changed }) => {
    let calls = 0;
    native.onPositionChanged = () => calls++;
    state.settings.windowPosition = stored;
    native.state = state;
    native.apply(layoutAt(1, 2));
    expect(calls).toBe(changed ? 1 : 0);
    expect(JSON.stringify(state.settings.windowPosition)).toBe(
      changed ? '{"x":1,"y":2,"monitor":"screen"}' : JSON.stringify(stored),
    );
  });
});

describe("applyStyle", () => {
  it.each([
    { ratio: 1.25, layout: { tankWidth: 320, tankHeight: 160, menuHeight: 0, width: 320 }, expected: ["256px", "128px", "0px", "256px"] },
    { ratio: 1.5, layout: { tankWidth: 320, tankHeight: 160, menuHeight: 390, width: 340 }, expected: ["213.33333333333334px", "106.66666666666667px", "260px", "226.66666666666666px"] },
    { ratio: 0, layout: { tankWidth: 480, tankHeight: 240, menuHeight: 0, width: 480 }, expected: ["480px", "240px", "0px", "480px"] },
  ])("at device pixel ratio $ratio", ({ ratio, layout, expected }) => {
    vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(ratio);
    native.applyStyle({ ...layoutAt(0, 0), ...layout });
    const style = document.documentElement.style;
    expect(["--tank-w", "--tank-h", "--menu-h", "--window-w"].map((name) => style.getPropertyValue(name))).toEqual(expected);
  });

  it("re-applies the current layout with the new ratio on a resize", async () => {
    const ratio = vi.spyOn(window, "devicePixelRatio", "get").mockReturnValue(1);
    await native.init();
    native.apply(layoutAt(0, 0, { tankWidth: 480 }));
    ratio.mockReturnValue(2);
    window.dispatchEvent(new Event("resize"));
    expect(document.documentElement.style.getPropertyValue("--tank-w")).toBe("240px");
  });
});
