import { tankOf } from "../catalog";
import type { FishInstance, PlacedDecoration, SaveState } from "../save/schema";
import { PageError } from "../text";
import { clamp } from "./hourlyModel";
import type { ParticleItem } from "./particles";
import { defaultRandom, type RandomSource } from "./random";
import { speciesOf } from "./species";

/** A fish's velocity and timers: kept beside its saved record, never saved. */
export interface FishMotion {
  /** Seconds before a new wander target; keeps counting down below 0. */
  timer: number;
  /** Seconds left of a turn in progress; 0 when none. */
  turn: number;
  /** Free-running clock for the speed wobble and the swim animation. */
  phase: number;
  vx: number;
  vy: number;
  /** The fish's own speed factor, 0.85 to 1.15. */
  individual: number;
  /** The facing the fish takes when its turn ends. */
  nextDirection: FishInstance["direction"];
}

/** What the fish read of the food: the pellets in the water. */
export interface PelletSource {
  readonly items: readonly ParticleItem[];
}

export const TURN_SECONDS = 0.3;
const HUNGRY_ABOVE = 4;
const EAT_DISTANCE = 7;
const HUNGER_PER_PELLET = 18;
const EAT_PAUSE = 0.7;
const TARGET_REACHED = 5;
const SEPARATION_RANGE = 17;
const SEPARATION_STRENGTH = 0.09;
const SEEK_SPEED_FACTOR = 1.25;
const TURN_SPEED = 3;
const RISE_SPEED = 3;
/** The swimming box's distance from the tank's left, right and top walls, and from its floor. */
const SIDE_MARGIN = 14;
const TOP_MARGIN = 14;
const BOTTOM_MARGIN = 13;

/** A fresh motion record; draws timer, phase and speed factor in that order. */
export function createMotion(fish: FishInstance, random: RandomSource): FishMotion {
  const timer = random() * 3;
  const phase = random() * 20;
  const individual = 0.85 + random() * 0.3;
  return { timer, turn: 0, phase, vx: 0, vy: 0, individual, nextDirection: fish.direction };
}

export class FishSystem {
  readonly motion = new Map<string, FishMotion>();

  constructor(private readonly random: RandomSource = defaultRandom) {}

  /** Steps every fish in list order; later fish see the moves and meals of earlier ones. */
  update(state: SaveState, food: PelletSource, dt: number): void {
    for (const fish of state.fish) {
      let motion = this.motion.get(fish.instanceId);
      if (motion === undefined) {
        motion = createMotion(fish, this.random);
        this.motion.set(fish.instanceId, motion);
      }
      this.stepFish(fish, motion, state, food, dt);
    }
  }

  remove(state: SaveState, instanceId: string): void {
    const index = state.fish.findIndex((fish) => fish.instanceId === instanceId);
    if (index < 0) throw new PageError("fishNotInTank");
    state.fish.splice(index, 1);
    this.motion.delete(instanceId);
  }

  stepFish(fish: FishInstance, motion: FishMotion, state: SaveState, food: PelletSource, dt: number): void {
    const tank = tankOf(state);
    const species = speciesOf(fish.definitionId);
    motion.timer -= dt;
    motion.phase += dt;

    // A turning fish stands still until the turn has played out.
    if (motion.turn > 0) {
      motion.turn = Math.max(0, motion.turn - dt);
      if (motion.turn === 0) {
        fish.direction = motion.nextDirection;
        fish.state = "SWIM";
      }
      return;
    }

    let pellet: ParticleItem | undefined;
    let pelletDistance = Infinity;
    if (fish.hunger > HUNGRY_ABOVE) {
      for (const item of food.items) {
        if (!item.active || (item.kind !== species.foodType && item.kind !== "flakes")) continue;
        const distance = Math.sqrt((item.x - fish.x) ** 2 + (item.y - fish.y) ** 2);
        if (distance < pelletDistance) {
          pellet = item;
          pelletDistance = distance;
        }
      }
    }

    if (pellet !== undefined) {
      fish.targetX = pellet.x;
      fish.targetY = pellet.y;
      fish.state = "SEEK_FOOD";
      if (pelletDistance < EAT_DISTANCE) {
        // Eaten, not expired: the water loses nothing.
        pellet.active = false;
        fish.hunger = Math.max(0, fish.hunger - HUNGER_PER_PELLET);
        fish.state = "EAT";
        motion.timer = EAT_PAUSE;
        return;
      }
    } else {
      const targetDistance = Math.sqrt((fish.targetX - fish.x) ** 2 + (fish.targetY - fish.y) ** 2);
      if (motion.timer <= 0 || targetDistance < TARGET_REACHED) {
        motion.timer = 2 + this.random() * 5;
        fish.targetX = 16 + this.random() * (tank.width - 32);
        const depth = species.preferredDepthMin + this.random() * (species.preferredDepthMax - species.preferredDepthMin);
        fish.targetY = tank.height * depth;
        if (this.random() < 0.14) fish.state = "REST";
        else if (this.random() < 0.12) fish.state = "IDLE";
        else fish.state = "SWIM";
      }
      if (fish.state === "REST" || fish.state === "IDLE" || fish.state === "EAT") return;
    }

    const toX = fish.targetX - fish.x;
    const toY = fish.targetY - fish.y;
    const length = Math.max(1, Math.sqrt(toX * toX + toY * toY));
    let hx = toX / length;
    let hy = toY / length;

    for (const other of state.fish) {
      if (other === fish) continue;
      const ox = fish.x - other.x;
      const oy = fish.y - other.y;
      const d = Math.sqrt(ox * ox + oy * oy);
      if (d < SEPARATION_RANGE && d > 0.01) {
        const push = (SEPARATION_RANGE - d) * SEPARATION_STRENGTH;
        hx += (ox / d) * push;
        hy += (oy / d) * push;
      }
    }

    // Near a solid piece the fish is pushed upward and toward the nearer side.
    for (const dec of state.decorations) {
      if (!dec.solid) continue;
      if (
        dec.x - 7 <= fish.x && fish.x <= dec.x + dec.width + 7 &&
        dec.y - 5 <= fish.y && fish.y <= dec.y + dec.height + 5
      ) {
        hy -= 2;
        hx += fish.x < dec.x + dec.width / 2 ? -1.5 : 1.5;
      }
    }

    const wobble = 0.8 + 0.2 * Math.sin(0.7 * motion.phase);
    const s = species.baseSpeed * motion.individual * wobble * (pellet !== undefined ? SEEK_SPEED_FACTOR : 1);
    const k = Math.min(1, 2 * dt);
    motion.vx += (hx * s - motion.vx) * k;
    motion.vy += (hy * s * 0.55 - motion.vy) * k;

    const facing = motion.vx > 0 ? 1 : -1;
    if (facing !== fish.direction && Math.abs(motion.vx) > TURN_SPEED) {
      motion.nextDirection = facing;
      motion.turn = TURN_SECONDS;
      fish.state = "TURN";
      return;
    }

    const nx = clamp(fish.x + motion.vx * dt, SIDE_MARGIN, tank.width - SIDE_MARGIN);
    const ny = clamp(fish.y + motion.vy * dt, TOP_MARGIN, tank.height - BOTTOM_MARGIN);
    if (entersSolid(state, fish.x, fish.y, nx, ny)) {
      // Blocked: rise in place and look for another way soon. The rise stops short of a piece above,
      // so that a fish under an overhang never passes up through it.
      fish.targetY = Math.max(TOP_MARGIN, ny - 20);
      motion.timer = Math.min(motion.timer, 0.6);
      const risen = clamp(fish.y - RISE_SPEED * dt, TOP_MARGIN, tank.height - BOTTOM_MARGIN);
      if (!entersSolid(state, fish.x, fish.y, fish.x, risen)) fish.y = risen;
    } else {
      fish.x = nx;
      fish.y = ny;
    }
    fish.speed = Math.sqrt(motion.vx * motion.vx + motion.vy * motion.vy);
  }
}

/** Whether (x, y) lies within 4 of the solid decoration (edges excluded). */
function nearSolid(dec: PlacedDecoration, x: number, y: number): boolean {
  return dec.solid && dec.x - 4 < x && x < dec.x + dec.width + 4 && dec.y - 4 < y && y < dec.y + dec.height + 4;
}

/**
 * Whether a move from (x, y) to (nx, ny) comes within 4 of a solid decoration that the fish is not already
 * that close to. A fish that a placement left inside a piece may swim out of it, but never into another.
 */
function entersSolid(state: SaveState, x: number, y: number, nx: number, ny: number): boolean {
  for (const dec of state.decorations) {
    if (nearSolid(dec, nx, ny) && !nearSolid(dec, x, y)) return true;
  }
  return false;
}
