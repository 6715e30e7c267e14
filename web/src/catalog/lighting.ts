import * as z from "zod";
import { keyedMap } from "./keyed";

export const lightingKeys = ["WHITE", "WARM", "BLUE", "AQUA", "GREEN", "PURPLE", "SUNSET"] as const;
export const lightingKeySchema = z.enum(lightingKeys);
export type LightingKey = z.infer<typeof lightingKeySchema>;

export interface LightingDefinition {
  /** Shown as is in both languages. */
  readonly name: string;
  /** Tint of every sprite, the light shafts, the water's top strip and the lighting button's border. */
  readonly color: number;
  /** Colour of the water stripes. */
  readonly water: number;
  readonly price: number;
}

export const lightingCatalog: Readonly<Record<LightingKey, LightingDefinition>> = keyedMap<LightingKey, LightingDefinition>([
  ["WHITE", { name: "Branca", color: 0xe2f8ff, water: 0x174d65, price: 0 }],
  ["WARM", { name: "Quente", color: 0xffd49a, water: 0x34534c, price: 80 }],
  ["BLUE", { name: "Azul", color: 0xaecbff, water: 0x193c73, price: 80 }],
  ["AQUA", { name: "Água-marinha", color: 0xafffea, water: 0x125d65, price: 80 }],
  ["GREEN", { name: "Verde", color: 0xc7ffa9, water: 0x225b4a, price: 80 }],
  ["PURPLE", { name: "Violeta", color: 0xe9c7ff, water: 0x46416b, price: 100 }],
  ["SUNSET", { name: "Pôr do sol", color: 0xffbfa8, water: 0x665058, price: 120 }],
]);
