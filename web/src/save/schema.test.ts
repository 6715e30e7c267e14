import { describe, expect, it } from "vitest";
import { ZodError } from "zod";
import { createDefaultSave, createFish, isInsideTank, parseSave, serializeSave, type SaveState } from "./schema";

type Doc = Record<string, any>;

/** A new player's document as plain JSON, changed by `edit`, as stored text. */
function stored(edit: (doc: Doc) => void = () => {}): string {
  const doc = JSON.parse(serializeSave(createDefaultSave(1_700_000_000_000))) as Doc;
  edit(doc);
  return JSON.stringify(doc);
}

function fishAt(speciesId: string): Doc {
  return createFish(speciesId, 10, 10);
}

describe("new player's document", () => {
  it("holds the starting tank", () => {
    const state = createDefaultSave(1234);
    expect(state).toMatchObject({
      version: 1, coins: 1000, aquariumSize: "SMALL", waterType: "freshwater", waterQuality: 100,
      glassCleanliness: 100, temperature: 25, lighting: "WHITE", ownedItems: ["light:WHITE", "tank:SMALL"],
      lastUpdateAt: 1234,
      settings: { windowPosition: null, lockWindowPosition: false, sound: true, music: false, animations: true,
        runOnStartup: false, alwaysOnTop: true, fpsLimit: 30, pixelScale: 2, language: "pt-BR", tutorialStep: 0 },
    });
    expect(state.fish.map((f) => [f.definitionId, f.x, f.y])).toEqual([["neon_tetra", 48, 25], ["neon_tetra", 83, 38], ["guppy", 114, 22]]);
    expect(state.decorations.map((d) => [d.type, d.x, d.y, d.width, d.height, d.layer, d.solid])).toEqual([
      ["common_rock", 64, 52, 24, 20, "MID", true],
      ["driftwood", 104, 52, 24, 20, "MID", true],
      ["amazon_sword", 16, 40, 16, 32, "BACK", false],
      ["vallisneria", 132, 40, 16, 32, "BACK", false],
      ["cabomba", 40, 40, 16, 32, "BACK", false],
      ["bubble_diffuser", 4, 52, 24, 20, "MID", false],
    ]);
    expect(state.inventory.map((row) => [row.definitionId, row.quantity])).toEqual([
      ...state.decorations.map((d) => [d.type, 1]), ["food:flakes", 100],
    ]);
    expect(state.inventory.slice(0, 6).map((row) => row.inventoryId)).toEqual(state.decorations.map((d) => d.inventoryId));
    const ids = [...state.fish.map((f) => f.instanceId), ...state.decorations.flatMap((d) => [d.id, d.inventoryId]), ...state.inventory.map((r) => r.inventoryId)];
    expect(new Set(ids).size).toBe(3 + 12 + 1);
  });

  it("makes fish from the arguments", () => {
    expect(createFish("betta", 80, 26.5)).toEqual({
      instanceId: expect.stringMatching(/^[0-9a-f-]{36}$/), definitionId: "betta", x: 80, y: 26.5, direction: 1, speed: 12,
      hunger: 0, health: 100, age: 0, size: 1, targetX: 80, targetY: 26.5, state: "IDLE",
    });
  });

  it("survives writing and reading unchanged, in the same key order", () => {
    const state = createDefaultSave(1_700_000_000_000);
    const text = serializeSave(state);
    expect(text.startsWith('{"version":1,"coins":')).toBe(true);
    expect(text.endsWith('"language":"pt-BR","tutorialStep":0}}')).toBe(true);
    const back = parseSave(text);
    expect(back).toEqual(state);
    expect(JSON.stringify(back)).toBe(JSON.stringify(state));
    expect(serializeSave(back)).toBe(text);
  });

  it("writes keys in document order whatever the live order, without unknown keys", () => {
    const state = createDefaultSave(5);
    const shuffled: Doc = { extra: 1, ...Object.fromEntries(Object.entries(state).reverse()) };
    shuffled.settings = { zz: true, ...state.settings, windowPosition: { monitor: "DP-1", y: 2, x: 1 } };
    const text = serializeSave(shuffled as SaveState);
    expect(text).not.toContain("extra");
    expect(text).not.toContain("zz");
    expect(text).toContain('"windowPosition":{"x":1,"y":2,"monitor":"DP-1"}');
    expect(Object.keys(JSON.parse(text))).toEqual(["version", "coins", "aquariumSize", "waterType", "waterQuality",
      "glassCleanliness", "temperature", "lighting", "fish", "decorations", "inventory", "ownedItems", "lastUpdateAt", "settings"]);
  });

  it.each<[string, (s: Doc) => void]>([
    ["a temperature of 31", (s) => { s.temperature = 31; }],
    ["21 fish", (s) => { s.fish = Array.from({ length: 21 }, () => fishAt("guppy")); }],
    ["infinite coins", (s) => { s.coins = Infinity; }],
    ["NaN coins", (s) => { s.coins = NaN; }],
    ["a hunger above 100", (s) => { s.fish[0].hunger = 100.5; }],
  ])("refuses to write %s", (_, edit) => {
    const state = createDefaultSave(5) as Doc;
    edit(state);
    expect(() => serializeSave(state as SaveState)).toThrow(ZodError);
  });
});

describe("reading a stored document", () => {
  const message = (text: string) => {
    try {
      parseSave(text);
      return "ok";
    } catch (error) {
      return error instanceof ZodError ? "schema" : error instanceof SyntaxError ? "syntax" : (error as Error).message;
    }
  };

  const invalidObjects = "Save contém objetos inválidos.";
  const capacity = "Save excede a capacidade.";
  const duplicates = "IDs duplicados no save.";
  const inventory = "Inventário inconsistente.";

  it.each<[string, string, string]>([
    ["text that is not JSON", "{version:1}", "syntax"],
    ["a trailing comma", stored().replace(/}$/, ",}"), "syntax"],
    ["a number", "42", "Save inválido."],
    ["a string", '"save"', "Save inválido."],
    ["null", "null", "Save inválido."],
    ["false", "false", "Save inválido."],
    ["a list", "[]", "schema"],
    ["version 2", stored((d) => { d.version = 2; }), "schema"],
    ["version as text", stored((d) => { d.version = "1"; }), "schema"],
    ["a missing coins", stored((d) => { delete d.coins; }), "schema"],
    ["negative coins", stored((d) => { d.coins = -0.5; }), "schema"],
    ["fractional coins", stored((d) => { d.coins = 10.25; }), "ok"],
    ["an unknown tank size", stored((d) => { d.aquariumSize = "HUGE"; }), "schema"],
    ["a temperature of 17.9", stored((d) => { d.temperature = 17.9; }), "schema"],
    ["a water quality of 100.1", stored((d) => { d.waterQuality = 100.1; }), "schema"],
    ["a fish direction of 0", stored((d) => { d.fish[0].direction = 0; }), "schema"],
    ["a fish size of 0", stored((d) => { d.fish[0].size = 0; }), "schema"],
    ["an unknown fish state", stored((d) => { d.fish[0].state = "SLEEP"; }), "schema"],
    ["a FRONT decoration", stored((d) => { d.decorations[0].layer = "FRONT"; }), "ok"],
    ["a fractional inventory quantity", stored((d) => { d.inventory[6].quantity = 1.5; }), "schema"],
    ["a fps limit of 45", stored((d) => { d.settings.fpsLimit = 45; }), "schema"],
    ["a pixel scale of 5", stored((d) => { d.settings.pixelScale = 5; }), "schema"],
    ["a tutorial step of 5", stored((d) => { d.settings.tutorialStep = 5; }), "schema"],
    ["an unknown language", stored((d) => { d.settings.language = "es"; }), "schema"],
    ["a position without monitor", stored((d) => { d.settings.windowPosition = { x: 10, y: 20 }; }), "ok"],
    ["a position with a null monitor", stored((d) => { d.settings.windowPosition = { x: 10, y: 20, monitor: null }; }), "schema"],
    ["a fractional position", stored((d) => { d.settings.windowPosition = { x: 1.5, y: 0 }; }), "schema"],
    ["a position past 32 bits", stored((d) => { d.settings.windowPosition = { x: 2147483648, y: 0 }; }), "schema"],
    ["the most negative position", stored((d) => { d.settings.windowPosition = { x: -2147483648, y: 2147483647 }; }), "ok"],
    ["2001 owned items", stored((d) => { d.ownedItems = Array.from({ length: 2001 }, () => "x"); }), "schema"],
    ["an unknown species", stored((d) => { d.fish[0].definitionId = "shark"; }), invalidObjects],
    ["an inherited name as species", stored((d) => { d.fish[0].definitionId = "constructor"; }), invalidObjects],
    ["an unknown decoration", stored((d) => { d.decorations[0].type = "toString"; d.inventory[0].definitionId = "toString"; }), invalidObjects],
    ["a decoration at x 2", stored((d) => { d.decorations[0].x = 2; }), invalidObjects],
    ["a decoration at y 7", stored((d) => { d.decorations[0].y = 7; }), invalidObjects],
    ["a decoration past the right edge", stored((d) => { d.decorations[0].x = 133; }), invalidObjects],
    ["a decoration on the right edge", stored((d) => { d.decorations[0].x = 132; }), "ok"],
    ["a decoration below the floor line", stored((d) => { d.decorations[0].y = 55; }), invalidObjects],
    ["a decoration on the floor line", stored((d) => { d.decorations[0].y = 54; }), "ok"],
    ["seven fish in SMALL", stored((d) => { d.fish.push(...[1, 2, 3, 4].map(() => fishAt("guppy"))); }), capacity],
    ["seven fish in MEDIUM", stored((d) => { d.aquariumSize = "MEDIUM"; d.fish.push(...[1, 2, 3, 4].map(() => fishAt("guppy"))); }), "ok"],
    ["21 fish in LARGE", stored((d) => { d.aquariumSize = "LARGE"; d.fish = Array.from({ length: 21 }, () => fishAt("guppy")); }), "schema"],
    ["an unknown species beyond capacity", stored((d) => { d.fish.push(...[1, 2, 3, 4].map(() => fishAt("shark"))); }), invalidObjects],
    ["capacity before a repeated id", stored((d) => { d.fish.push(...[1, 2, 3].map(() => fishAt("guppy")), d.fish[0]); }), capacity],
    ["a repeated fish id", stored((d) => { d.fish[1].instanceId = d.fish[0].instanceId; }), duplicates],
    ["a repeated decoration id", stored((d) => { d.decorations[1].id = d.decorations[0].id; }), duplicates],
    ["a repeated inventory id", stored((d) => { d.inventory[6].inventoryId = d.inventory[0].inventoryId; }), duplicates],
    ["one id shared by a fish and a decoration", stored((d) => { d.fish[0].instanceId = d.decorations[0].id; }), "ok"],
    ["a repeated id before a broken inventory", stored((d) => { d.fish[1].instanceId = d.fish[0].instanceId; d.inventory.pop(); d.inventory.shift(); }), duplicates],
    ["a decoration without its row", stored((d) => { d.inventory.shift(); }), inventory],
    ["a decoration of another type than its row", stored((d) => { d.inventory[0].definitionId = "dark_rock"; }), inventory],
    ["two decorations on a row of one", stored((d) => { d.decorations[1].inventoryId = d.decorations[0].inventoryId; }), inventory],
    ["two decorations on a row of two", stored((d) => {
      d.decorations[1].inventoryId = d.decorations[0].inventoryId;
      d.decorations[1].type = d.decorations[0].type;
      d.inventory[0].quantity = 2;
    }), "ok"],
    ["a row of quantity 0 under a decoration", stored((d) => { d.inventory[0].quantity = 0; }), inventory],
  ])("%s", (_, text, expected) => {
    expect(message(text)).toBe(expected);
  });

  it("fills defaults and drops unknown keys at every level", () => {
    const state = parseSave(stored((d) => {
      delete d.waterType;
      delete d.settings.windowPosition;
      delete d.settings.lockWindowPosition;
      d.cheat = true;
      d.fish[0].colour = "red";
      d.settings.theme = "dark";
    }));
    expect(state.waterType).toBe("freshwater");
    expect(state.settings.windowPosition).toBeNull();
    expect(state.settings.lockWindowPosition).toBe(false);
    const text = serializeSave(state);
    for (const key of ["cheat", "colour", "theme"]) expect(text).not.toContain(key);
  });

  it.each<[string, (d: Doc) => void, Partial<Record<string, unknown>> | "schema"]>([
    ["no version and no settings", (d) => { delete d.version; delete d.settings; }, {}],
    ["version 0 and no settings", (d) => { d.version = 0; delete d.settings; }, {}],
    ["version 0 with music on", (d) => { d.version = 0; d.settings = { music: true }; }, { music: true }],
    ["no version and null settings", (d) => { delete d.version; d.settings = null; }, {}],
    ["no version and settings as text", (d) => { delete d.version; d.settings = "loud"; }, {}],
    ["no version with an invalid stored setting", (d) => { delete d.version; d.settings = { fpsLimit: 45 }; }, "schema"],
    ["version 1 without settings", (d) => { delete d.settings; }, "schema"],
  ])("migrates a document with %s", (_, edit, expected) => {
    const text = stored((d) => {
      d.settings = { ...d.settings, music: false };
      edit(d);
    });
    if (expected === "schema") {
      expect(() => parseSave(text)).toThrow(ZodError);
      return;
    }
    const state = parseSave(text);
    expect(state.version).toBe(1);
    expect(state.settings).toEqual({ ...createDefaultSave(0).settings, ...expected });
  });
});

describe("isInsideTank", () => {
  it.each([
    ["SMALL", 4, 8, 152, 66, true],
    ["SMALL", 3, 8, 24, 20, false],
    ["SMALL", 4, 7, 24, 20, false],
    ["SMALL", 133, 8, 24, 20, false],
    ["SMALL", 4, 55, 24, 20, false],
    ["MEDIUM", 202, 74, 24, 20, true],
    ["LARGE", 282, 99, 24, 20, true],
    ["LARGE", 283, 99, 24, 20, false],
  ] as const)("in %s, x %d y %d size %dx%d: %s", (aquariumSize, x, y, width, height, inside) => {
    expect(isInsideTank({ x, y, width, height }, { aquariumSize })).toBe(inside);
  });
});
