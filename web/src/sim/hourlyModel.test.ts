import { describe, expect, it } from "vitest";
import { createDefaultSave, createFish, type SaveState } from "../save/schema";
import { advanceHours, catchUpOffline, clamp, computeHappiness, earnIncome } from "./hourlyModel";

const HOUR = 3_600_000;
const T0 = 1_700_000_000_000;

describe("clamp", () => {
  it.each([
    [5, 0, 10, 5],
    [-1, 0, 10, 0],
    [11, 0, 10, 10],
    [5, 10, 0, 10], // min above max gives min
  ])("clamp(%d, %d, %d) = %d", (value, min, max, expected) => {
    expect(clamp(value, min, max)).toBe(expected);
  });
});

describe("catchUpOffline", () => {
  // A new player's tank: three fish at hunger 0 and health 100, water and glass at 100, 1000 coins.
  // Expected values worked out by hand from the hourly rates.
  it.each([
    { gapHours: 0, applied: 0, hunger: 0, water: 100, glass: 100, coins: 1000 },
    { gapHours: 1, applied: 1, hunger: 3, water: 99.3, glass: 99.5, coins: 1000 + 36 * 0.9849 },
    { gapHours: 24, applied: 24, hunger: 72, water: 83.2, glass: 88, coins: 1000 + 36 * 0.6376 * 24 },
    { gapHours: 48, applied: 24, hunger: 72, water: 83.2, glass: 88, coins: 1000 + 36 * 0.6376 * 24 },
    { gapHours: -2, applied: 0, hunger: 0, water: 100, glass: 100, coins: 1000 }, // clock set back
  ])("a gap of $gapHours h applies $applied h", ({ gapHours, applied, hunger, water, glass, coins }) => {
    const state = createDefaultSave(T0);
    const now = T0 + gapHours * HOUR;
    expect(catchUpOffline(state, now)).toBeCloseTo(applied, 12);
    expect(state.lastUpdateAt).toBe(now);
    for (const fish of state.fish) {
      expect(fish.hunger).toBeCloseTo(hunger, 9);
      expect(fish.age).toBeCloseTo(applied, 9);
      expect(fish.health).toBe(100);
    }
    expect(state.waterQuality).toBeCloseTo(water, 9);
    expect(state.glassCleanliness).toBeCloseTo(glass, 9);
    expect(state.coins).toBeCloseTo(coins, 6);
  });

  it("applies a whole day at the health rate of its end: hunger 20 becomes 92 and health falls to 92.8", () => {
    const state = createDefaultSave(T0);
    state.fish = [{ ...createFish("guppy", 50, 30), hunger: 20 }];
    catchUpOffline(state, T0 + 24 * HOUR);
    expect(state.fish[0]!.hunger).toBeCloseTo(92, 9);
    expect(state.fish[0]!.health).toBeCloseTo(92.8, 9);
  });
});

describe("advanceHours", () => {
  it.each([
    { hours: 48, like: 24 },
    { hours: -5, like: 0 },
  ])("applies a span of $hours h as $like h", ({ hours, like }) => {
    const a = createDefaultSave(T0);
    const b = structuredClone(a);
    advanceHours(a, hours);
    advanceHours(b, like);
    expect(a).toEqual(b);
    expect(a.fish[0]!.age).toBe(like);
  });

  it("applies the floors even on a step of 0 hours and changes nothing else", () => {
    const state = createDefaultSave(T0);
    state.fish = [{ ...createFish("guppy", 50, 30), health: 40, hunger: 50 }];
    state.waterQuality = 10;
    state.glassCleanliness = 5;
    advanceHours(state, 0);
    expect(state.fish[0]).toMatchObject({ health: 60, hunger: 50, age: 0 });
    expect(state.waterQuality).toBe(25);
    expect(state.glassCleanliness).toBe(20);
    expect(state.coins).toBe(1000);
  });

  it.each([
    { from: 82, hours: 1, hunger: 85, health: 90.2 }, // exactly 85 still counts as fed
    { from: 82.03, hours: 1, hunger: 85.03, health: 89.7 },
    { from: 99, hours: 2, hunger: 100, health: 89.4 },
  ])("hunger $from over $hours h ends at $hunger with health $health", ({ from, hours, hunger, health }) => {
    const state = createDefaultSave(T0);
    state.fish = [{ ...createFish("guppy", 50, 30), hunger: from, health: 90 }];
    advanceHours(state, hours);
    expect(state.fish[0]!.hunger).toBeCloseTo(hunger, 9);
    expect(state.fish[0]!.health).toBeCloseTo(health, 9);
  });

  it("reaches the water floor after about 107.1 h and the glass floor after 160 h", () => {
    const state = createDefaultSave(T0);
    state.fish = [];
    for (let i = 0; i < 107; i++) advanceHours(state, 1);
    expect(state.waterQuality).toBeCloseTo(25.1, 9);
    advanceHours(state, 0.2);
    expect(state.waterQuality).toBe(25);
    for (let i = 0; i < 52; i++) advanceHours(state, 1);
    advanceHours(state, 0.6);
    expect(state.glassCleanliness).toBeCloseTo(20.1, 9);
    advanceHours(state, 0.2);
    expect(state.glassCleanliness).toBe(20);
  });
});

describe("happiness and income", () => {
  function tank(fishCount: number, hunger: number, water: number, glass: number): SaveState {
    const state = createDefaultSave(T0);
    state.fish = Array.from({ length: fishCount }, () => ({ ...createFish("guppy", 50, 30), hunger }));
    state.waterQuality = water;
    state.glassCleanliness = glass;
    return state;
  }

  it.each([
    { fish: 3, hunger: 0, water: 100, glass: 100, happiness: 100, perHour: 36 }, // a new player
    { fish: 0, hunger: 0, water: 80, glass: 50, happiness: 40 + 24 + 10 + 10, perHour: 0 }, // empty tank
    { fish: 6, hunger: 100, water: 25, glass: 20, happiness: 21.5, perHour: 6 * 12 * 0.215 }, // the floor
    { fish: 6, hunger: 50, water: 70, glass: 60, happiness: 20 + 21 + 12 + 10, perHour: 6 * 12 * 0.63 },
    { fish: 8, hunger: 0, water: 100, glass: 100, happiness: 90 + 7.5, perHour: 8 * 12 * 0.975 }, // SMALL holds 6
  ])("$fish fish at hunger $hunger, water $water, glass $glass: $happiness %", (c) => {
    const state = tank(c.fish, c.hunger, c.water, c.glass);
    expect(computeHappiness(state)).toBeCloseTo(c.happiness, 9);
    earnIncome(state, 1);
    expect(state.coins - 1000).toBeCloseTo(c.perHour, 9);
  });

  it("keeps fractional coins and stops income at 999,999,999, also pulling a sale's excess back", () => {
    const state = tank(3, 0, 100, 100);
    state.coins = 0.25;
    earnIncome(state, 0.5);
    expect(state.coins).toBeCloseTo(18.25, 9);
    state.coins = 999_999_990;
    earnIncome(state, 1);
    expect(state.coins).toBe(999_999_999);
    state.coins = 1_000_000_500;
    earnIncome(state, 0);
    expect(state.coins).toBe(999_999_999);
  });

  it("sets the income of a step from the hunger, water and glass after that step", () => {
    const state = tank(1, 0, 100, 100);
    advanceHours(state, 10);
    // After 10 h: hunger 30, water 93, glass 95: happiness 28 + 27.9 + 19 + 10 = 84.9.
    expect(state.coins - 1000).toBeCloseTo(12 * 0.849 * 10, 9);
  });
});
