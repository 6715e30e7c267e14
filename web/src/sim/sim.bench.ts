import { bench, describe } from "vitest";
import { tankOf } from "../catalog";
import { advanceHours, catchUpOffline } from "./hourlyModel";
import { FishSystem } from "./fish";
import { BubbleSystem, FoodSystem } from "./particles";
import { seededRandom } from "./random";
import { addFish, decorate, emptyTank } from "./testing";

// The heaviest tank the rules allow: LARGE, 20 fish, 32 decorations, every pellet in the water, bubbles rising.
const random = seededRandom(2024);
const state = emptyTank("LARGE");
decorate(state, 32, random);
const species = ["guppy", "neon_tetra", "corydoras", "discus", "zebra_danio", "betta", "platy", "molly"];
addFish(state, Array.from({ length: 20 }, (_, i) => species[i % species.length]!), random);
const { width, height } = tankOf(state);
const fish = new FishSystem(random);
const food = new FoodSystem();
const bubbles = new BubbleSystem(random);
for (let i = 0; i < 30 * 20; i++) bubbles.step(1 / 30, 8, height - 13);
const dt = 1 / 30;

/** Tops the pellet pool up and keeps the fish hungry, so that every frame does the full search. */
function keepFull(): void {
  for (const item of food.items) {
    if (!item.active) food.spawn(20 + random() * (width - 40), 9 + random() * (height - 21), 0.1, 2.4, 45, "flakes");
  }
  for (const f of state.fish) f.hunger = 60;
}

describe("one frame, LARGE tank, 20 fish, 32 decorations, 48 pellets", () => {
  bench("model + food + fish + bubbles", () => {
    keepFull();
    advanceHours(state, dt / 3600);
    food.step(state, dt, height - 12);
    fish.update(state, food, dt);
    bubbles.step(dt, 8, height - 13);
  });
});

describe("offline catch-up", () => {
  const offline = emptyTank("LARGE");
  addFish(offline, Array.from({ length: 20 }, (_, i) => species[i % species.length]!), random);
  bench("24 hours in one step", () => {
    offline.lastUpdateAt = 0;
    catchUpOffline(offline, 24 * 3_600_000);
  });
});
