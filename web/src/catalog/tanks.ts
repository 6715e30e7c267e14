import * as z from "zod";
import { keyedMap } from "./keyed";

// Smallest first: this order is also the order in which tanks are bought and the species size test.
export const tankSizeKeys = ["SMALL", "MEDIUM", "LARGE"] as const;
export const tankSizeKeySchema = z.enum(tankSizeKeys);
export type TankSizeKey = z.infer<typeof tankSizeKeySchema>;

export interface TankSize {
  readonly width: number;
  readonly height: number;
  readonly maxFish: number;
  readonly maxDecorations: number;
  readonly price: number;
}

export const tankSizes: Readonly<Record<TankSizeKey, TankSize>> = keyedMap<TankSizeKey, TankSize>([
  ["SMALL", { width: 160, height: 80, maxFish: 6, maxDecorations: 10, price: 0 }],
  ["MEDIUM", { width: 230, height: 100, maxFish: 12, maxDecorations: 20, price: 750 }],
  ["LARGE", { width: 310, height: 125, maxFish: 20, maxDecorations: 32, price: 1500 }],
]);

/** The size of a document's tank; the save's schema admits only the three keys. */
export function tankOf(state: { readonly aquariumSize: TankSizeKey }): TankSize {
  return tankSizes[state.aquariumSize];
}

/** Position of a size in the buying order; larger means a bigger tank. */
export function tankSizeRank(key: TankSizeKey): number {
  return tankSizeKeys.indexOf(key);
}
