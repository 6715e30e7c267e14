import { describe, expect, it } from "vitest";
import { createDefaultSave, createFish, type SaveState } from "../save/schema";
import {
  assertSpeciesEligible,
  computeSalePrice,
  eligibilityProblem,
  filterShopItems,
  fishSaleInfo,
  purchaseItem,
  sellFish,
  setWaterType,
  shopItems,
  type SaleFishSystem,
  type ShopCategory,
} from "./shop";
import { speciesCatalog, type SpeciesDefinition } from "../catalog";
import { failureText, type Language } from "../text";

function newState(edit: (state: SaveState) => void = () => {}): SaveState {
  const state = createDefaultSave(0);
  edit(state);
  return state;
}

function species(id: string): SpeciesDefinition {
  const definition = speciesCatalog[id];
  if (!definition) throw new Error(`no species ${id}`);
  return definition;
}

/** Runs a rule that must refuse; answers what a player of that language reads, and checks that it changed nothing. */
function refusal(state: SaveState, rule: (state: SaveState) => void, language: Language = "pt-BR"): string {
  const before = structuredClone(state);
  let message = "no error";
  try {
    rule(state);
  } catch (error) {
    message = failureText(error, language);
  }
  expect(state).toEqual(before);
  return message;
}

describe("shop list", () => {
  it("holds 71 items in shop order", () => {
    expect(shopItems).toHaveLength(71);
    expect(new Set(shopItems.map((item) => item.id)).size).toBe(71);
    const ids = shopItems.map((item) => item.id);
    expect(ids.slice(0, 10)).toEqual(["fish:betta", "fish:guppy", "fish:neon_tetra", "fish:angelfish", "fish:clownfish",
      "fish:discus", "fish:corydoras", "fish:molly", "fish:platy", "fish:zebra_danio"]);
    expect(shopItems.slice(0, 10).map((item) => item.price)).toEqual([220, 100, 80, 280, 250, 320, 140, 130, 120, 100]);
    expect([ids[10], ids[52]]).toEqual(["amazon_sword", "bubble_diffuser"]);
    expect(ids.slice(53)).toEqual(["light:WHITE", "light:WARM", "light:BLUE", "light:AQUA", "light:GREEN", "light:PURPLE",
      "light:SUNSET", "tank:MEDIUM", "tank:LARGE", "food:flakes", "food:micro_flakes", "food:micro_granules",
      "food:medium_flakes", "food:granules", "food:soft_granules", "food:bottom_tablet", "food:vegetable_flakes",
      "food:omnivore_flakes"]);
    expect(shopItems.slice(53, 60).map((item) => item.price)).toEqual([0, 80, 80, 80, 80, 100, 120]);
  });

  it.each([
    ["fish:betta", { name: "Betta", icon: "fish/betta/swim.png", price: 220, category: "fish", requirements: { pt: "Espaço para mais um peixe" } }],
    ["anubias", { name: "Anubias", icon: "decor/plants/anubias.png", price: 45, category: "plants", requirements: { pt: "Espaço no inventário" } }],
    ["castle", { name: "castle", icon: "decor/objects/castle.png", price: 76, category: "objects", requirements: { pt: "Espaço no inventário" } }],
    ["light:AQUA", { name: "Água-marinha", icon: "ui/light.png", price: 80, category: "lighting", requirements: { pt: "Compra única" } }],
    ["tank:MEDIUM", { name: "MEDIUM", icon: "ui/tank.png", price: 750, category: "tanks", requirements: { pt: "Requer SMALL" } }],
    ["tank:LARGE", { name: "LARGE", icon: "ui/tank.png", price: 1500, category: "tanks", requirements: { pt: "Requer MEDIUM" } }],
    ["food:micro_flakes", { name: "micro flakes", icon: "food/food.png", price: 25, category: "food", requirements: { pt: "50 porções" } }],
  ])("has the row %s", (id, fields) => {
    expect(shopItems.find((item) => item.id === id)).toEqual({ id, ...fields });
  });

  it.each<[ShopCategory, number]>([
    ["fish", 10], ["freshwater", 9], ["saltwater", 1], ["other_animals", 0], ["plants", 12],
    ["natural", 23], ["objects", 8], ["lighting", 7], ["tanks", 2], ["food", 9],
  ])("lists %s with %d items", (category, count) => {
    const listed = filterShopItems(category);
    expect(listed).toHaveLength(count);
    expect(listed).toEqual(shopItems.filter((item) => listed.includes(item)));
  });

  it("lists the clownfish alone under salt water and nothing under an unknown category", () => {
    expect(filterShopItems("saltwater").map((item) => item.id)).toEqual(["fish:clownfish"]);
    expect(filterShopItems("freshwater").map((item) => item.id)).not.toContain("fish:clownfish");
    expect(filterShopItems("reptiles" as ShopCategory)).toEqual([]);
  });
});

describe("sale price", () => {
  it.each([[80, 40], [81, 40], [0, 0], [1, 0], [220, 110], [99.9, 49]])("of %d is %d", (price, sale) => {
    expect(computeSalePrice(price)).toBe(sale);
  });

  it.each([-1, Number.NaN, Number.POSITIVE_INFINITY])("refuses %d", (price) => {
    expect(() => computeSalePrice(price)).toThrow("Preço de compra inválido.");
  });

  it("brings half of each species on sale", () => {
    const sales = Object.fromEntries(filterShopItems("fish").map((item) => {
      const id = item.id.slice("fish:".length);
      const state = newState((s) => { s.fish = [createFish(id, 1, 1)]; });
      return [id, fishSaleInfo(state, state.fish[0]?.instanceId ?? "").salePrice];
    }));
    expect(sales).toEqual({ betta: 110, guppy: 50, neon_tetra: 40, angelfish: 140, clownfish: 125, discus: 160,
      corydoras: 70, molly: 65, platy: 60, zebra_danio: 50 });
  });
});

describe("eligibility", () => {
  const bigFish: SpeciesDefinition = { ...species("betta"), minimumTankSize: "MEDIUM" };
  const saltTank = (s: SaveState) => { s.waterType = "saltwater"; };

  it.each<[string, SpeciesDefinition, (s: SaveState) => void, string | undefined, string | undefined]>([
    ["a species in development", species("gourami"), () => {}, "Este animal ainda não está disponível.", "This animal is not available yet."],
    ["a development species of the other water", species("blue_tang"), () => {}, "Este animal ainda não está disponível.", "This animal is not available yet."],
    ["a salt-water fish in fresh water", species("clownfish"), () => {}, "Esta espécie precisa de um aquário de água salgada.", "This species needs a saltwater aquarium."],
    ["a fresh-water fish in salt water", species("neon_tetra"), saltTank, "Esta espécie precisa de um aquário de água doce.", "This species needs a freshwater aquarium."],
    ["a big fish in SMALL", bigFish, () => {}, "Requer aquário MEDIUM.", "Requires tank MEDIUM."],
    ["a big fish in MEDIUM", bigFish, (s) => { s.aquariumSize = "MEDIUM"; }, undefined, undefined],
    ["a big fish in LARGE", bigFish, (s) => { s.aquariumSize = "LARGE"; }, undefined, undefined],
    ["a clownfish in salt water", species("clownfish"), saltTank, undefined, undefined],
  ])("of %s", (_, definition, edit, portuguese, inEnglish) => {
    const problem = eligibilityProblem(newState(edit), definition);
    expect(problem && [failureText(problem, "pt-BR"), failureText(problem, "en")]).toEqual(portuguese && [portuguese, inEnglish]);
  });

  it("names unknown species, inherited names included", () => {
    for (const id of ["shark", "constructor"]) {
      expect(() => assertSpeciesEligible(newState(), id)).toThrow("Espécie desconhecida.");
    }
    expect(refusal(newState(), (s) => assertSpeciesEligible(s, "clownfish"), "en")).toBe("This species needs a saltwater aquarium.");
    expect(() => assertSpeciesEligible(newState(), "guppy")).not.toThrow();
  });
});

describe("water type change", () => {
  it.each<[string, (s: SaveState) => void, string, string]>([
    ["an unknown water type", () => {}, "brackish", "Tipo de água inválido."],
    ["salt water with neon tetras", () => {}, "saltwater", "Existem animais de água doce neste aquário."],
    ["fresh water with a clownfish", (s) => { s.waterType = "saltwater"; s.fish = [createFish("clownfish", 1, 1), createFish("guppy", 1, 1)]; }, "freshwater", "Existem animais de água salgada neste aquário."],
  ])("refuses %s", (_, edit, water, message) => {
    expect(refusal(newState(edit), (s) => setWaterType(s, water))).toBe(message);
  });

  it("speaks English when asked and names the first misfit's water", () => {
    const state = newState((s) => { s.fish.push(createFish("clownfish", 1, 1)); });
    expect(refusal(state, (s) => setWaterType(s, "saltwater"), "en")).toBe("There are freshwater animals in this aquarium.");
    state.waterType = "saltwater";
    expect(refusal(state, (s) => setWaterType(s, "freshwater"), "en")).toBe("There are saltwater animals in this aquarium.");
  });

  it("switches an empty tank and leaves the rest alone", () => {
    const state = newState((s) => { s.fish = []; s.waterQuality = 40; });
    const before = structuredClone(state);
    setWaterType(state, "saltwater");
    expect(state).toEqual({ ...before, waterType: "saltwater" });
    setWaterType(state, "saltwater");
    expect(state.waterType).toBe("saltwater");
  });
});

describe("purchase", () => {
  it.each<[string, (s: SaveState) => void, string, string]>([
    ["an unknown item", () => {}, "fish:shark", "Item desconhecido."],
    ["the starting tank", () => {}, "tank:SMALL", "Item desconhecido."],
    ["a species in development", () => {}, "fish:gourami", "Item desconhecido."],
    ["too few coins", (s) => { s.coins = 79.99; }, "fish:neon_tetra", "Moedas insuficientes."],
    ["too few coins before the tank order", (s) => { s.coins = 100; }, "tank:LARGE", "Moedas insuficientes."],
    ["a salt-water fish before the fish count", (s) => { s.fish.push(...[1, 2, 3].map(() => createFish("guppy", 1, 1))); }, "fish:clownfish", "Esta espécie precisa de um aquário de água salgada."],
    ["a seventh fish in SMALL", (s) => { s.fish.push(...[1, 2, 3].map(() => createFish("guppy", 1, 1))); }, "fish:guppy", "Aquário cheio. Compre uma expansão."],
    ["a thirteenth fish in MEDIUM", (s) => { s.aquariumSize = "MEDIUM"; s.fish = Array.from({ length: 12 }, () => createFish("guppy", 1, 1)); }, "fish:guppy", "Aquário cheio. Compre uma expansão."],
    ["LARGE while SMALL", (s) => { s.coins = 5000; }, "tank:LARGE", "Compre as expansões em ordem."],
    ["LARGE while LARGE", (s) => { s.coins = 5000; s.aquariumSize = "LARGE"; }, "tank:LARGE", "Compre as expansões em ordem."],
    ["MEDIUM while MEDIUM", (s) => { s.aquariumSize = "MEDIUM"; }, "tank:MEDIUM", "Compre as expansões em ordem."],
    ["MEDIUM while LARGE", (s) => { s.aquariumSize = "LARGE"; }, "tank:MEDIUM", "Compre as expansões em ordem."],
    ["the white light owned from the start", () => {}, "light:WHITE", "Você já possui esta iluminação."],
    ["a light bought before", (s) => { s.ownedItems.push("light:BLUE"); }, "light:BLUE", "Você já possui esta iluminação."],
    ["a new row in a full inventory", (s) => { fillInventory(s); }, "castle", "Inventário cheio."],
    ["a new food row in a full inventory", (s) => { fillInventory(s); }, "food:granules", "Inventário cheio."],
    ["a tank with the owned list full", (s) => { fillOwned(s); }, "tank:MEDIUM", "Limite de itens comprados atingido."],
    ["a light with the owned list full", (s) => { fillOwned(s); }, "light:BLUE", "Limite de itens comprados atingido."],
  ])("refuses %s", (_, edit, itemId, message) => {
    expect(refusal(newState(edit), (s) => purchaseItem(s, itemId))).toBe(message);
  });

  it("keeps Portuguese-only messages in English", () => {
    const state = newState((s) => { s.coins = 0; });
    expect(refusal(state, (s) => purchaseItem(s, "fish:guppy"), "en")).toBe("Moedas insuficientes.");
  });

  /** Fills the owned list up to the save document's bound, with entries that a bought item never matches. */
  function fillOwned(state: SaveState): void {
    while (state.ownedItems.length < 2000) state.ownedItems.push(`old:${state.ownedItems.length}`);
  }

  function fillInventory(state: SaveState): void {
    while (state.inventory.length < 2000) {
      state.inventory.push({ inventoryId: crypto.randomUUID(), definitionId: "dark_rock", quantity: 1 });
    }
  }

  it("buys a fish at the tank's centre column and a third of its height, with the exact balance", () => {
    const state = newState((s) => { s.coins = 80; });
    purchaseItem(state, "fish:neon_tetra");
    expect(state.coins).toBe(0);
    expect(state.fish).toHaveLength(4);
    expect(state.fish[3]).toMatchObject({ definitionId: "neon_tetra", x: 80, y: 80 / 3, state: "IDLE" });
  });

  it("expands in order, moving decorations with the floor and keeping fish in place", () => {
    const state = newState((s) => { s.coins = 3000; s.fish.push(...[1, 2, 3].map(() => createFish("guppy", 1, 1))); });
    const decorationYs = state.decorations.map((piece) => piece.y);
    const fishPlaces = state.fish.map((fish) => [fish.x, fish.y]);

    purchaseItem(state, "tank:MEDIUM");
    expect(state.aquariumSize).toBe("MEDIUM");
    expect(state.decorations.map((piece) => piece.y)).toEqual(decorationYs.map((y) => y + 20));
    expect(state.fish.map((fish) => [fish.x, fish.y])).toEqual(fishPlaces);
    expect(state.ownedItems).toEqual(["light:WHITE", "tank:SMALL", "tank:MEDIUM"]);
    expect(state.coins).toBe(2250);

    purchaseItem(state, "fish:guppy");
    expect(state.fish.at(-1)).toMatchObject({ x: 115, y: 100 / 3 });

    purchaseItem(state, "tank:LARGE");
    expect(state.aquariumSize).toBe("LARGE");
    expect(state.decorations.map((piece) => piece.y)).toEqual(decorationYs.map((y) => y + 45));
    expect(state.ownedItems.at(-1)).toBe("tank:LARGE");
    expect(state.coins).toBe(2250 - 100 - 1500);
  });

  it("switches a bought light on and owns it", () => {
    const state = newState();
    purchaseItem(state, "light:SUNSET");
    expect(state).toMatchObject({ lighting: "SUNSET", coins: 880, ownedItems: ["light:WHITE", "tank:SMALL", "light:SUNSET"] });
  });

  it.each<[string, (s: SaveState) => void, string, number, number]>([
    ["a decoration already owned", () => {}, "common_rock", 2, 7],
    ["a new decoration", () => {}, "castle", 1, 8],
    ["flakes", () => {}, "food:flakes", 150, 7],
    ["a new food", () => {}, "food:bottom_tablet", 50, 8],
    ["a decoration owned in a full inventory", (s) => { fillInventory(s); }, "common_rock", 2, 2000],
  ])("adds %s to the inventory", (_, edit, itemId, quantity, rows) => {
    const state = newState(edit);
    const coins = state.coins;
    purchaseItem(state, itemId);
    const matching = state.inventory.filter((row) => row.definitionId === itemId);
    expect(matching.map((row) => row.quantity)).toEqual([quantity]);
    expect(state.inventory).toHaveLength(rows);
    expect(state.coins).toBe(coins - (shopItems.find((item) => item.id === itemId)?.price ?? NaN));
    expect(state.decorations).toHaveLength(6);
  });
});

describe("fish sale", () => {
  interface Motion { vx: number }

  /** The fish system's removal as the tank runs it: the fish and its motion record go. */
  function fishSystem(state: SaveState): SaleFishSystem<Motion> {
    const motion = new Map<string, Motion>(state.fish.map((fish, i) => [fish.instanceId, { vx: i }]));
    return {
      motion,
      remove(s, instanceId) {
        const index = s.fish.findIndex((fish) => fish.instanceId === instanceId);
        if (index < 0) throw new Error("Peixe não encontrado no aquário.");
        s.fish.splice(index, 1);
        motion.delete(instanceId);
      },
    };
  }

  it("pays half the price once the save has been made without the fish", async () => {
    const state = newState();
    const system = fishSystem(state);
    const sold = state.fish[1];
    const seen: unknown[] = [];
    const price = await sellFish(state, sold?.instanceId ?? "", system, async () => {
      seen.push(state.fish.length, state.coins, system.motion.has(sold?.instanceId ?? ""));
    });
    expect(price).toBe(40);
    expect(seen).toEqual([2, 1040, false]);
    expect(state.coins).toBe(1040);
  });

  it("puts everything back when the save fails", async () => {
    const state = newState();
    const system = fishSystem(state);
    const before = structuredClone(state);
    const sold = state.fish[1]?.instanceId ?? "";
    const failure = "Invalid save payload";
    const sale = sellFish(state, sold, system, () => Promise.reject(failure));
    await expect(sale).rejects.toThrow("Não foi possível salvar a venda. O peixe foi devolvido ao aquário.");
    await expect(sale).rejects.toHaveProperty("cause", failure);
    expect(state).toEqual(before);
    expect(system.motion.get(sold)).toEqual({ vx: 1 });
  });

  it("returns the fish at the end when the tank shrank meanwhile, without inventing motion", async () => {
    const state = newState();
    const system = fishSystem(state);
    const sold = state.fish[2]?.instanceId ?? "";
    system.motion.delete(sold);
    const sale = sellFish(state, sold, system, async () => {
      state.fish.splice(0, 2);
      throw new Error("disk full");
    });
    await expect(sale).rejects.toThrow("Não foi possível salvar a venda.");
    expect(state.fish.map((fish) => fish.instanceId)).toEqual([sold]);
    expect(system.motion.has(sold)).toBe(false);
  });

  it.each<[string, (s: SaveState) => string, string]>([
    ["an unknown fish", () => "nobody", "Peixe não encontrado ou identificador inválido."],
    ["a fish id carried twice", (s) => { const twin = { ...s.fish[0]! }; s.fish.push(twin); return twin.instanceId; }, "Peixe não encontrado ou identificador inválido."],
    ["a fish of an unknown species", (s) => { s.fish[0]!.definitionId = "shark"; return s.fish[0]!.instanceId; }, "Espécie desconhecida."],
    ["a negative balance", (s) => { s.coins = -1; return s.fish[0]!.instanceId; }, "Saldo inválido."],
    ["an infinite balance", (s) => { s.coins = Infinity; return s.fish[0]!.instanceId; }, "Saldo inválido."],
  ])("refuses %s", async (_, pick, message) => {
    const state = newState();
    const id = pick(state);
    const before = structuredClone(state);
    let persisted = 0;
    await expect(sellFish(state, id, fishSystem(state), async () => void persisted++)).rejects.toThrow(message);
    expect(state).toEqual(before);
    expect(persisted).toBe(0);
  });
});
