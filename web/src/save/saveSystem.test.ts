import { afterEach, describe, expect, it, vi } from "vitest";
import { ZodError } from "zod";
import { createFakeHostBridge } from "../host/fake";
import { createHostSaveBackend } from "../host/saveBackend";
import { SaveSystem } from "./saveSystem";
import { createDefaultSave, createFish, serializeSave } from "./schema";

interface HeldWrite {
  json: string;
  succeed(): void;
  fail(text: string): void;
}

/** A save system over the fake host whose `write_save` answers are held until the test releases them. */
function heldHost() {
  const bridge = createFakeHostBridge();
  const held: HeldWrite[] = [];
  bridge.fake.answer("write_save", (args) =>
    new Promise((resolve, reject) => {
      held.push({ json: String(args.json), succeed: () => resolve(null), fail: (text) => reject(text) });
    }),
  );
  const writes = () => bridge.fake.calls.filter((call) => call.name === "write_save");
  return { bridge, held, writes, system: new SaveSystem(createHostSaveBackend(bridge)) };
}

// Lets every pending promise reaction run.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.useRealTimers();
});

describe("save chain", () => {
  it("sends each write after the previous answer, with the state as it was when asked", async () => {
    const { held, writes, system } = heldHost();
    const state = createDefaultSave(10);
    const first = system.save(state);
    const firstText = serializeSave(state);
    state.coins = 5;
    const second = system.save(state);
    const secondText = serializeSave(state);
    state.coins = 7;

    await settle();
    expect(writes().map((call) => call.args)).toEqual([{ json: firstText }]);
    held[0]?.succeed();
    await first;
    await settle();
    expect(writes().map((call) => call.args)).toEqual([{ json: firstText }, { json: secondText }]);
    held[1]?.succeed();
    await expect(second).resolves.toBeUndefined();
    expect(JSON.parse(secondText).coins).toBe(5);
  });

  it("fails only the caller whose write the host refused", async () => {
    const { held, writes, system } = heldHost();
    const state = createDefaultSave(10);
    const first = system.save(state);
    const second = system.save(state);
    await settle();
    held[0]?.fail("Invalid save payload");
    await expect(first).rejects.toBe("Invalid save payload");
    await settle();
    expect(writes()).toHaveLength(2);
    held[1]?.succeed();
    await expect(second).resolves.toBeUndefined();
  });

  it("refuses a state that breaks the schema before anything is sent", async () => {
    const { held, writes, system } = heldHost();
    const broken = createDefaultSave(10);
    broken.fish = Array.from({ length: 21 }, () => createFish("guppy", 1, 1));
    expect(() => system.save(broken)).toThrow(ZodError);
    await settle();
    expect(writes()).toHaveLength(0);

    const good = createDefaultSave(10);
    const saved = system.save(good);
    await settle();
    expect(writes().map((call) => call.args)).toEqual([{ json: serializeSave(good) }]);
    held[0]?.succeed();
    await saved;
  });
});

describe("loading", () => {
  it("starts a new player at the current time without writing", async () => {
    vi.useFakeTimers({ now: 1_765_000_000_000, toFake: ["Date"] });
    const { bridge, system } = heldHost();
    const state = await system.load();
    expect(state.lastUpdateAt).toBe(1_765_000_000_000);
    expect(state.fish).toHaveLength(3);
    expect(bridge.fake.calls.map((call) => call.name)).toEqual(["load_save"]);
  });

  it.each<[string, { value: unknown } | { error: string }, unknown]>([
    ["the host's load failure text", { error: "Save corrompido; arquivo preservado para recuperação." }, "Save corrompido; arquivo preservado para recuperação."],
    ["a stored document the page refuses", { value: '{"version":1,"coins":1}' }, ZodError],
    ["a stored text that is not an object", { value: "7" }, new Error("Save inválido.")],
  ])("passes on %s", async (_, answer, expected) => {
    const bridge = createFakeHostBridge({ answers: { load_save: answer } });
    const loading = new SaveSystem(createHostSaveBackend(bridge)).load();
    if (expected === ZodError) await expect(loading).rejects.toBeInstanceOf(ZodError);
    else if (expected instanceof Error) await expect(loading).rejects.toThrow(expected.message);
    else await expect(loading).rejects.toEqual(expected);
  });

  it("reads back what it stored", async () => {
    const stored = createDefaultSave(99);
    const bridge = createFakeHostBridge({ answers: { load_save: { value: serializeSave(stored) } } });
    await expect(new SaveSystem(createHostSaveBackend(bridge)).load()).resolves.toEqual(stored);
  });
});
