import { describe, expect, it } from "vitest";
import {
  decorationCatalog,
  itemId,
  itemKey,
  lightingCatalog,
  lightingKeys,
  naturalNames,
  objectNames,
  parseSpeciesCatalog,
  plantNames,
  speciesCatalog,
  speciesData,
  tankSizes,
  toDecorationId,
} from "./index";

const species = Object.values(speciesCatalog);
const decorations = Object.values(decorationCatalog);

describe("species catalogue", () => {
  it("holds 38 species in shipped order with the ten on sale first", () => {
    expect(species).toHaveLength(38);
    expect(species.filter((s) => s.releaseStatus === "available").map((s) => s.id)).toEqual([
      "betta", "guppy", "neon_tetra", "angelfish", "clownfish", "discus", "corydoras", "molly", "platy", "zebra_danio",
    ]);
    expect(species.slice(10).every((s) => s.releaseStatus === "development")).toBe(true);
    expect(species.at(-1)?.id).toBe("starfish");
  });

  it("agrees with the catalogue's own counts", () => {
    const count = (test: (s: (typeof species)[number]) => boolean) => species.filter(test).length;
    expect(count((s) => s.waterType === "freshwater")).toBe(22);
    expect(count((s) => s.waterType === "saltwater")).toBe(16);
    expect(count((s) => s.personality === "bottom")).toBe(11);
    expect(count((s) => s.rarity === "rare")).toBe(18);
    expect(count((s) => s.behaviorProfile === s.id)).toBe(9);
    expect(count((s) => s.category === "special")).toBe(9);
    expect(count((s) => s.premium || s.spaceCost !== 1)).toBe(0);
    expect(species.filter((s) => s.releaseStatus === "available" && s.waterType === "saltwater").map((s) => s.id))
      .toEqual(["clownfish"]);
    expect(species.filter((s) => s.releaseStatus === "available" && s.rarity === "rare").map((s) => s.id))
      .toEqual(["angelfish", "clownfish", "discus"]);
  });

  it("stores records in their written key order, without the optional keys", () => {
    const raw = JSON.parse(speciesData) as Record<string, unknown>[];
    const order = ["id", "displayName", "price", "baseSpeed", "foodType", "personality", "adultSize", "waterType",
      "diet", "animalType", "releaseStatus", "premium", "category", "spaceCost", "futureFoodFamilies"];
    for (const record of raw) {
      const keys = Object.keys(record);
      expect(keys.slice(0, order.length)).toEqual(order);
      expect(keys.length === order.length || keys.at(-1) === "behaviorProfile").toBe(true);
    }
    expect(raw.filter((r) => "behaviorProfile" in r)).toHaveLength(28);
  });

  it("builds full definitions for spot rows", () => {
    expect(Object.entries(speciesCatalog.betta ?? {})).toEqual(Object.entries({
      id: "betta", displayName: "Betta", price: 220, waterType: "freshwater", diet: "carnivore", animalType: "fish",
      releaseStatus: "available", premium: false, category: "ornamental", spaceCost: 1,
      futureFoodFamilies: ["carnivore"], behaviorProfile: "basic_swimmer", baseSpeed: 10, foodType: "granules",
      personality: "calm", adultSize: 1,
      species: "Betta", spriteSheet: "fish/betta/swim.png", turnSheet: "fish/betta/turn.png", frameWidth: 32,
      frameHeight: 24, swimFrames: 6, swimFps: 8, speedVariation: 0.3, preferredDepthMin: 0.16,
      preferredDepthMax: 0.66, rarity: "common", maxHunger: 100,
    }));
    expect(speciesCatalog.corydoras).toMatchObject({ foodType: "bottom_tablet", preferredDepthMin: 0.68, preferredDepthMax: 0.82, rarity: "common" });
    expect(speciesCatalog.clownfish).toMatchObject({ price: 250, waterType: "saltwater", foodType: "soft_granules", baseSpeed: 13, rarity: "rare" });
    expect(speciesCatalog.zebra_danio).toMatchObject({ displayName: "Zebra Danio", baseSpeed: 21, adultSize: 0.75, foodType: "micro_flakes" });
    expect(speciesCatalog.goby).toMatchObject({ price: 160, diet: "carnivore", futureFoodFamilies: ["carnivore", "bottom", "marine"], behaviorProfile: "basic_swimmer" });
    expect(speciesCatalog.axolotl).toMatchObject({ animalType: "axolotl", futureFoodFamilies: ["carnivore", "bottom", "axolotl"], behaviorProfile: "axolotl", price: 420 });
    expect(speciesCatalog.aquatic_turtle).toMatchObject({ futureFoodFamilies: ["omnivore", "bottom", "turtle"], baseSpeed: 7 });
    expect(speciesCatalog.starfish).toMatchObject({ animalType: "other", baseSpeed: 3, waterType: "saltwater", adultSize: 0.8 });
    expect(speciesCatalog.hermit_crab).toMatchObject({ animalType: "crustacean", price: 140, baseSpeed: 5 });
  });

  it("names every species' sheets after its id", () => {
    for (const s of species) {
      expect([s.spriteSheet, s.turnSheet]).toEqual([`fish/${s.id}/swim.png`, `fish/${s.id}/turn.png`]);
    }
  });

  it("answers nothing for ids that are not species, inherited names included", () => {
    for (const id of ["unknown", "constructor", "toString", "__proto__", "hasOwnProperty"]) {
      expect(speciesCatalog[id]).toBeUndefined();
      expect(id in speciesCatalog).toBe(false);
    }
  });
});

describe("species records", () => {
  const good = {
    id: "betta", displayName: "Betta", price: 220, baseSpeed: 10, foodType: "granules", personality: "calm",
    adultSize: 1, waterType: "freshwater", diet: "carnivore", animalType: "fish", releaseStatus: "available",
    premium: false, category: "ornamental",
  };

  it.each<[string, Record<string, unknown>]>([
    ["an unknown key", { rarity: "common" }],
    ["a blank displayName", { displayName: "   " }],
    ["an id with a capital", { id: "Betta" }],
    ["an id with a leading digit", { id: "1betta" }],
    ["an id with a hyphen", { id: "neon-tetra" }],
    ["a fractional price", { price: 12.5 }],
    ["a negative price", { price: -1 }],
    ["a zero baseSpeed", { baseSpeed: 0 }],
    ["a zero adultSize", { adultSize: 0 }],
    ["a zero spaceCost", { spaceCost: 0 }],
    ["a price given as text", { price: "220" }],
    ["a null adultSize", { adultSize: null }],
    ["an unknown food type", { foodType: "pellets" }],
    ["an unknown food family", { futureFoodFamilies: ["fungi"] }],
    ["an unknown minimum size", { minimumTankSize: "HUGE" }],
  ])("refuses the catalogue for %s", (_, change) => {
    expect(() => parseSpeciesCatalog([good, { ...good, id: "other", ...change }])).toThrow();
  });

  it("trims names, fills defaults and leaves optional keys absent", () => {
    const [record] = parseSpeciesCatalog([{ ...good, id: "neon_tetra", displayName: "  Betta  " }]);
    expect(record).toMatchObject({ id: "neon_tetra", displayName: "Betta", spaceCost: 1, futureFoodFamilies: [], behaviorProfile: "basic_swimmer" });
    expect(record && "productId" in record).toBe(false);
    expect(record && "minimumTankSize" in record).toBe(false);
  });

  it("names the first repeated id", () => {
    expect(() => parseSpeciesCatalog([good, { ...good, id: "guppy" }, { ...good }, { ...good, id: "guppy" }]))
      .toThrow("ID duplicado no catálogo: betta");
  });
});

describe("decoration catalogue", () => {
  it("holds 43 distinct pieces, plants then natural pieces then objects", () => {
    expect([plantNames.length, naturalNames.length, objectNames.length]).toEqual([12, 23, 8]);
    expect(decorations).toHaveLength(43);
    expect(new Set(decorations.map((d) => d.id)).size).toBe(43);
    expect(decorations.map((d) => d.name)).toEqual([...plantNames, ...naturalNames, ...objectNames]);
    expect([decorations[0]?.id, decorations.at(-1)?.id]).toEqual(["amazon_sword", "bubble_diffuser"]);
  });

  it.each([
    ["amazon_sword", { name: "Amazon Sword", category: "plants", price: 40, width: 16, height: 32, solid: false, asset: "decor/plants/amazon_sword.png", frames: 3, layer: "BACK" }],
    ["elodea", { category: "plants", price: 95 }],
    ["common_rock", { name: "common rock", category: "natural", price: 60, width: 24, height: 20, solid: true, asset: "decor/natural/common_rock.png", frames: 1, layer: "MID" }],
    ["driftwood", { price: 156, solid: true }],
    ["algae_rock", { price: 236 }],
    ["treasure_chest", { category: "objects", price: 60, asset: "decor/objects/treasure_chest.png" }],
    ["bubble_diffuser", { name: "bubble diffuser", price: 116, solid: false, layer: "MID", width: 24, height: 20 }],
  ])("has the row %s", (id, fields) => {
    expect(decorationCatalog[id]).toMatchObject({ id, ...fields });
  });

  it("makes every non-plant but the diffuser solid and keeps assets in their category folder", () => {
    expect(decorations.filter((d) => d.category !== "plants" && !d.solid).map((d) => d.id)).toEqual(["bubble_diffuser"]);
    expect(decorations.filter((d) => d.category === "plants" && d.solid)).toEqual([]);
    for (const d of decorations) expect(d.asset).toBe(`decor/${d.category}/${d.id}.png`);
  });

  it("derives ids from names and finds nothing for food rows", () => {
    expect(toDecorationId("Amazon Sword")).toBe("amazon_sword");
    expect(toDecorationId("submerged statue")).toBe("submerged_statue");
    expect(decorationCatalog["food:flakes"]).toBeUndefined();
    expect("constructor" in decorationCatalog).toBe(false);
  });
});

describe("tank and lighting catalogues", () => {
  it("lists three tank sizes in buying order", () => {
    expect(Object.entries(tankSizes)).toEqual([
      ["SMALL", { width: 160, height: 80, maxFish: 6, maxDecorations: 10, price: 0 }],
      ["MEDIUM", { width: 230, height: 100, maxFish: 12, maxDecorations: 20, price: 750 }],
      ["LARGE", { width: 310, height: 125, maxFish: 20, maxDecorations: 32, price: 1500 }],
    ]);
  });

  it("lists seven lightings in order with spot rows", () => {
    expect(Object.keys(lightingCatalog)).toEqual([...lightingKeys]);
    expect(lightingKeys).toEqual(["WHITE", "WARM", "BLUE", "AQUA", "GREEN", "PURPLE", "SUNSET"]);
    expect(lightingCatalog.WHITE).toEqual({ name: "Branca", color: 0xe2f8ff, water: 0x174d65, price: 0 });
    expect(lightingCatalog.AQUA).toEqual({ name: "Água-marinha", color: 0xafffea, water: 0x125d65, price: 80 });
    expect(lightingCatalog.SUNSET).toEqual({ name: "Pôr do sol", color: 0xffbfa8, water: 0x665058, price: 120 });
    expect(lightingCatalog.PURPLE.price).toBe(100);
  });
});

describe("item ids", () => {
  it.each([
    { kind: "fish", key: "neon_tetra", id: "fish:neon_tetra" },
    { kind: "tank", key: "MEDIUM", id: "tank:MEDIUM" },
    { kind: "light", key: "AQUA", id: "light:AQUA" },
    { kind: "food", key: "micro_flakes", id: "food:micro_flakes" },
  ] as const)("writes and reads $id", ({ kind, key, id }) => {
    expect(itemId(kind, key)).toBe(id);
    expect(itemKey(kind, id)).toBe(key);
  });

  it.each([
    { case: "a decoration's bare id", kind: "food", id: "castle" },
    { case: "an id of another kind", kind: "tank", id: "light:WHITE" },
    { case: "a tank size that does not exist", kind: "tank", id: "tank:HUGE" },
    { case: "a food type that does not exist", kind: "food", id: "food:worms" },
    { case: "a prefix of another case", kind: "light", id: "Light:WHITE" },
  ] as const)("reads no key from $case", ({ kind, id }) => {
    expect(itemKey(kind, id)).toBeUndefined();
  });

  it("leaves a species id to the species catalogue", () => {
    expect(itemKey("fish", "fish:kraken")).toBe("kraken");
  });
});
