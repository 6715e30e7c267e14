import { describe, expect, it } from "vitest";
import type { SaveState } from "../save/schema";
import { BubbleSystem, FoodSystem, ParticlePool } from "./particles";
import { addRow, emptyTank } from "./testing";

/** Runs the food pool for `seconds` in steps of dt on the floor of a SMALL tank. */
function run(food: FoodSystem, state: SaveState, seconds: number, dt = 0.1, floorY = 68): void {
  for (let t = 0; t < seconds - 1e-9; t += dt) food.step(state, dt, floorY);
}

function fill(pool: ParticlePool, count: number): void {
  for (let i = 0; i < count; i++) pool.spawn(0, 0, 0, 0, 1000, "flakes");
}

describe("FoodSystem.feed", () => {
  it.each([
    { busy: 42, rows: 1, outcome: "dropped" },
    { busy: 43, rows: 1, outcome: "Espere os peixes comerem." },
    { busy: 43, rows: 0, outcome: "Espere os peixes comerem." }, // the room test comes first
    { busy: 0, rows: 0, outcome: "Ração esgotada. Compre na loja." },
  ])("with $busy pellets in the water and $rows food rows: $outcome", ({ busy, rows, outcome }) => {
    const state = emptyTank();
    if (rows > 0) addRow(state, "food:flakes", 3);
    const food = new FoodSystem();
    fill(food, busy);
    const before = structuredClone(state);
    if (outcome === "dropped") {
      food.feed(state, 80, "flakes");
      expect(food.freeCount()).toBe(0);
      expect(state.inventory[0]!.quantity).toBe(2);
    } else {
      expect(() => food.feed(state, 80, "flakes")).toThrow(outcome);
      expect(food.freeCount()).toBe(48 - busy);
      expect(state).toEqual(before);
    }
  });

  it("spends from the first row of that food with a portion left and keeps an emptied row", () => {
    const state = emptyTank();
    addRow(state, "food:flakes", 0);
    addRow(state, "food:granules", 5);
    addRow(state, "food:flakes", 1);
    addRow(state, "food:flakes", 4);
    const food = new FoodSystem();
    food.feed(state, 80, "flakes");
    expect(state.inventory.map((row) => row.quantity)).toEqual([0, 5, 0, 4]);
    food.feed(state, 80, "flakes");
    expect(state.inventory.map((row) => row.quantity)).toEqual([0, 5, 0, 3]);
  });

  it.each([
    { type: "flakes", vy: 2.4 },
    { type: "bottom_tablet", vy: 8 },
  ] as const)("drops six $type pellets spread around x, sinking at $vy", ({ type, vy }) => {
    const state = emptyTank();
    addRow(state, `food:${type}`, 1);
    const food = new FoodSystem();
    food.feed(state, 50, type);
    const pellets = food.items.filter((item) => item.active);
    expect(pellets.map((p) => p.x)).toEqual([44, 46, 48, 50, 52, 54]);
    expect(pellets.map((p) => p.vx)).toEqual([-0.375, -0.225, -0.075, 0.075, 0.225, 0.375].map((v) => expect.closeTo(v, 12)));
    for (const p of pellets) expect(p).toMatchObject({ y: 9, vy, life: 45, age: 0, kind: type });
  });
});

describe("FoodSystem.step", () => {
  it.each([
    { type: "flakes", before: 24.5, after: 24.7 }, // (68 - 9) / 2.4 = 24.58 s
    { type: "bottom_tablet", before: 7.3, after: 7.4 }, // (68 - 9) / 8 = 7.375 s
  ] as const)("$type reach the floor between $before and $after s and rest there", ({ type, before, after }) => {
    const state = emptyTank();
    addRow(state, `food:${type}`, 1);
    const food = new FoodSystem();
    food.feed(state, 80, type);
    run(food, state, before);
    expect(food.items[0]!.y).toBeLessThan(68);
    run(food, state, after - before);
    for (const p of food.items.filter((item) => item.active)) expect(p).toMatchObject({ y: 68, vy: 0 });
    run(food, state, 10);
    expect(food.items[0]!.y).toBe(68);
  });

  it("lets resting pellets drift on sideways, the outermost about 16.9 by the end of their life", () => {
    const state = emptyTank();
    addRow(state, "food:bottom_tablet", 1);
    const food = new FoodSystem();
    food.feed(state, 80, "bottom_tablet");
    run(food, state, 44.9);
    expect(food.items[0]!.x).toBeCloseTo(74 - 0.375 * 44.9, 6);
    expect(food.items[5]!.x).toBeCloseTo(84 + 0.375 * 44.9, 6);
  });

  it.each([
    { water: 100, eaten: 0, after: 98.2 },
    { water: 100, eaten: 2, after: 98.8 }, // an eaten pellet costs nothing
    { water: 25.1, eaten: 0, after: 25 },
    { water: 25.5, eaten: 5, after: 25.2 },
  ])("pellets expiring uneaten at water $water ($eaten eaten) leave it at $after", ({ water, eaten, after }) => {
    const state = emptyTank();
    addRow(state, "food:flakes", 1);
    state.waterQuality = water;
    const food = new FoodSystem();
    food.feed(state, 80, "flakes");
    for (const pellet of food.items.slice(0, eaten)) pellet.active = false;
    run(food, state, 44.9);
    expect(state.waterQuality).toBe(water);
    run(food, state, 0.2);
    expect(food.freeCount()).toBe(48);
    expect(state.waterQuality).toBeCloseTo(after, 9);
  });
});

describe("BubbleSystem", () => {
  it("starts a bubble at the first frame past 0.7 s, with its draws in the order vx then vy", () => {
    const draws = [0.5, 0.25];
    const bubbles = new BubbleSystem(() => draws.shift() ?? 0);
    bubbles.step(0.25, 8, 67);
    bubbles.step(0.25, 8, 67);
    expect(bubbles.freeCount()).toBe(24);
    bubbles.step(0.25, 8, 67);
    const [bubble] = bubbles.items.filter((item) => item.active);
    expect(bubble).toMatchObject({ vx: 0, vy: -10.25, life: 67 / 9, age: 0.25, kind: "" });
    expect(bubble!.y).toBeCloseTo(67 - 10.25 * 0.25, 12);
    expect(bubbles.elapsed).toBe(0);
  });

  it("keeps every bubble below the surface line and within its life, with the pool never running out", () => {
    const bubbles = new BubbleSystem(() => 0); // the slowest rise: 9 per second
    let started = 0;
    for (let frame = 0; frame < 1200; frame++) {
      const freeBefore = bubbles.freeCount();
      bubbles.step(0.0625, 8, 113);
      if (bubbles.freeCount() < freeBefore) started++;
      for (const item of bubbles.items) {
        if (item.active) expect(item.y >= 7 && item.age < item.life).toBe(true);
      }
    }
    // One bubble every 0.75 s (12 frames of 1/16 s) over 75 s, none refused by a full pool.
    expect(started).toBe(100);
  });

  it("gives a source at y 8 a life of 1 s and drops the bubble as it passes y 7", () => {
    const bubbles = new BubbleSystem(() => 0); // rises at 9 per second
    for (let i = 0; i < 8; i++) bubbles.step(0.1, 20, 8);
    const bubble = bubbles.items[0]!;
    expect(bubble).toMatchObject({ active: true, life: 1 });
    bubbles.step(0.1, 20, 8);
    expect(bubble.active).toBe(false);
  });

  it("spawns nothing into a full pool", () => {
    const pool = new ParticlePool(24);
    fill(pool, 24);
    expect(pool.spawn(1, 2, 3, 4, 5)).toBeUndefined();
    expect(pool.items.every((item) => item.x === 0 && item.life === 1000)).toBe(true);
  });
});
