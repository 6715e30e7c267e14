import type { FoodType } from "./species";

// Every food type is sold alike: one pack is 50 portions for 25 coins, one portion per drop.
export const foodPrice = 25;
export const foodPortionsPerPack = 50;
export const foodIcon = "food/food.png";

/** The type as the shop shows it, in both languages: "micro flakes" for micro_flakes. */
export function foodDisplayName(type: FoodType): string {
  return type.replaceAll("_", " ");
}
