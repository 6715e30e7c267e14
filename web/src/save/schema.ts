import * as z from "zod";
import { decorationCatalog, decorationLayerSchema } from "../catalog/decorations";
import { itemId } from "../catalog/itemIds";
import { lightingKeySchema } from "../catalog/lighting";
import { speciesCatalog, waterTypeSchema } from "../catalog/species";
import { tankOf, tankSizeKeySchema } from "../catalog/tanks";
import { languageSchema, PageError } from "../text";

export { decorationLayers, type DecorationLayer } from "../catalog/decorations";
export type { LightingKey } from "../catalog/lighting";
export type { TankSizeKey } from "../catalog/tanks";

export const saveVersion = 1;

// Every object schema strips unknown keys and emits its keys in the order written here: that order
// is the order of the written text.
export const percentSchema = z.number().min(0).max(100);

export const fishStates = ["IDLE", "SWIM", "TURN", "SEEK_FOOD", "EAT", "REST"] as const;
export const fishStateSchema = z.enum(fishStates);
export type FishState = z.infer<typeof fishStateSchema>;

export const fishSchema = z.object({
  instanceId: z.string(),
  definitionId: z.string(),
  x: z.number(),
  y: z.number(),
  direction: z.literal([1, -1]),
  speed: z.number().min(0),
  hunger: percentSchema,
  health: percentSchema,
  age: z.number().min(0),
  size: z.number().gt(0),
  targetX: z.number(),
  targetY: z.number(),
  state: fishStateSchema,
});
export type FishInstance = z.infer<typeof fishSchema>;

export const decorationSchema = z.object({
  id: z.string(),
  type: z.string(),
  x: z.number(),
  y: z.number(),
  width: z.number().gt(0),
  height: z.number().gt(0),
  layer: decorationLayerSchema,
  solid: z.boolean(),
  flipX: z.boolean(),
  inventoryId: z.string(),
});
export type PlacedDecoration = z.infer<typeof decorationSchema>;

export const inventoryItemSchema = z.object({
  inventoryId: z.string(),
  definitionId: z.string(),
  quantity: z.int().min(0),
});
export type InventoryItem = z.infer<typeof inventoryItemSchema>;

export const savedPositionSchema = z.object({
  x: z.int().min(-2147483648).max(2147483647),
  y: z.int().min(-2147483648).max(2147483647),
  monitor: z.string().optional(),
});
export type SavedPosition = z.infer<typeof savedPositionSchema>;

/** The frame rates and pixel scales a player can choose. */
export const fpsLimits = [30, 60] as const;
export const pixelScales = [2, 3, 4] as const;

/** The number of tutorial steps, which is also the step at which the tutorial is done. */
export const tutorialDone = 4;

export const settingsSchema = z.object({
  windowPosition: savedPositionSchema.nullable().default(null),
  lockWindowPosition: z.boolean().default(false),
  sound: z.boolean(),
  music: z.boolean(),
  animations: z.boolean(),
  runOnStartup: z.boolean(),
  alwaysOnTop: z.boolean(),
  fpsLimit: z.literal(fpsLimits),
  pixelScale: z.literal(pixelScales),
  language: languageSchema,
  tutorialStep: z.int().min(0).max(tutorialDone),
});
export type Settings = z.infer<typeof settingsSchema>;

export const maxInventoryRows = 2000;
export const maxOwnedItems = 2000;

export const saveSchema = z.object({
  version: z.literal(saveVersion),
  coins: z.number().min(0),
  aquariumSize: tankSizeKeySchema,
  waterType: waterTypeSchema.default("freshwater"),
  waterQuality: percentSchema,
  glassCleanliness: percentSchema,
  temperature: z.number().min(18).max(30),
  lighting: lightingKeySchema,
  fish: z.array(fishSchema).max(20),
  decorations: z.array(decorationSchema).max(32),
  inventory: z.array(inventoryItemSchema).max(maxInventoryRows),
  ownedItems: z.array(z.string()).max(maxOwnedItems),
  lastUpdateAt: z.number().min(0),
  settings: settingsSchema,
});
export type SaveState = z.infer<typeof saveSchema>;

export function createFish(speciesId: string, x: number, y: number): FishInstance {
  return {
    instanceId: crypto.randomUUID(),
    definitionId: speciesId,
    x,
    y,
    direction: 1,
    speed: 12,
    hunger: 0,
    health: 100,
    age: 0,
    size: 1,
    targetX: x,
    targetY: y,
    state: "IDLE",
  };
}

/** How far a decoration must stay from the tank's sides, its top and its floor, in tank pixels. */
export const tankMargins = { side: 4, top: 8, bottom: 6 } as const;

/** Bounds test of every placement, bounds inclusive. */
export function isInsideTank(
  decoration: Pick<PlacedDecoration, "x" | "y" | "width" | "height">,
  state: Pick<SaveState, "aquariumSize">,
): boolean {
  const tank = tankOf(state);
  return (
    decoration.x >= tankMargins.side &&
    decoration.y >= tankMargins.top &&
    decoration.x + decoration.width <= tank.width - tankMargins.side &&
    decoration.y + decoration.height <= tank.height - tankMargins.bottom
  );
}

export function createDefaultSettings(): Settings {
  return {
    windowPosition: null,
    lockWindowPosition: false,
    sound: true,
    music: false,
    animations: true,
    runOnStartup: false,
    alwaysOnTop: true,
    fpsLimit: 30,
    pixelScale: 2,
    language: "pt-BR",
    tutorialStep: 0,
  };
}

const starterDecorations: ReadonlyArray<readonly [type: string, x: number, y: number]> = [
  ["common_rock", 64, 52],
  ["driftwood", 104, 52],
  ["amazon_sword", 16, 40],
  ["vallisneria", 132, 40],
  ["cabomba", 40, 40],
  ["bubble_diffuser", 4, 52],
];

function placeStarter(type: string, x: number, y: number): PlacedDecoration {
  const definition = decorationCatalog[type];
  if (!definition) throw new Error(`Decoração desconhecida: ${type}`);
  return {
    id: crypto.randomUUID(),
    type,
    x,
    y,
    width: definition.width,
    height: definition.height,
    layer: definition.layer,
    solid: definition.solid,
    flipX: false,
    inventoryId: crypto.randomUUID(),
  };
}

/** The document of a new player. */
export function createDefaultSave(now: number = Date.now()): SaveState {
  const decorations = starterDecorations.map(([type, x, y]) => placeStarter(type, x, y));
  return {
    version: saveVersion,
    coins: 1000,
    aquariumSize: "SMALL",
    waterType: "freshwater",
    waterQuality: 100,
    glassCleanliness: 100,
    temperature: 25,
    lighting: "WHITE",
    fish: [createFish("neon_tetra", 48, 25), createFish("neon_tetra", 83, 38), createFish("guppy", 114, 22)],
    decorations,
    inventory: [
      ...decorations.map((piece) => ({ inventoryId: piece.inventoryId, definitionId: piece.type, quantity: 1 })),
      { inventoryId: crypto.randomUUID(), definitionId: itemId("food", "flakes"), quantity: 100 },
    ],
    ownedItems: [itemId("light", "WHITE"), itemId("tank", "SMALL")],
    lastUpdateAt: now,
    settings: createDefaultSettings(),
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

// Documents from before versioning (no "version", or version 0) differ only in lacking newer
// settings; the stored settings win over the defaults, valid or not, and the schema judges them.
function migrate(document: Record<string, unknown>): void {
  if ("version" in document && document.version !== 0) return;
  document.version = saveVersion;
  const stored = "settings" in document && isObject(document.settings) ? document.settings : {};
  document.settings = { ...createDefaultSettings(), ...stored };
}

function hasRepeat(ids: readonly string[]): boolean {
  return new Set(ids).size !== ids.length;
}

/** Reads a stored text into a checked document, or raises with the first failed check. */
export function parseSave(text: string): SaveState {
  const value: unknown = JSON.parse(text);
  if (!isObject(value)) throw new PageError("saveInvalid");
  migrate(value);
  const state = saveSchema.parse(value);

  const knownObjects =
    state.fish.every((fish) => fish.definitionId in speciesCatalog) &&
    state.decorations.every((piece) => piece.type in decorationCatalog && isInsideTank(piece, state));
  if (!knownObjects) throw new PageError("saveUnknownObjects");

  const tank = tankOf(state);
  if (state.fish.length > tank.maxFish || state.decorations.length > tank.maxDecorations) {
    throw new PageError("saveOverCapacity");
  }

  if (
    hasRepeat(state.fish.map((fish) => fish.instanceId)) ||
    hasRepeat(state.decorations.map((piece) => piece.id)) ||
    hasRepeat(state.inventory.map((row) => row.inventoryId))
  ) {
    throw new PageError("saveRepeatedIds");
  }

  const rows = new Map(state.inventory.map((row) => [row.inventoryId, row]));
  const placed = new Map<string, number>();
  for (const piece of state.decorations) {
    const row = rows.get(piece.inventoryId);
    const count = (placed.get(piece.inventoryId) ?? 0) + 1;
    placed.set(piece.inventoryId, count);
    if (!row || row.definitionId !== piece.type || count > row.quantity) {
      throw new PageError("saveInventoryMismatch");
    }
  }

  return state;
}

/** The written text: the checked copy, compact, keys in schema order. Raises on a broken bound. */
export function serializeSave(state: SaveState): string {
  return JSON.stringify(saveSchema.parse(state));
}
