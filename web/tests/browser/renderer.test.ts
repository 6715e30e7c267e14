import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { decorationCatalog } from "../../src/catalog/decorations";
import { lightingCatalog, type LightingKey } from "../../src/catalog/lighting";
import { createDefaultSave, createFish, type PlacedDecoration, type SaveState } from "../../src/save/schema";
import type { DrawInput, Pixels, TankFixture } from "./fixtures/renderer";
import { useBrowser } from "./harness";

const browser = useBrowser();

type Rgb = [number, number, number];

const rgb = (hex: number): Rgb => [(hex >> 16) & 255, (hex >> 8) & 255, hex & 255];
const at = (pixels: Pixels, x: number, y: number): [number, number, number, number] => {
  const i = 4 * (y * pixels.width + x);
  return [pixels.data[i]!, pixels.data[i + 1]!, pixels.data[i + 2]!, pixels.data[i + 3]!];
};
/** Colour `over` laid with `alpha` on `base`. */
const blend = (base: Rgb, over: Rgb, alpha: number): Rgb => base.map((c, k) => c * (1 - alpha) + over[k]! * alpha) as Rgb;
/** A sprite pixel multiplied by the light's tint. */
const tinted = (pixel: Rgb, tint: number): Rgb => pixel.map((c, k) => (c * rgb(tint)[k]!) / 255) as Rgb;

function expectColour(actual: [number, number, number, number], expected: Rgb, where: string) {
  const off = Math.max(...expected.map((c, k) => Math.abs(c - actual[k]!)));
  expect(off, `${where}: got ${actual.slice(0, 3).join(",")} want ${expected.map(Math.round).join(",")}`).toBeLessThanOrEqual(2);
  expect(actual[3], where).toBe(255);
}

/** Opaque pixels of one frame of a picture, as (x, y, colour) within the frame. */
function opaquePixels(picture: Pixels, frameWidth: number, frame = 0): { x: number; y: number; colour: Rgb }[] {
  const found: { x: number; y: number; colour: Rgb }[] = [];
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < frameWidth; x++) {
      const [r, g, b, a] = at(picture, frame * frameWidth + x, y);
      if (a === 255) found.push({ x, y, colour: [r, g, b] });
    }
  }
  return found;
}

function decoration(type: string, x: number, y: number, extra: Partial<PlacedDecoration> = {}): PlacedDecoration {
  return { id: `decor-${type}-${x}`, type, x, y, width: 24, height: 20, layer: "MID", solid: true, flipX: false, inventoryId: `row-${type}`, ...extra };
}

/**
 * A SMALL tank in a fixed state: animations off (frames and motes stand still at clock 0), clean water and
 * glass, one rock clear of the light shafts and motes, one guppy in open water.
 */
function fixedState(lighting: LightingKey = "WHITE"): SaveState {
  const state = createDefaultSave(0);
  state.lighting = lighting;
  state.settings.animations = false;
  state.decorations = [decoration("common_rock", 40, 52)];
  const guppy = createFish("guppy", 46, 20);
  guppy.instanceId = "guppy-1";
  state.fish = [guppy];
  return state;
}

const outlineColour = "235,206,137,255";
const noOutlineFaults = { missing: [], stray: [], already: [] };

/**
 * What is wrong with the selection outline around a piece's rectangle, comparing a frame with it to one without:
 * pixels of the ring one pixel around the piece without the outline's colour, changed pixels off the ring, and
 * ring pixels of the plain frame that already show the outline.
 */
function outlineFaults(plain: Pixels, outlined: Pixels, piece: { x: number; y: number; width: number; height: number }) {
  const { x, y, width, height } = piece;
  const inside = (px: number, py: number, grow: number) => px >= x - grow && px < x + width + grow && py >= y - grow && py < y + height + grow;
  const faults = { missing: [] as string[], stray: [] as string[], already: [] as string[] };
  for (let py = 0; py < plain.height; py++) {
    for (let px = 0; px < plain.width; px++) {
      const pixel = at(outlined, px, py).join();
      if (inside(px, py, 1) && !inside(px, py, 0)) {
        if (pixel !== outlineColour) faults.missing.push(`(${px}, ${py})`);
        if (at(plain, px, py).join() === outlineColour) faults.already.push(`(${px}, ${py})`);
      } else if (pixel !== at(plain, px, py).join()) {
        faults.stray.push(`(${px}, ${py})`);
      }
    }
  }
  return faults;
}

let page: Page;
/** Calls the fixture page's renderer driver. */
const fixture = <K extends keyof TankFixture>(name: K, ...args: Parameters<TankFixture[K]>) =>
  page.evaluate(
    ([n, a]) => {
      const driver = (window as unknown as { tankFixture: Record<string, (...args: unknown[]) => unknown> }).tankFixture;
      return driver[n]!(...a);
    },
    [name, args] as [string, unknown[]],
  ) as Promise<Awaited<ReturnType<TankFixture[K]>>>;
const draw = (state: SaveState, input: DrawInput = {}) => fixture("draw", state, input);
const picture = (path: string) => fixture("picture", path);

/** Every opaque pixel of a sprite shows at its place, tinted, its columns reversed when mirrored. */
function expectSprite(
  pixels: Pixels,
  sprite: { x: number; y: number; colour: Rgb }[],
  place: { left: number; top: number; width: number; mirrored: boolean; tint: number },
  where: string,
) {
  for (const { x, y, colour } of sprite) {
    const column = place.mirrored ? place.left + place.width - 1 - x : place.left + x;
    expectColour(at(pixels, column, place.top + y), tinted(colour, place.tint), `${where} (${x},${y})`);
  }
}

beforeAll(async () => {
  page = await browser.open("renderer", { viewport: { width: 320, height: 160 } });
  await page.waitForFunction(() => "tankFixture" in window);
  await fixture("init", fixedState());
});

describe("tank renderer", () => {
  it("sets up one tank-sized canvas in the tank element, its layers in order, WebGL, no ticker", async () => {
    const facts = await fixture("facts");
    expect(facts).toMatchObject({ tickerStarted: false, rendererName: "webgl", canvasInHost: "aquarium" });
    expect(facts.layers).toEqual([
      "BACKGROUND WATER", "BACK PLANTS", "BACK DECORATION", "FISH BACK LAYER", "MID PLANTS", "MID DECORATION",
      "MAIN FISH LAYER", "FRONT PLANTS", "FRONT DECORATION", "PARTICLES", "GLASS", "GLASS DIRT", "LIGHTING", "UI",
    ]);
    const pixels = await draw(fixedState());
    expect([pixels.width, pixels.height]).toEqual([160, 80]);
  });

  it.each([
    { lighting: "WHITE", waterQuality: 100 },
    { lighting: "BLUE", waterQuality: 100 },
    { lighting: "SUNSET", waterQuality: 100 },
    { lighting: "WHITE", waterQuality: 25 },
  ] as const)("colours the water by the $lighting light, darker with depth, murky at quality $waterQuality", async ({ lighting, waterQuality }) => {
    const state = fixedState(lighting);
    state.waterQuality = waterQuality;
    const pixels = await draw(state);
    const water = rgb(lightingCatalog[lighting].water);
    const murk = (100 - waterQuality) / 450;
    // (40, 4) lies above the murk; (100, 60) in open water below, clear of shafts and motes.
    expectColour(at(pixels, 40, 4), blend(water, rgb(0x071b35), (0.42 * 4) / 80), "band at row 4");
    expectColour(at(pixels, 100, 60), blend(blend(water, rgb(0x071b35), (0.42 * 60) / 80), rgb(0x7c9161), murk), "band at row 60");
  });

  it("moves a decoration to its new layer's container on top of the pieces already there", async () => {
    const rock = opaquePixels(await picture("decor/natural/common_rock.png"), 24);
    const dark = opaquePixels(await picture("decor/natural/dark_rock.png"), 24);
    const state = fixedState();
    state.fish = [];
    const darkPiece = decoration("dark_rock", 40, 52, { layer: "FRONT" });
    const rockPiece = decoration("common_rock", 48, 52, { layer: "MID" });
    state.decorations = [rockPiece, darkPiece];
    const colourOf = (list: typeof rock, left: number) => new Map(list.map((p) => [`${left + p.x},${52 + p.y}`, p.colour]));
    const darkAt = colourOf(dark, 40);
    const rockAt = colourOf(rock, 48);
    const overlap = [...rockAt.keys()].filter((key) => darkAt.has(key));
    expect(overlap.length).toBeGreaterThan(0);
    for (const [layer, top] of [["MID", darkAt], ["FRONT", rockAt]] as const) {
      rockPiece.layer = layer;
      const pixels = await draw(state);
      for (const key of overlap) {
        const [x, y] = key.split(",").map(Number) as [number, number];
        expectColour(at(pixels, x, y), tinted(top.get(key)!, lightingCatalog.WHITE.color), `${layer} (${key})`);
      }
    }
  });

  it("draws the floor, its highlight, the gravel and the glass rims", async () => {
    const pixels = await draw(fixedState());
    const cases: [number, number, number, string][] = [
      [100, 70, 0xc1b081, "floor highlight"],
      [100, 74, 0x6c624e, "floor"],
      [102, 73, 0x454d4c, "dark gravel speck at x = 102"],
      [105, 73, 0x9b916b, "light gravel speck at x = 105"],
      [104, 73, 0x6c624e, "floor between specks"],
      [100, 1, 0x769799, "top rim"],
      [1, 40, 0x385664, "left wall"],
      [158, 40, 0x243d4b, "right wall"],
      [100, 78, 0x223d48, "bottom rim"],
    ];
    for (const [x, y, colour, where] of cases) expectColour(at(pixels, x, y), rgb(colour), where);
  });

  it("draws the water and floor of a tank that grew to its new edges, and of the small one again after it", async () => {
    const large = fixedState();
    large.aquariumSize = "LARGE";
    try {
      expect(await fixture("resize", large)).toEqual({ width: 310, height: 125 });
      const grown = await draw(large);
      expectColour(at(grown, 300, 119), rgb(0x6c624e), "floor near the large tank's right end");
      expectColour(at(grown, 300, 115), rgb(0xc1b081), "floor highlight near the large tank's right end");
      const water = rgb(lightingCatalog.WHITE.water);
      expectColour(at(grown, 250, 100), blend(water, rgb(0x071b35), (0.42 * 100) / 125), "band at row 100 of the large tank");
    } finally {
      await fixture("resize", fixedState());
    }
    const small = await draw(fixedState());
    expectColour(at(small, 100, 74), rgb(0x6c624e), "floor of the small tank");
    expectColour(at(small, 100, 78), rgb(0x223d48), "bottom rim of the small tank");
  });

  it("draws a decoration at its place, tinted, and mirrored within the same rectangle when flipped", async () => {
    const rock = await picture("decor/natural/common_rock.png");
    const pixelsOfRock = opaquePixels(rock, 24);
    expect(pixelsOfRock.length).toBeGreaterThan(20);
    for (const flipX of [false, true]) {
      const state = fixedState("WARM");
      state.decorations = [decoration("common_rock", 40, 52, { flipX })];
      const pixels = await draw(state);
      expectSprite(pixels, pixelsOfRock, { left: 40, top: 52, width: 24, mirrored: flipX, tint: lightingCatalog.WARM.color }, `rock flip ${flipX}`);
    }
  });

  it("outlines the selected decoration, follows it when it moves, and takes the outline away when none is selected", async () => {
    const at52 = (x: number) => {
      const state = fixedState();
      state.decorations = [decoration("common_rock", x, 52, { id: "rock" })];
      return state;
    };
    const rock = (x: number) => ({ x, y: 52, width: 24, height: 20 });
    const plain40 = await draw(at52(40));
    const selected40 = await draw(at52(40), { selectedId: "rock" });
    const selected90 = await draw(at52(90), { selectedId: "rock" });
    const plain90 = await draw(at52(90));
    expect(outlineFaults(plain40, selected40, rock(40)), "selected at 40").toEqual(noOutlineFaults);
    // Moved while selected (none left at 40); then, with nothing selected, the frame holds no outline.
    expect(outlineFaults(plain90, selected90, rock(90)), "moved to 90").toEqual(noOutlineFaults);
  });

  // Pieces on the placement grid, among them places where a stroke centred on the ring's edges showed no left
  // and right side, no top or no bottom, or fell a pixel further out.
  it.each([
    { type: "common_rock", x: 4, y: 8 },
    { type: "common_rock", x: 8, y: 16 },
    { type: "common_rock", x: 40, y: 24 },
    { type: "common_rock", x: 128, y: 32 },
    { type: "amazon_sword", x: 16, y: 40 },
    { type: "amazon_sword", x: 136, y: 8 },
  ])("outlines a selected $type at ($x, $y) on all four sides, one pixel around it", async ({ type, x, y }) => {
    const { width, height, solid } = decorationCatalog[type]!;
    const state = fixedState();
    state.fish = [];
    state.decorations = [decoration(type, x, y, { id: "piece", width, height, solid })];
    const plain = await draw(state);
    const outlined = await draw(state, { selectedId: "piece" });
    expect(outlineFaults(plain, outlined, { x, y, width, height })).toEqual(noOutlineFaults);
  });

  it("draws a fish centred on its position, mirrored while heading left", async () => {
    const sheet = await picture("fish/guppy/swim.png");
    const frame0 = opaquePixels(sheet, 32);
    expect(frame0.length).toBeGreaterThan(20);
    const tint = lightingCatalog.WHITE.color;
    for (const direction of [1, -1] as const) {
      const state = fixedState();
      state.fish[0]!.direction = direction;
      const pixels = await draw(state);
      expectSprite(pixels, frame0, { left: 46 - 16, top: 20 - 12, width: 32, mirrored: direction === -1, tint }, `guppy heading ${direction}`);
    }
  });

  it("refuses to draw a species whose sheets are not loaded, and draws it once prepared", async () => {
    const state = fixedState();
    state.fish = [createFish("neon_tetra", 52, 62)];
    await expect(draw(state)).rejects.toThrow("Texture missing fish/neon_tetra/swim.png");
    await fixture("prepareAnimal", "neon_tetra");
    await expect(draw(state)).resolves.toMatchObject({ width: 160, height: 80 });
  });

  it.each([
    { species: "neon_tetra", rockLayer: "MID", front: "rock" },
    { species: "guppy", rockLayer: "MID", front: "fish" },
    { species: "guppy", rockLayer: "FRONT", front: "rock" },
  ] as const)("draws a $species in front of a $rockLayer rock: $front on top", async ({ species, rockLayer, front }) => {
    const rock = opaquePixels(await picture("decor/natural/common_rock.png"), 24);
    const fish = opaquePixels(await picture(`fish/${species}/swim.png`), 32);
    const state = fixedState();
    state.decorations = [decoration("common_rock", 40, 52, { layer: rockLayer })];
    const swimmer = createFish(species, 52, 62);
    swimmer.instanceId = `swimmer-${species}`;
    state.fish = [swimmer];
    const pixels = await draw(state);
    // Sprite pixels by canvas position: the rock covers (40..63, 52..71), the fish (36..67, 50..73).
    const rockAt = new Map(rock.map((p) => [`${40 + p.x},${52 + p.y}`, p.colour]));
    const fishAt = new Map(fish.map((p) => [`${36 + p.x},${50 + p.y}`, p.colour]));
    let overlaps = 0;
    for (const [key, rockColour] of rockAt) {
      const fishColour = fishAt.get(key);
      if (fishColour) overlaps++;
      const top = front === "fish" && fishColour ? fishColour : rockColour;
      const [x, y] = key.split(",").map(Number) as [number, number];
      expectColour(at(pixels, x, y), tinted(top, lightingCatalog.WHITE.color), `(${key})`);
    }
    expect(overlaps).toBeGreaterThan(0);
  });

  it.each([
    { case: "swimming, animations on", animations: true, phase: 0.4, turn: 0, sheet: "swim", frame: 3, heading: 1 },
    { case: "swimming, animations off", animations: false, phase: 0.4, turn: 0, sheet: "swim", frame: 0, heading: 1 },
    { case: "turn at 0.02 s", animations: false, phase: 0, turn: 0.28, sheet: "turn", frame: 0, heading: 1 },
    { case: "turn at 0.08 s", animations: false, phase: 0, turn: 0.22, sheet: "turn", frame: 1, heading: 1 },
    { case: "turn at 0.13 s", animations: false, phase: 0, turn: 0.17, sheet: "turn", frame: 2, heading: 1 },
    { case: "turn at 0.17 s", animations: true, phase: 0.4, turn: 0.13, sheet: "turn", frame: 2, heading: -1 },
    { case: "turn at 0.23 s", animations: false, phase: 0, turn: 0.07, sheet: "turn", frame: 1, heading: -1 },
    { case: "turn at 0.28 s", animations: false, phase: 0, turn: 0.02, sheet: "turn", frame: 0, heading: -1 },
  ] as const)("shows $sheet frame $frame heading $heading: $case", async ({ animations, phase, turn, sheet, frame, heading }) => {
    const frames = opaquePixels(await picture(`fish/guppy/${sheet}.png`), 32, frame);
    const state = fixedState();
    state.settings.animations = animations;
    const pixels = await draw(state, { motion: [["guppy-1", { phase, turn, nextDirection: -1 }]] });
    expectSprite(pixels, frames, { left: 30, top: 8, width: 32, mirrored: heading === -1, tint: lightingCatalog.WHITE.color }, sheet);
  });

  it("loads a picture once, fails for a path the manifest lacks, and cuts frames that wrap around", async () => {
    await expect(fixture("loadTexture", "decor/natural/nothing.png")).rejects.toThrow("Asset sem manifest: decor/natural/nothing.png");
    expect(await fixture("loadTwice", "fish/betta/swim.png")).toEqual({ shared: true, pendingDuring: 1, pendingAfter: 0 });
    expect(await fixture("loadTwice", "decor/natural/nothing.png")).toEqual({ shared: true, pendingDuring: 1, pendingAfter: 0 });
    expect(await fixture("sameFrame", "fish/betta/swim.png", 7, 1)).toBe(true);
    expect(await fixture("sameFrame", "fish/betta/swim.png", 6, 1)).toBe(false);
  });

  it("shows dirt specks and the warning dot on dirty glass, neither on clean glass", async () => {
    const clean = await draw(fixedState());
    const dirtyState = fixedState();
    dirtyState.glassCleanliness = 20;
    const dirty = await draw(dirtyState);
    const base = (x: number, y: number) => at(clean, x, y).slice(0, 3) as Rgb;
    // Speck 0 covers (4, 12) alone; speck 1 is 3 x 3 at (41, 31).
    expectColour(at(dirty, 4, 12), blend(base(4, 12), rgb(0x789759), 0.16), "speck 0");
    expectColour(at(dirty, 43, 33), blend(base(43, 33), rgb(0x648a55), 0.23), "speck 1");
    expectColour(at(dirty, 152, 10), rgb(0xe8bd73), "warning dot");
    expect(at(clean, 152, 10)).not.toEqual(at(dirty, 152, 10));
  });

  it("keeps the static graphics between key changes: dirt at 50.9 and 50.1 alike, redrawn at 49.9", async () => {
    const drawAt = async (cleanliness: number) => {
      const state = fixedState();
      state.glassCleanliness = cleanliness;
      return draw(state);
    };
    const first = await drawAt(50.9);
    const same = await drawAt(50.1);
    const next = await drawAt(49.9);
    expect(same.data).toEqual(first.data);
    expect(next.data).not.toEqual(first.data);
  });

  it("draws bubbles, pellets and hunger marks over the scene, and the water-change fill on real time", async () => {
    const calm = fixedState();
    const clean = await draw(calm);
    const base = (x: number, y: number) => at(clean, x, y).slice(0, 3) as Rgb;
    const busy = fixedState();
    busy.fish[0]!.hunger = 80;
    const pixels = await draw(busy, {
      bubbles: [{ active: true, x: 100.4, y: 40.6 }, { active: false, x: 20, y: 60 }],
      food: [{ active: true, x: 90.2, y: 45.4 }],
      waterAnimation: 1.5,
      dt: 0.75,
    });
    const cases: [number, number, Rgb, string][] = [
      [100, 41, rgb(0xe4ffeb), "bubble's bright corner"],
      [101, 42, blend(base(101, 42), rgb(0xb8eced), 0.5), "bubble"],
      [20, 60, base(20, 60), "inactive bubble"],
      [90, 45, rgb(0xdcb575), "pellet"],
      [91, 45, rgb(0xdcb575), "pellet"],
      [46, 6, rgb(0xf4c67a), "hunger mark top"],
      [46, 8, rgb(0xf4c67a), "hunger mark bottom"],
      // Halfway through 1.5 s the fill covers rows 6 to 39 of the water.
      [110, 30, blend(base(110, 30), rgb(0x8ddddd), 0.2), "water-change fill"],
      [110, 45, base(110, 45), "below the fill"],
    ];
    for (const [x, y, colour, where] of cases) expectColour(at(pixels, x, y), colour, where);
    // The frame that ends the change fills the whole water; the next one shows the water without it.
    const last = await draw(calm, { waterAnimation: 1e-9, dt: 1e-9 });
    expectColour(at(last, 110, 45), blend(base(110, 45), rgb(0x8ddddd), 0.2), "water-change fill at its end");
    expectColour(at(await draw(calm), 110, 45), base(110, 45), "after the water change");
    await draw(calm, { waterAnimation: 0 });
  });

  it("sweeps the cleaning bar across the tank on real time, also with animations off", async () => {
    const state = fixedState();
    const clean = await draw(state);
    // After 0.6 s of 1.2 s the bar stands at x = 80, four pixels wide.
    const halfway = await draw(state, { cleanAnimation: 1.2, dt: 0.6 });
    expectColour(at(halfway, 81, 40), blend(at(clean, 81, 40).slice(0, 3) as Rgb, rgb(0xe4f4df), 0.55), "sweep bar");
    expect(at(halfway, 86, 40)).toEqual(at(clean, 86, 40));
    await draw(state, { cleanAnimation: 0 });
  });
});
