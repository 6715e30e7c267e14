import * as z from "zod";
import { keyedMap } from "./keyed";

export const decorationCategories = ["plants", "natural", "objects"] as const;
export type DecorationCategory = (typeof decorationCategories)[number];

// FRONT exists only for pieces the editor moves forward; the catalogue places new pieces BACK or MID.
export const decorationLayers = ["BACK", "MID", "FRONT"] as const;
export const decorationLayerSchema = z.enum(decorationLayers);
export type DecorationLayer = z.infer<typeof decorationLayerSchema>;

// The index of a name within its list sets its price.
export const plantNames = [
  "Amazon Sword",
  "Anubias",
  "Java Fern",
  "Vallisneria",
  "Cabomba",
  "Aquatic Moss",
  "Carpet Plant",
  "Hydrocotyle",
  "Water Lily",
  "Rotala",
  "Ludwigia",
  "Elodea",
] as const;

export const naturalNames = [
  "common rock",
  "dark rock",
  "large rock",
  "volcanic rock",
  "river stone",
  "moss rock",
  "flat rock",
  "stacked rock",
  "cracked rock",
  "plant rock",
  "rock cave",
  "natural arch",
  "driftwood",
  "root",
  "tree stump",
  "dry branch",
  "crystal rock",
  "ancient ruins",
  "submerged statue",
  "amphora",
  "shells",
  "stone wall",
  "algae rock",
] as const;

export const objectNames = [
  "treasure chest",
  "sunken ship",
  "castle",
  "ancient columns",
  "broken vase",
  "aquarium sign",
  "small temple",
  "bubble diffuser",
] as const;

export interface DecorationDefinition {
  readonly id: string;
  readonly name: string;
  readonly category: DecorationCategory;
  readonly price: number;
  readonly width: number;
  readonly height: number;
  /** Blocks fish and may not overlap another solid piece of its layer. */
  readonly solid: boolean;
  readonly asset: string;
  readonly frames: number;
  /** Layer a newly placed piece gets. */
  readonly layer: DecorationLayer;
}

/** The decoration that releases the tank's bubbles; fish swim through it. */
export const BUBBLE_DIFFUSER = "bubble_diffuser";

export function toDecorationId(name: string): string {
  return name.toLowerCase().replaceAll(" ", "_");
}

function defineDecoration(category: DecorationCategory, name: string, index: number): DecorationDefinition {
  const id = toDecorationId(name);
  const plant = category === "plants";
  return {
    id,
    name,
    category,
    price: plant ? 40 + 5 * index : 60 + 8 * index,
    width: plant ? 16 : 24,
    height: plant ? 32 : 20,
    solid: !plant && id !== BUBBLE_DIFFUSER,
    asset: `decor/${category}/${id}.png`,
    frames: plant ? 3 : 1,
    layer: plant ? "BACK" : "MID",
  };
}

const namesByCategory: ReadonlyArray<readonly [DecorationCategory, readonly string[]]> = [
  ["plants", plantNames],
  ["natural", naturalNames],
  ["objects", objectNames],
];

/** Every decoration by id: plants, then natural pieces, then objects (the shop's order). */
export const decorationCatalog: Readonly<Record<string, DecorationDefinition>> = keyedMap(
  namesByCategory.flatMap(([category, names]) =>
    names.map((name, index) => {
      const definition = Object.freeze(defineDecoration(category, name, index));
      return [definition.id, definition] as const;
    }),
  ),
);
