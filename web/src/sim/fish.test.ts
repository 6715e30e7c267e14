import { describe, expect, it } from "vitest";
import { tankOf } from "../catalog";
import { createFish, type FishInstance, type PlacedDecoration, type SaveState } from "../save/schema";
import { FishSystem, type FishMotion } from "./fish";
import { FoodSystem } from "./particles";
import { seededRandom, type RandomSource } from "./random";
import { addFish, addRow, decorate, emptyTank } from "./testing";

/** A random source that plays back the given draws, then 0.5 for ever. */
function draws(...values: number[]): RandomSource {
  return () => values.shift() ?? 0.5;
}

function motionOf(fish: FishInstance, changes: Partial<FishMotion> = {}): FishMotion {
  return { timer: 10, turn: 0, phase: 0, vx: 0, vy: 0, individual: 1, nextDirection: fish.direction, ...changes };
}

function solidPiece(x: number, y: number, width = 24, height = 20): PlacedDecoration {
  return { id: crypto.randomUUID(), type: "common_rock", x, y, width, height, layer: "MID", solid: true, flipX: false, inventoryId: "row" };
}

/** Whether the centre (x, y) lies strictly inside the rectangle, grown by `margin` on each side. */
function within(dec: PlacedDecoration, x: number, y: number, margin = 0): boolean {
  return dec.x - margin < x && x < dec.x + dec.width + margin && dec.y - margin < y && y < dec.y + dec.height + margin;
}

function pelletAt(food: FoodSystem, x: number, y: number, kind: string) {
  return food.spawn(x, y, 0, 0, 45, kind)!;
}

describe("seeking and eating", () => {
  it("brings a hungry fish to the food, where it eats until it is fed and leaves the rest", () => {
    const state = emptyTank("SMALL");
    addRow(state, "food:flakes", 1);
    state.fish = [{ ...createFish("guppy", 30, 40), hunger: 50 }];
    const fish = new FishSystem(seededRandom(7));
    const food = new FoodSystem();
    food.feed(state, 120, "flakes");
    let eatenAt = -1;
    for (let frame = 0; frame < 30 * 40; frame++) {
      food.step(state, 1 / 30, 68);
      fish.update(state, food, 1 / 30);
      if (eatenAt < 0 && food.freeCount() > 42) eatenAt = frame;
    }
    expect(eatenAt).toBeGreaterThan(0);
    // 50 -> 32 -> 14 -> 0: three pellets, after which a fed fish (hunger 4 or less) ignores food.
    expect(state.fish[0]!.hunger).toBe(0);
    expect(food.freeCount()).toBe(45);
    expect(state.waterQuality).toBe(100);
  });

  it.each([
    { what: "hunger 4 ignores food", species: "guppy", hunger: 4, kind: "flakes", distance: 3, outcome: "ignored" },
    { what: "hunger 4.01 seeks", species: "guppy", hunger: 4.01, kind: "flakes", distance: 20, outcome: "seeks" },
    { what: "a pellet exactly 7 away is not yet eaten", species: "guppy", hunger: 50, kind: "flakes", distance: 7, outcome: "seeks" },
    { what: "6.99 away is eaten", species: "guppy", hunger: 50, kind: "flakes", distance: 6.99, outcome: "eats" },
    { what: "a bottom feeder seeks its tablets", species: "corydoras", hunger: 50, kind: "bottom_tablet", distance: 20, outcome: "seeks" },
    { what: "every species seeks flakes", species: "corydoras", hunger: 50, kind: "flakes", distance: 20, outcome: "seeks" },
    { what: "another species' food is ignored", species: "corydoras", hunger: 50, kind: "granules", distance: 3, outcome: "ignored" },
    { what: "eating at 10 stops at 0", species: "betta", hunger: 10, kind: "granules", distance: 1, outcome: "eats" },
  ])("$what", ({ species, hunger, kind, distance, outcome }) => {
    const state = emptyTank("SMALL");
    const fish: FishInstance = { ...createFish(species, 80, 40), hunger, state: "SWIM", targetX: 40, targetY: 30 };
    state.fish = [fish];
    const food = new FoodSystem();
    const pellet = pelletAt(food, 80 - distance, 40, kind);
    const motion = motionOf(fish);
    new FishSystem(draws()).stepFish(fish, motion, state, food, 0.05);
    if (outcome === "ignored") {
      expect(pellet.active).toBe(true);
      expect(fish.state).not.toBe("SEEK_FOOD");
      expect([fish.targetX, fish.targetY]).not.toEqual([pellet.x, pellet.y]);
    } else if (outcome === "seeks") {
      expect(pellet.active).toBe(true);
      expect(fish).toMatchObject({ state: "SEEK_FOOD", targetX: pellet.x, targetY: pellet.y, hunger });
    } else {
      expect(pellet.active).toBe(false);
      expect(fish).toMatchObject({ state: "EAT", hunger: Math.max(0, hunger - 18), x: 80, y: 40 });
      expect(motion.timer).toBe(0.7);
    }
  });

  it("heads for the nearest edible pellet, the earlier one on a tie", () => {
    const state = emptyTank("SMALL");
    const fish: FishInstance = { ...createFish("guppy", 80, 40), hunger: 50 };
    state.fish = [fish];
    const food = new FoodSystem();
    pelletAt(food, 80, 40.5, "granules"); // nearest, but not guppy food
    const first = pelletAt(food, 100, 40, "flakes");
    pelletAt(food, 60, 40, "flakes"); // as near, but later in the pool
    pelletAt(food, 80, 62, "flakes");
    new FishSystem(draws()).stepFish(fish, motionOf(fish), state, food, 0.05);
    expect([fish.targetX, fish.targetY]).toEqual([first.x, first.y]);
  });
});

describe("one frame of the whole school", () => {
  it("steps the fish in list order, so a pellet eaten by one is gone for the next", () => {
    const state = emptyTank("SMALL");
    state.fish = [
      { ...createFish("guppy", 80, 40), hunger: 50 },
      { ...createFish("guppy", 84, 40), hunger: 50 },
    ];
    const food = new FoodSystem();
    pelletAt(food, 82, 40, "flakes");
    new FishSystem(draws()).update(state, food, 0.05);
    expect(state.fish.map((f) => [f.state, f.hunger])).toEqual([["EAT", 32], [expect.not.stringMatching(/EAT|SEEK_FOOD/), 50]]);
  });
});

describe("wandering, pauses and turns", () => {
  it.each([
    { stateDraw: 0.13, state: "REST" },
    { stateDraw: 0.5, second: 0.11, state: "IDLE" },
    { stateDraw: 0.5, second: 0.12, state: "SWIM" },
  ])("a new fish from the shop picks a wander target on its first step: $state", ({ stateDraw, second, state: expected }) => {
    const state = emptyTank("SMALL");
    state.fish = [createFish("guppy", 80, 80 / 3)];
    // Motion record: timer, phase, speed factor; then the wander pick: timer, x, depth, state (one or two draws).
    const system = new FishSystem(draws(0.5, 0.5, 0.5, 0.2, 0.25, 0.5, stateDraw, ...(second === undefined ? [] : [second])));
    system.update(state, new FoodSystem(), 0.05);
    expect(state.fish[0]).toMatchObject({ state: expected, targetX: 48, targetY: expect.closeTo(80 * 0.41, 9) });
    expect(system.motion.get(state.fish[0]!.instanceId)!.timer).toBeCloseTo(3, 9);
  });

  it.each([
    { species: "guppy", min: 0.16, max: 0.66 },
    { species: "corydoras", min: 0.68, max: 0.82 },
  ])("keeps the wander targets of $species within its depth band", ({ species, min, max }) => {
    const state = emptyTank("MEDIUM");
    state.fish = [createFish(species, 100, 50)];
    const system = new FishSystem(seededRandom(3));
    const ys: number[] = [];
    for (let i = 0; i < 200; i++) {
      system.motion.set(state.fish[0]!.instanceId, motionOf(state.fish[0]!, { timer: 0 }));
      system.update(state, new FoodSystem(), 0.01);
      ys.push(state.fish[0]!.targetY);
      expect(state.fish[0]!.targetX).toBeGreaterThanOrEqual(16);
      expect(state.fish[0]!.targetX).toBeLessThan(230 - 16);
    }
    expect(Math.min(...ys)).toBeGreaterThanOrEqual(100 * min);
    expect(Math.max(...ys)).toBeLessThan(100 * max);
    expect(Math.max(...ys) - Math.min(...ys)).toBeGreaterThan(100 * (max - min) * 0.8);
  });

  it("holds a resting fish still, whatever fish come close", () => {
    const state = emptyTank("SMALL");
    const resting: FishInstance = { ...createFish("guppy", 80, 40), state: "REST", targetX: 20, targetY: 20, speed: 4 };
    state.fish = [resting, createFish("guppy", 81, 40)];
    const motion = motionOf(resting, { vx: 2, vy: 1 });
    new FishSystem(draws()).stepFish(resting, motion, state, new FoodSystem(), 0.1);
    expect(resting).toMatchObject({ x: 80, y: 40, speed: 4, state: "REST" });
    expect([motion.vx, motion.vy]).toEqual([2, 1]);
  });

  it("turns only when the horizontal speed passes 3 against the facing, standing for 0.3 s", () => {
    const state = emptyTank("SMALL");
    const fish: FishInstance = { ...createFish("guppy", 80, 40), state: "SEEK_FOOD", targetX: 20, targetY: 40 };
    state.fish = [fish];
    const system = new FishSystem(draws());
    const food = new FoodSystem();
    const motion = motionOf(fish);
    // vx starts at 0 and eases toward the left; the fish swims on until vx passes -3.
    const xs: number[] = [];
    while (fish.state !== "TURN") {
      system.stepFish(fish, motion, state, food, 0.02);
      xs.push(fish.x);
    }
    expect(motion.vx).toBeLessThan(-3);
    expect(xs.length).toBeGreaterThan(1);
    expect(xs.at(-1)).toBe(xs.at(-2)); // the turning step does not move
    const stoodAt = fish.x;
    for (let t = 0; t < 14; t++) system.stepFish(fish, motion, state, food, 0.02);
    expect(fish).toMatchObject({ state: "TURN", direction: 1, x: stoodAt });
    system.stepFish(fish, motion, state, food, 0.02);
    expect(motion.turn).toBe(0);
    expect(fish).toMatchObject({ state: "SWIM", direction: -1, x: stoodAt });
  });

  it.each([
    { gap: 0.005, pushed: false },
    { gap: 10, pushed: true },
  ])("a neighbour $gap away bends the heading: $pushed", ({ gap, pushed }) => {
    const alone = emptyTank("SMALL");
    const crowded = emptyTank("SMALL");
    const make = () => ({ ...createFish("guppy", 80, 40), state: "SWIM" as const, targetX: 80, targetY: 20 });
    alone.fish = [make()];
    crowded.fish = [make(), createFish("guppy", 80 + gap, 40)];
    const a = motionOf(alone.fish[0]!);
    const b = motionOf(crowded.fish[0]!);
    new FishSystem(draws()).stepFish(alone.fish[0]!, a, alone, new FoodSystem(), 0.05);
    new FishSystem(draws()).stepFish(crowded.fish[0]!, b, crowded, new FoodSystem(), 0.05);
    expect(b.vx !== a.vx).toBe(pushed);
  });
});

describe("walls and solid decorations", () => {
  it.each([
    { boxBottom: 14, blocked: false }, // the proposal, clamped to y 14, lies on the blocking box's edge
    { boxBottom: 14.01, blocked: true },
  ])("a proposal on the blocking box's edge passes, one inside it is refused (box bottom $boxBottom)", ({ boxBottom, blocked }) => {
    const state = emptyTank("SMALL");
    state.decorations = [solidPiece(60, boxBottom - 4 - 20)];
    const fish: FishInstance = { ...createFish("guppy", 72, 15), state: "SWIM", targetX: 72, targetY: 0 };
    state.fish = [fish];
    const motion = motionOf(fish, { vy: -100 });
    new FishSystem(draws()).stepFish(fish, motion, state, new FoodSystem(), 0.1);
    if (blocked) {
      // Refused: it rises in place at 3 per second and will look for another way within 0.6 s.
      expect(fish).toMatchObject({ x: 72, y: expect.closeTo(14.7, 12), targetY: 14 });
      expect(motion.timer).toBe(0.6);
    } else {
      expect(fish.y).toBe(14);
      expect(motion.timer).toBeCloseTo(9.9, 12);
    }
  });

  it("stops a fish rising under an overhang short of the piece above it", () => {
    const state = emptyTank("SMALL");
    const overhang = solidPiece(40, 16);
    state.decorations = [overhang, solidPiece(72, 40)];
    const fish: FishInstance = { ...createFish("guppy", 66, 44), direction: 1, state: "SWIM", targetX: 90, targetY: 44 };
    state.fish = [fish];
    const system = new FishSystem(seededRandom(11));
    const food = new FoodSystem();
    for (let frame = 0; frame < 30 * 20; frame++) {
      system.update(state, food, 1 / 30);
      for (const piece of state.decorations) expect(within(piece, fish.x, fish.y, 4)).toBe(false);
    }
  });

  it("lets a fish that a placement left inside a piece swim out of it", () => {
    const state = emptyTank("MEDIUM");
    const piece = solidPiece(100, 50);
    state.decorations = [piece];
    state.fish = [createFish("guppy", 112, 60)];
    const system = new FishSystem(seededRandom(5));
    for (let frame = 0; frame < 30 * 10; frame++) system.update(state, new FoodSystem(), 1 / 30);
    expect(within(piece, state.fish[0]!.x, state.fish[0]!.y, 4)).toBe(false);
  });

  it.each([1, 2, 3])("keeps 20 fish in the swimming box and out of every solid piece in a full LARGE tank (seed %d)", (seed) => {
    const random = seededRandom(seed);
    const state = emptyTank("LARGE");
    decorate(state, 32, random);
    addRow(state, "food:flakes", 1000);
    addRow(state, "food:bottom_tablet", 1000);
    const solids = state.decorations.filter((dec) => dec.solid);
    const species = ["guppy", "neon_tetra", "corydoras", "discus", "zebra_danio", "betta"];
    while (state.fish.length < 20) {
      addFish(state, [species[state.fish.length % species.length]!], random);
      const added = state.fish.at(-1)!;
      if (solids.some((dec) => within(dec, added.x, added.y, 4))) state.fish.pop();
    }
    const { width, height } = tankOf(state);
    const fish = new FishSystem(random);
    const food = new FoodSystem();
    let eaten = 0;
    for (let frame = 0; frame < 30 * 300; frame++) {
      if (frame % (30 * 20) === 0) {
        food.feed(state, 40 + random() * (width - 80), frame % 1200 === 0 ? "flakes" : "bottom_tablet");
        for (const f of state.fish) f.hunger = Math.max(f.hunger, 40);
      }
      food.step(state, 1 / 30, height - 12);
      const before = food.freeCount();
      fish.update(state, food, 1 / 30);
      eaten += food.freeCount() - before;
      for (const f of state.fish) {
        const ok = f.x >= 14 && f.x <= width - 14 && f.y >= 14 && f.y <= height - 13 && !solids.some((dec) => within(dec, f.x, f.y));
        if (!ok) expect.fail(`fish at (${f.x}, ${f.y}) left the water or entered a solid piece at frame ${frame}`);
      }
    }
    expect(solids.length).toBeGreaterThan(10);
    expect(eaten).toBeGreaterThan(20);
  });
});

describe("FishSystem.remove", () => {
  it("removes the fish with its motion, and refuses an id that is not in the tank", () => {
    const state: SaveState = emptyTank("SMALL");
    state.fish = [createFish("guppy", 50, 40), createFish("betta", 90, 40)];
    const system = new FishSystem(draws());
    system.update(state, new FoodSystem(), 0.05);
    const [first, second] = state.fish;
    expect(() => system.remove(state, "missing")).toThrow("Peixe não encontrado no aquário.");
    expect(state.fish).toEqual([first, second]);
    system.remove(state, first!.instanceId);
    expect(state.fish).toEqual([second]);
    expect([...system.motion.keys()]).toEqual([second!.instanceId]);
  });
});
