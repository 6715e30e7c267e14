import { describe, expect, it } from "vitest";
import { createShellBridge, NOT_IN_HOST, type GlimmerShell } from "./bridge";
import { createFakeShell } from "./fake";
import { HostProtocolError, type NativeLayout } from "./protocol";

const layout: NativeLayout = {
  width: 340,
  height: 420,
  tankWidth: 320,
  tankHeight: 160,
  menuHeight: 260,
  scale: 2,
  workArea: { left: -1920, top: 0, right: 0, bottom: 1040, dpi: 96 },
  windowPosition: { x: -328, y: 872, monitor: "DP-1" },
  left: -348,
  top: 612,
};

describe("createShellBridge", () => {
  it("passes commands, answers, host error texts and events through the shell unchanged", async () => {
    const fake = createFakeShell({ answers: { load_save: { value: '{"version":1}' }, write_save: { error: "Invalid save payload" } } });
    const bridge = createShellBridge({ __GLIMMER_SHELL__: fake.shell });
    expect(bridge.inHost()).toBe(true);
    await expect(bridge.invoke("load_save")).resolves.toBe('{"version":1}');
    await expect(bridge.invoke("write_save", { json: "{}" })).rejects.toBe("Invalid save payload");
    expect(fake.calls).toEqual([
      { name: "load_save", args: {} },
      { name: "write_save", args: { json: "{}" } },
    ]);
    const seen: unknown[] = [];
    const unlisten = await bridge.listen("native-position-error", (message) => seen.push(message), (fault) => seen.push(fault));
    await bridge.onWindowMoved((position) => seen.push(position));
    fake.emit("native-position-error", "No monitor available");
    fake.moveWindow(10, -20);
    unlisten();
    fake.emit("native-position-error", "again");
    expect(seen).toEqual(["No monitor available", { x: 10, y: -20 }]);
  });

  it.each([
    { case: "no shell global", scope: {} },
    { case: "a global without the marker", scope: { __GLIMMER_SHELL__: { inHost: false } as unknown as GlimmerShell } },
  ])("outside the host ($case) says so and refuses every call", async ({ scope }) => {
    const bridge = createShellBridge(scope);
    expect(bridge.inHost()).toBe(false);
    await expect(bridge.invoke("quit")).rejects.toBe(NOT_IN_HOST);
    await expect(bridge.listen("native-layout", () => {}, () => {})).rejects.toBe(NOT_IN_HOST);
    await expect(bridge.onCloseRequested(() => {})).rejects.toBe(NOT_IN_HOST);
  });
});

describe("answers and events that do not fit the protocol", () => {
  const { tankWidth: _, ...withoutTankWidth } = layout;
  it.each([
    { what: "a save that is no text", name: "load_save", answer: 42, says: "answer to load_save does not fit the protocol: Invalid input: expected string, received number" },
    { what: "a layout without its tank width", name: "layout", answer: withoutTankWidth, says: "answer to layout does not fit the protocol: tankWidth: Invalid input: expected number, received undefined" },
    {
      what: "a position between two pixels, and no scale",
      name: "sync_window_position",
      answer: { ...layout, scale: undefined, windowPosition: { x: 1.5, y: 0, monitor: "DP-1" } },
      says: "answer to sync_window_position does not fit the protocol: scale: Invalid input: expected number, received undefined (and 1 more)",
    },
    { what: "something where nothing is due", name: "quit", answer: true, says: "answer to quit does not fit the protocol: Invalid input: expected null, received boolean" },
  ] as const)("rejects $what with an error that says so", async ({ name, answer, says }) => {
    const fake = createFakeShell({ answers: { [name]: { value: answer } } });
    const bridge = createShellBridge({ __GLIMMER_SHELL__: fake.shell });
    // Each case's arguments do not matter: the fake answers them all alike.
    const invoke = bridge.invoke as (name: string) => Promise<unknown>;
    const refusal = await invoke(name).catch((reason: unknown) => reason);
    expect(refusal).toBeInstanceOf(HostProtocolError);
    expect((refusal as Error).message).toBe(`The host's ${says}`);
  });

  it("hands a checked layout on and sends a payload that does not fit to the fault handler instead", async () => {
    const fake = createFakeShell();
    const bridge = createShellBridge({ __GLIMMER_SHELL__: fake.shell });
    const seen: unknown[] = [];
    const faults: Error[] = [];
    await bridge.listen("native-layout", (payload) => seen.push(payload), (fault) => faults.push(fault));
    fake.emit("native-layout", { ...layout, extra: "dropped" });
    fake.emit("native-layout", { ...layout, menuHeight: -1 });
    expect(seen).toEqual([layout]);
    expect(faults.map((fault) => fault.message)).toEqual([
      `The host's "native-layout" event does not fit the protocol: menuHeight: Too small: expected number to be >=0`,
    ]);
  });
});
