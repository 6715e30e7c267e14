import { itemId, type FoodType } from "../catalog";
import type { SaveState } from "../save/schema";
import { PageError } from "../text";
import { WATER_FLOOR } from "./hourlyModel";
import { defaultRandom, type RandomSource } from "./random";

/** One pellet or one bubble. `kind` is the pellet's food type; empty for a bubble. */
export interface ParticleItem {
  active: boolean;
  x: number;
  y: number;
  vx: number;
  vy: number;
  age: number;
  life: number;
  kind: string;
}

/** A fixed array of items allocated once; spawning reuses the first inactive one. */
export class ParticlePool {
  readonly items: ParticleItem[];

  constructor(count: number) {
    this.items = Array.from({ length: count }, () => ({
      active: false, x: 0, y: 0, vx: 0, vy: 0, age: 0, life: 1, kind: "",
    }));
  }

  /** Returns the item used, or undefined when every item is in use. */
  spawn(x: number, y: number, vx: number, vy: number, life: number, kind = ""): ParticleItem | undefined {
    let item: ParticleItem | undefined;
    for (const candidate of this.items) {
      if (!candidate.active) {
        item = candidate;
        break;
      }
    }
    if (item === undefined) return undefined;
    item.active = true;
    item.x = x;
    item.y = y;
    item.vx = vx;
    item.vy = vy;
    item.life = life;
    item.kind = kind;
    item.age = 0;
    return item;
  }

  update(dt: number, onExpire?: (item: ParticleItem) => void): void {
    for (const item of this.items) {
      if (!item.active) continue;
      item.x += item.vx * dt;
      item.y += item.vy * dt;
      item.age += dt;
      if (item.age >= item.life) {
        item.active = false;
        onExpire?.(item);
      }
    }
  }

  freeCount(): number {
    let free = 0;
    for (const item of this.items) if (!item.active) free++;
    return free;
  }
}

const BUBBLE_COUNT = 24;
const BUBBLE_INTERVAL = 0.7;
const SURFACE_Y = 7;

export class BubbleSystem extends ParticlePool {
  /** Motion time gathered since the last bubble started. */
  elapsed = 0;

  constructor(private readonly random: RandomSource = defaultRandom) {
    super(BUBBLE_COUNT);
  }

  /** One frame of bubbles rising from the source (x, y). */
  step(dt: number, x: number, y: number): void {
    this.elapsed += dt;
    if (this.elapsed > BUBBLE_INTERVAL) {
      this.elapsed = 0;
      const vx = this.random() * 0.8 - 0.4;
      const vy = -9 - this.random() * 5;
      this.spawn(x, y, vx, vy, Math.max(1, y / 9));
    }
    this.update(dt);
    for (const item of this.items) {
      if (item.y < SURFACE_Y) item.active = false;
    }
  }
}

const FOOD_COUNT = 48;
export const PELLETS_PER_PORTION = 6;
const PELLET_LIFE = 45;
const DROP_Y = 9;
const SPOIL_PER_PELLET = 0.3;

export class FoodSystem extends ParticlePool {
  // Counted by a callback made once, so that a frame allocates nothing.
  private expired = 0;
  private readonly countExpired = (): void => {
    this.expired++;
  };

  constructor() {
    super(FOOD_COUNT);
  }

  /** Drops one portion of six pellets at x, spending one portion of that food from the inventory. */
  feed(state: SaveState, x: number, foodType: FoodType): void {
    if (this.freeCount() < PELLETS_PER_PORTION) throw new PageError("waitForFish");
    const definitionId = itemId("food", foodType);
    const row = state.inventory.find((item) => item.definitionId === definitionId && item.quantity > 0);
    if (row === undefined) throw new PageError("foodRunOut");
    row.quantity -= 1;
    const vy = foodType === "bottom_tablet" ? 8 : 2.4;
    for (let i = 0; i < PELLETS_PER_PORTION; i++) {
      this.spawn(x + (i - 3) * 2, DROP_Y, (i - 2.5) * 0.15, vy, PELLET_LIFE, foodType);
    }
  }

  /** One frame of pellets: they sink, rest on floorY, and foul the water when they expire uneaten. */
  step(state: SaveState, dt: number, floorY: number): void {
    this.expired = 0;
    this.update(dt, this.countExpired);
    for (let i = 0; i < this.expired; i++) {
      state.waterQuality = Math.max(WATER_FLOOR, state.waterQuality - SPOIL_PER_PELLET);
    }
    for (const item of this.items) {
      if (item.active && item.y > floorY) {
        item.y = floorY;
        item.vy = 0;
      }
    }
  }
}
