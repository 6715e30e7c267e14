import * as z from "zod";
import { keyedMap } from "./keyed";
import { speciesData } from "./speciesData";
import { tankSizeKeySchema } from "./tanks";

export { speciesData };

// The pages that list water types or food types show them in these orders.
export const waterTypes = ["freshwater", "saltwater"] as const;
export const diets = ["herbivore", "omnivore", "carnivore"] as const;
export const animalTypes = ["fish", "axolotl", "turtle", "crustacean", "other"] as const;
export const releaseStatuses = ["available", "upcoming", "development"] as const;
export const foodTypes = [
  "flakes",
  "micro_flakes",
  "micro_granules",
  "medium_flakes",
  "granules",
  "soft_granules",
  "bottom_tablet",
  "vegetable_flakes",
  "omnivore_flakes",
] as const;
export const foodFamilies = ["herbivore", "omnivore", "carnivore", "bottom", "axolotl", "turtle", "marine"] as const;
export const speciesCategories = ["ornamental", "carnivore", "special"] as const;
export const personalities = ["calm", "curious", "schooling", "bottom"] as const;

export const waterTypeSchema = z.enum(waterTypes);
export const dietSchema = z.enum(diets);
export const animalTypeSchema = z.enum(animalTypes);
export const releaseStatusSchema = z.enum(releaseStatuses);
export const foodTypeSchema = z.enum(foodTypes);
export const foodFamilySchema = z.enum(foodFamilies);

export type WaterType = z.infer<typeof waterTypeSchema>;
export type Diet = z.infer<typeof dietSchema>;
export type AnimalType = z.infer<typeof animalTypeSchema>;
export type ReleaseStatus = z.infer<typeof releaseStatusSchema>;
export type FoodType = z.infer<typeof foodTypeSchema>;
export type FoodFamily = z.infer<typeof foodFamilySchema>;
export type SpeciesCategory = (typeof speciesCategories)[number];
export type Personality = (typeof personalities)[number];

export const speciesSchema = z.strictObject({
  id: z.string().regex(/^[a-z][a-z0-9_]*$/),
  displayName: z.string().trim().min(1),
  price: z.int().min(0),
  waterType: waterTypeSchema,
  diet: dietSchema,
  animalType: animalTypeSchema,
  releaseStatus: releaseStatusSchema,
  premium: z.boolean(),
  productId: z.string().min(1).optional(),
  category: z.enum(speciesCategories),
  minimumTankSize: tankSizeKeySchema.optional(),
  spaceCost: z.int().min(1).default(1),
  futureFoodFamilies: z.array(foodFamilySchema).default([]),
  behaviorProfile: z.string().min(1).default("basic_swimmer"),
  baseSpeed: z.number().gt(0),
  foodType: foodTypeSchema,
  personality: z.enum(personalities),
  adultSize: z.number().gt(0),
});

export type SpeciesRecord = z.infer<typeof speciesSchema>;

export type SpeciesDefinition = SpeciesRecord & {
  readonly species: string;
  readonly spriteSheet: string;
  readonly turnSheet: string;
  readonly frameWidth: 32;
  readonly frameHeight: 24;
  readonly swimFrames: 6;
  readonly swimFps: 8;
  readonly speedVariation: 0.3;
  /** Bounds of a new wander target's depth, as fractions of the tank height. */
  readonly preferredDepthMin: number;
  readonly preferredDepthMax: number;
  readonly rarity: "rare" | "common";
  readonly maxHunger: 100;
};

/** Validates the raw records in order; a repeated id is refused by the first repeat met. */
export function parseSpeciesCatalog(records: unknown): SpeciesRecord[] {
  const parsed = z.array(speciesSchema).parse(records);
  const seen = new Set<string>();
  for (const record of parsed) {
    if (seen.has(record.id)) throw new Error(`ID duplicado no catálogo: ${record.id}`);
    seen.add(record.id);
  }
  return parsed;
}

export function defineSpecies(record: SpeciesRecord): SpeciesDefinition {
  const bottomDweller = record.personality === "bottom";
  return {
    ...record,
    species: record.displayName,
    spriteSheet: `fish/${record.id}/swim.png`,
    turnSheet: `fish/${record.id}/turn.png`,
    frameWidth: 32,
    frameHeight: 24,
    swimFrames: 6,
    swimFps: 8,
    speedVariation: 0.3,
    preferredDepthMin: bottomDweller ? 0.68 : 0.16,
    preferredDepthMax: bottomDweller ? 0.82 : 0.66,
    rarity: record.price > 220 ? "rare" : "common",
    maxHunger: 100,
  };
}

/** Every known species by id, in catalogue order (the shop's order). */
export const speciesCatalog: Readonly<Record<string, SpeciesDefinition>> = keyedMap(
  parseSpeciesCatalog(JSON.parse(speciesData)).map((record) => [record.id, Object.freeze(defineSpecies(record))] as const),
);
