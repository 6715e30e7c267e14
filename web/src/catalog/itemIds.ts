// What the player buys and owns is named by an item id: "fish:" + species id, "tank:" + tank size,
// "light:" + lighting, "food:" + food type. A decoration's item id is its bare catalogue id ("castle").
// The ids stand in the save's inventory rows and owned items, so their form must never change.
import { foodTypes, type FoodType } from "./species";
import { lightingKeys, type LightingKey } from "./lighting";
import { tankSizeKeys, type TankSizeKey } from "./tanks";

/** The kinds of item whose id carries a prefix, with the key each one names. */
export interface ItemKeys {
  fish: string;
  tank: TankSizeKey;
  light: LightingKey;
  food: FoodType;
}
export type ItemKind = keyof ItemKeys;

// The species are looked up by each reader, which decides what an unknown one means.
const knownKeys: { readonly [K in ItemKind]: readonly string[] | undefined } = {
  fish: undefined,
  tank: tankSizeKeys,
  light: lightingKeys,
  food: foodTypes,
};

/** The item id of a key of that kind. */
export function itemId<K extends ItemKind>(kind: K, key: ItemKeys[K]): string {
  return `${kind}:${key}`;
}

/** The key that an item id names, when it is an id of that kind (and, but for a species, a known key). */
export function itemKey<K extends ItemKind>(kind: K, id: string): ItemKeys[K] | undefined {
  const prefix = `${kind}:`;
  if (!id.startsWith(prefix)) return undefined;
  const key = id.slice(prefix.length);
  const known = knownKeys[kind];
  return known === undefined || known.includes(key) ? (key as ItemKeys[K]) : undefined;
}
