import { describe, expect, it } from "vitest";
import { createFakeShell } from "./fake";
import { createShellBridge, NOT_IN_HOST, type GlimmerShell } from "./bridge";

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
    const unlisten = await bridge.listen("native-position-error", (message) => seen.push(message));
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
    await expect(bridge.listen("native-layout", () => {})).rejects.toBe(NOT_IN_HOST);
    await expect(bridge.onCloseRequested(() => {})).rejects.toBe(NOT_IN_HOST);
  });
});
