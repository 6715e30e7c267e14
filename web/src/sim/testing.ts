import { decorationCatalog, tankOf, type TankSizeKey } from "../catalog";
import { createDefaultSave, createFish, type SaveState } from "../save/schema";
import { positionDecoration } from "./decorationEditor";
import type { RandomSource } from "./random";

/** A new player's save in a tank of the given size, with no fish, decorations or inventory. */
export function emptyTank(size: TankSizeKey = "SMALL"): SaveState {
  const state = createDefaultSave(0);
  state.aquariumSize = size;
  state.fish = [];
  state.decorations = [];
  state.inventory = [];
  return state;
}

/** Adds an inventory row and returns its id. */
export function addRow(state: SaveState, definitionId: string, quantity = 1): string {
  const inventoryId = crypto.randomUUID();
  state.inventory.push({ inventoryId, definitionId, quantity });
  return inventoryId;
}

/** Adds fish of the given species at random points of the swimming box. */
export function addFish(state: SaveState, species: readonly string[], random: RandomSource): void {
  const tank = tankOf(state);
  for (const id of species) {
    state.fish.push(createFish(id, 14 + random() * (tank.width - 28), 14 + random() * (tank.height - 27)));
  }
}

/**
 * Fills the tank up to `count` decorations through the placement rules, cycling through the catalogue and
 * trying random grid points and layers; clicks the rules refuse are simply tried elsewhere.
 */
export function decorate(state: SaveState, count: number, random: RandomSource): void {
  const tank = tankOf(state);
  const types = Object.keys(decorationCatalog);
  const layers = ["BACK", "MID", "FRONT"] as const;
  for (let attempt = 0; state.decorations.length < count && attempt < 10_000; attempt++) {
    const type = types[attempt % types.length] ?? "common_rock";
    const row = addRow(state, type);
    try {
      positionDecoration(state, row, random() * tank.width, random() * tank.height, layers[Math.floor(random() * 3)]);
    } catch {
      state.inventory.pop();
    }
  }
}
