// The shop and the economy: what is sold and how it is listed, and the rules of a purchase, of a sale and of a
// change of the water type, with the eligibility of a species for the tank. The catalogues hold the data.
import {
  decorationCatalog,
  foodDisplayName,
  foodIcon,
  foodPortionsPerPack,
  foodPrice,
  foodTypes,
  itemId,
  itemKey,
  lightingCatalog,
  lightingKeys,
  speciesCatalog,
  tankSizeKeys,
  tankOf,
  tankSizeRank,
  tankSizes,
  waterTypes,
  type DecorationCategory,
  type SpeciesDefinition,
  type WaterType,
} from "../catalog";
import { createFish, maxInventoryRows, maxOwnedItems, type FishInstance, type SaveState } from "../save/schema";
import { PageError, words, type Word } from "../text";

export const shopCategories = [
  "fish",
  "freshwater",
  "saltwater",
  "other_animals",
  "plants",
  "natural",
  "objects",
  "lighting",
  "tanks",
  "food",
] as const;
export type ShopCategory = (typeof shopCategories)[number];

export interface ShopItem {
  readonly id: string;
  readonly name: string;
  readonly icon: string;
  readonly price: number;
  readonly category: "fish" | DecorationCategory | "lighting" | "tanks" | "food";
  /** Tooltip only; the purchase makes its own checks. */
  readonly requirements: Word;
}

export interface FishSaleInfo {
  readonly fish: FishInstance;
  readonly definition: SpeciesDefinition;
  /** The species' catalogue price today; what the player paid is not recorded. */
  readonly purchasePrice: number;
  readonly salePrice: number;
}

/** The part of the fish system that a sale uses: the motion records and the removal of a fish. */
export interface SaleFishSystem<Motion> {
  readonly motion: Map<string, Motion>;
  remove(state: SaveState, instanceId: string): void;
}

/** A purchase that would push the owned list past what the save document holds; every later save would fail. */
function assertRoomToOwn(state: SaveState): void {
  if (state.ownedItems.length >= maxOwnedItems) throw new PageError("ownedItemsFull");
}

export function computeSalePrice(purchasePrice: number): number {
  if (!Number.isFinite(purchasePrice) || purchasePrice < 0) throw new PageError("invalidPurchasePrice");
  return Math.floor(purchasePrice / 2);
}

/** Why the species cannot join this tank, or undefined when it can. */
export function eligibilityProblem(state: SaveState, species: SpeciesDefinition): PageError | undefined {
  if (species.releaseStatus !== "available") return new PageError("animalNotAvailable");
  if (species.waterType !== state.waterType) return new PageError("speciesNeedsWater", species.waterType);
  const minimum = species.minimumTankSize;
  if (minimum !== undefined && tankSizeRank(state.aquariumSize) < tankSizeRank(minimum)) {
    return new PageError("requiresTank", minimum);
  }
  return undefined;
}

export function assertSpeciesEligible(state: SaveState, speciesId: string): void {
  const species = speciesCatalog[speciesId];
  if (!species) throw new PageError("unknownSpecies");
  const problem = eligibilityProblem(state, species);
  if (problem !== undefined) throw problem;
}

export function setWaterType(state: SaveState, waterType: string): void {
  if (!(waterTypes as readonly string[]).includes(waterType)) throw new PageError("invalidWaterType");
  if (waterType === state.waterType) return;
  for (const fish of state.fish) {
    const species = speciesCatalog[fish.definitionId];
    if (species && species.waterType !== waterType) throw new PageError("animalsOfOtherWater", species.waterType);
  }
  state.waterType = waterType as WaterType;
}

export function fishSaleInfo(state: SaveState, instanceId: string): FishSaleInfo {
  const matches = state.fish.filter((fish) => fish.instanceId === instanceId);
  const fish = matches[0];
  if (!fish || matches.length !== 1) throw new PageError("fishNotFound");
  const definition = speciesCatalog[fish.definitionId];
  if (!definition) throw new PageError("unknownSpecies");
  return { fish, definition, purchasePrice: definition.price, salePrice: computeSalePrice(definition.price) };
}

/**
 * Sells one fish and saves through `persist`. When that save fails the fish, its coins and its
 * motion come back as they were, and the sale fails.
 */
export async function sellFish<Motion>(
  state: SaveState,
  instanceId: string,
  fishSystem: SaleFishSystem<Motion>,
  persist: () => Promise<unknown>,
): Promise<number> {
  const { fish, salePrice } = fishSaleInfo(state, instanceId);
  if (!Number.isFinite(state.coins) || !Number.isFinite(state.coins + salePrice) || state.coins < 0) {
    throw new PageError("invalidBalance");
  }
  const index = state.fish.indexOf(fish);
  const hadMotion = fishSystem.motion.has(instanceId);
  const motion = fishSystem.motion.get(instanceId);

  fishSystem.remove(state, instanceId);
  state.coins += salePrice;

  try {
    await persist();
  } catch (cause) {
    state.fish.splice(Math.min(index, state.fish.length), 0, fish);
    state.coins -= salePrice;
    if (hadMotion) fishSystem.motion.set(instanceId, motion as Motion);
    throw new PageError("saleNotSaved").causedBy(cause);
  }
  return salePrice;
}

function buildShopItems(): ShopItem[] {
  const items: ShopItem[] = [];
  for (const species of Object.values(speciesCatalog)) {
    if (species.releaseStatus !== "available") continue;
    items.push({
      id: itemId("fish", species.id),
      name: species.displayName,
      icon: species.spriteSheet,
      price: species.price,
      category: "fish",
      requirements: words.shop.roomForFish,
    });
  }
  for (const decoration of Object.values(decorationCatalog)) {
    items.push({
      id: decoration.id,
      name: decoration.name,
      icon: decoration.asset,
      price: decoration.price,
      category: decoration.category,
      requirements: words.shop.roomInInventory,
    });
  }
  for (const key of lightingKeys) {
    const lighting = lightingCatalog[key];
    items.push({
      id: itemId("light", key),
      name: lighting.name,
      icon: "ui/light.png",
      price: lighting.price,
      category: "lighting",
      requirements: words.shop.boughtOnce,
    });
  }
  for (const key of tankSizeKeys) {
    const previous = tankSizeKeys[tankSizeRank(key) - 1];
    if (previous === undefined) continue;
    items.push({
      id: itemId("tank", key),
      name: key,
      icon: "ui/tank.png",
      price: tankSizes[key].price,
      category: "tanks",
      requirements: words.shop.requiresTank(previous),
    });
  }
  for (const type of foodTypes) {
    items.push({
      id: itemId("food", type),
      name: foodDisplayName(type),
      icon: foodIcon,
      price: foodPrice,
      category: "food",
      requirements: words.shop.portions(foodPortionsPerPack),
    });
  }
  return items;
}

/** Everything the shop sells, in the order it lists them. */
export const shopItems: readonly ShopItem[] = Object.freeze(buildShopItems());

export function filterShopItems(category: ShopCategory): ShopItem[] {
  return shopItems.filter((item) => {
    const speciesId = itemKey("fish", item.id);
    if (speciesId === undefined) return item.category === category;
    const species = speciesCatalog[speciesId];
    if (!species || species.releaseStatus !== "available") return false;
    if (category === "freshwater" || category === "saltwater") return species.waterType === category;
    if (category === "other_animals") return species.animalType !== "fish";
    return item.category === category;
  });
}

/** Buys one item: every check first, then the whole change, so a refusal changes nothing. */
export function purchaseItem(state: SaveState, id: string): void {
  const item = shopItems.find((candidate) => candidate.id === id);
  if (!item) throw new PageError("unknownItem");
  if (state.coins < item.price) throw new PageError("notEnoughCoins");
  const tank = tankOf(state);
  const speciesId = itemKey("fish", id);
  const size = itemKey("tank", id);
  const light = itemKey("light", id);

  if (speciesId !== undefined) {
    assertSpeciesEligible(state, speciesId);
    if (state.fish.length >= tank.maxFish) throw new PageError("tankFull");
    state.fish.push(createFish(speciesId, tank.width / 2, tank.height / 3));
  } else if (size !== undefined) {
    if (tankSizeRank(size) !== tankSizeRank(state.aquariumSize) + 1) throw new PageError("expansionsInOrder");
    assertRoomToOwn(state);
    // Decorations keep their distance from the floor, which moves down by the difference in height.
    const drop = tankSizes[size].height - tank.height;
    state.aquariumSize = size;
    for (const piece of state.decorations) piece.y += drop;
    state.ownedItems.push(id);
  } else if (light !== undefined) {
    if (state.ownedItems.includes(id)) throw new PageError("lightingOwned");
    assertRoomToOwn(state);
    state.ownedItems.push(id);
    state.lighting = light;
  } else {
    const amount = itemKey("food", id) !== undefined ? foodPortionsPerPack : 1;
    const row = state.inventory.find((candidate) => candidate.definitionId === id);
    if (row) {
      row.quantity += amount;
    } else {
      if (state.inventory.length >= maxInventoryRows) throw new PageError("inventoryFull");
      state.inventory.push({ inventoryId: crypto.randomUUID(), definitionId: id, quantity: amount });
    }
  }
  state.coins -= item.price;
}
