import type { FoodType } from "./species";

// Every food type is sold alike: one pack is 50 portions for 25 coins, one portion per drop.
export const foodPrice = 25;
export const foodPortionsPerPack = 50;
export const foodIcon = "food/food.png";
export const foodItemPrefix = "food:";

/** Shop item id and inventory `definitionId` of a food type. */
export function foodItemId(type: FoodType): string {
  return foodItemPrefix + type;
}

/** The type as the shop shows it, in both languages: "micro flakes" for micro_flakes. */
export function foodDisplayName(type: FoodType): string {
  return type.replaceAll("_", " ");
}
