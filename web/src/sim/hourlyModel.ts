import { tankOf } from "../catalog";
import type { FishInstance, SaveState } from "../save/schema";

/** max(min, min(max, value)); with min above max the result is min. */
export function clamp(value: number, min: number, max: number): number {
  return Math.max(min, Math.min(max, value));
}

const HUNGER_PER_HOUR = 3;
const HEALTH_GAIN_PER_HOUR = 0.2;
const HEALTH_LOSS_PER_HOUR = -0.3;
const STARVING_ABOVE = 85;
const HEALTH_FLOOR = 60;
const WATER_LOSS_PER_HOUR = 0.7;
/** Water quality falls no lower, whatever spoils it. */
export const WATER_FLOOR = 25;
const GLASS_LOSS_PER_HOUR = 0.5;
const GLASS_FLOOR = 20;
const COINS_PER_FISH_HOUR = 12;
export const MAX_COINS = 999_999_999;
/** The longest span applied in one step, and the most offline time ever caught up. */
export const MAX_STEP_HOURS = 24;
export const SECONDS_PER_HOUR = 3600;
const MS_PER_HOUR = SECONDS_PER_HOUR * 1000;

export function ageFish(fish: FishInstance, hours: number): void {
  fish.hunger = clamp(fish.hunger + HUNGER_PER_HOUR * hours, 0, 100);
  fish.age = fish.age + hours;
  // Health follows the hunger at the end of the span, so a whole catch-up takes one rate.
  const rate = fish.hunger > STARVING_ABOVE ? HEALTH_LOSS_PER_HOUR : HEALTH_GAIN_PER_HOUR;
  fish.health = clamp(fish.health + rate * hours, HEALTH_FLOOR, 100);
}

export function decayWater(state: SaveState, hours: number): void {
  state.waterQuality = clamp(state.waterQuality - WATER_LOSS_PER_HOUR * hours, WATER_FLOOR, 100);
}

export function changeWater(state: SaveState): void {
  state.waterQuality = 100;
}

export function decayGlass(state: SaveState, hours: number): void {
  state.glassCleanliness = clamp(state.glassCleanliness - GLASS_LOSS_PER_HOUR * hours, GLASS_FLOOR, 100);
}

export function cleanGlass(state: SaveState): void {
  state.glassCleanliness = 100;
}

/** A percentage from 21.5 to 100: fed fish, clean water, clean glass and room to swim. */
export function computeHappiness(state: SaveState): number {
  const count = state.fish.length;
  let hungerSum = 0;
  for (const fish of state.fish) hungerSum += fish.hunger;
  const meanHunger = count === 0 ? 0 : hungerSum / count;
  const room = Math.min(1, tankOf(state).maxFish / Math.max(1, count));
  return (100 - meanHunger) * 0.4 + state.waterQuality * 0.3 + state.glassCleanliness * 0.2 + room * 10;
}

export function earnIncome(state: SaveState, hours: number): void {
  const income = state.fish.length * COINS_PER_FISH_HOUR * (computeHappiness(state) / 100) * hours;
  state.coins = Math.min(MAX_COINS, state.coins + income);
}

/** One step of the whole model; the income already sees this step's hunger, water and glass. */
export function advanceHours(state: SaveState, hours: number): void {
  const h = Math.max(0, Math.min(hours, MAX_STEP_HOURS));
  for (const fish of state.fish) ageFish(fish, h);
  decayWater(state, h);
  decayGlass(state, h);
  earnIncome(state, h);
}

/** Applies the time since `lastUpdateAt` (at most 24 h, never negative) as one step; returns the hours. */
export function catchUpOffline(state: SaveState, now: number = Date.now()): number {
  const h = Math.max(0, Math.min(MAX_STEP_HOURS, (now - state.lastUpdateAt) / MS_PER_HOUR));
  advanceHours(state, h);
  state.lastUpdateAt = now;
  return h;
}
