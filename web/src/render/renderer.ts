// Draws the tank into one canvas, one canvas pixel per tank pixel; the style sheet scales it up without
// smoothing. Draws only when asked: PixiJS's own ticker never runs.
import {
  Application,
  Assets,
  Container,
  ExtensionType,
  extensions,
  GlLimitsSystem,
  Graphics,
  Sprite,
  Texture,
  TextureStyle,
  Ticker,
} from "pixi.js";
// The host's content security policy allows no eval: PixiJS then needs its eval-free shader and
// uniform code, or it refuses to start.
import "pixi.js/unsafe-eval";
import { decorationCatalog } from "../catalog/decorations";
import { lightingCatalog } from "../catalog/lighting";
import { speciesCatalog } from "../catalog/species";
import { tankOf } from "../catalog/tanks";
import type { DecorationLayer, SaveState } from "../save/schema";
import { TURN_SECONDS, type FishMotion } from "../sim/fish";
import type { ParticleItem } from "../sim/particles";
import { preloadList, resolveAsset, speciesSprites, spriteManifest } from "./assets";
import { SpriteAtlas } from "./atlas";

export const layerNames = [
  "BACKGROUND WATER",
  "BACK PLANTS",
  "BACK DECORATION",
  "FISH BACK LAYER",
  "MID PLANTS",
  "MID DECORATION",
  "MAIN FISH LAYER",
  "FRONT PLANTS",
  "FRONT DECORATION",
  "PARTICLES",
  "GLASS",
  "GLASS DIRT",
  "LIGHTING",
  "UI",
] as const;

const layerIndex = (name: (typeof layerNames)[number]): number => layerNames.indexOf(name);
const WATER_LAYER = layerIndex("BACKGROUND WATER");
const FISH_BACK_LAYER = layerIndex("FISH BACK LAYER");
const MAIN_FISH_LAYER = layerIndex("MAIN FISH LAYER");
const PLANT_LAYER: Record<DecorationLayer, number> = {
  BACK: layerIndex("BACK PLANTS"),
  MID: layerIndex("MID PLANTS"),
  FRONT: layerIndex("FRONT PLANTS"),
};
const DECORATION_LAYER: Record<DecorationLayer, number> = {
  BACK: layerIndex("BACK DECORATION"),
  MID: layerIndex("MID DECORATION"),
  FRONT: layerIndex("FRONT DECORATION"),
};
const PARTICLE_LAYER = layerIndex("PARTICLES");
const GLASS_LAYER = layerIndex("GLASS");
const DIRT_LAYER = layerIndex("GLASS DIRT");
const LIGHT_LAYER = layerIndex("LIGHTING");
const UI_LAYER = layerIndex("UI");
/** Schooling tetras swim behind the middle ground. */
const BACK_LAYER_SPECIES = "neon_tetra";
const PLANT_FPS = 1.2;
export const CLEAN_SECONDS = 1.2;
export const WATER_CHANGE_SECONDS = 1.5;

/**
 * Textures one batch may sample: the sprite atlas and PixiJS's white texture, which shapes are filled with.
 * A batch shader samples each of its textures in a branch of its own, and a software rasteriser runs every
 * branch for every pixel it covers, so PixiJS's usual sixteen cost some eight times as much as two.
 */
const BATCH_TEXTURES = 2;
/**
 * Layers whose shapes change from frame to frame. Each is a render group of its own, so that a change there
 * rebuilds that group's few drawing instructions, not the whole stage's.
 */
const CHANGING_LAYERS = [PARTICLE_LAYER, LIGHT_LAYER, UI_LAYER];

/**
 * PixiJS's WebGL limits, with batches of at most `BATCH_TEXTURES` textures. Its priority below PixiJS's own
 * systems' puts it after the context system, which must have taken the context before the limits are read.
 */
class TankLimitsSystem extends GlLimitsSystem {
  static override extension = { type: [ExtensionType.WebGLSystem], name: "limits", priority: -2 } as const;

  override contextChange(): void {
    super.contextChange();
    this.maxBatchableTextures = Math.min(this.maxBatchableTextures, BATCH_TEXTURES);
  }
}

/** What the renderer reads of the fish system. */
export interface FishMotionSource {
  readonly motion: ReadonlyMap<string, Pick<FishMotion, "phase" | "turn" | "nextDirection">>;
}

/** What the renderer reads of a particle pool. */
export interface ParticleSource {
  readonly items: readonly Pick<ParticleItem, "active" | "x" | "y">[];
}

export class TankRenderer {
  readonly app = new Application();
  readonly layers: Container[] = layerNames.map((label) => new Container({ label }));
  readonly textures = new Map<string, Texture[]>();
  /** Every loaded picture, on one texture. */
  readonly atlas = new SpriteAtlas();
  readonly loading = new Map<string, Promise<void>>();
  readonly fishSprites = new Map<string, Sprite>();
  readonly decorSprites = new Map<string, Sprite>();
  readonly water = new Graphics();
  /** Bubbles, food pellets and motes. */
  readonly particles = new Rectangles();
  readonly glass = new Graphics();
  readonly dirt = new Graphics();
  readonly light = new Graphics();
  /** Hunger marks and the warning dot; the selection outline is the shape `indicators`, over them. */
  readonly marks = new Rectangles();
  readonly indicators = new Graphics();
  staticKey = "";
  lightKey = "";
  /** The rectangle the selection outline was last drawn around; empty for none. */
  outlineKey = "";
  time = 0;
  cleanAnimation = 0;
  waterAnimation = 0;

  async init(host: HTMLElement, state: SaveState): Promise<void> {
    TextureStyle.defaultOptions.scaleMode = "nearest";
    await Assets.init({
      // Workers and image bitmaps are not dependable inside the host's web view.
      preferences: { preferWorkers: false, preferCreateImageBitmap: false },
      // The pictures are named by their own files: no probing of image and video formats, which would
      // start the web view's media framework for nothing.
      skipDetections: true,
    });
    extensions.remove(GlLimitsSystem).add(TankLimitsSystem);
    await this.app.init({
      width: 160,
      height: 80,
      backgroundAlpha: 0,
      antialias: false,
      autoStart: false,
      resolution: 1,
      roundPixels: true,
      preference: "webgl",
      // Only what the tank uses: PixiJS's pointer events, accessibility layer, DOM elements and filters
      // are neither loaded nor run (input goes to the tank element's own handlers).
      manageImports: false,
    });
    this.app.ticker.stop();
    // PixiJS's system ticker (its scheduled clean-ups) would run on every display frame of its own; it is
    // stepped from `draw` instead.
    Ticker.system.autoStart = false;
    Ticker.system.stop();
    for (const index of CHANGING_LAYERS) this.layer(index).isRenderGroup = true;
    // Every shape goes into the sprites' batches, so that one shader program draws the whole tank.
    for (const shape of [this.water, this.glass, this.dirt, this.light, this.indicators]) shape.context.batchMode = "batch";
    host.appendChild(this.app.canvas);
    this.app.stage.addChild(...this.layers);
    this.layer(WATER_LAYER).addChild(this.water);
    this.layer(WATER_LAYER).cacheAsTexture({ scaleMode: "nearest", antialias: false });
    this.layer(PARTICLE_LAYER).addChild(this.particles.container);
    this.layer(GLASS_LAYER).addChild(this.glass);
    this.layer(DIRT_LAYER).addChild(this.dirt);
    this.layer(LIGHT_LAYER).addChild(this.light);
    this.layer(UI_LAYER).addChild(this.marks.container, this.indicators);
    await Promise.all(preloadList(state, Object.keys(spriteManifest)).map((path) => this.loadTexture(path)));
    this.resize(state);
  }

  async prepareAnimal(speciesId: string): Promise<void> {
    await Promise.all(speciesSprites(speciesId).map((path) => this.loadTexture(path)));
  }

  loadTexture(path: string): Promise<void> {
    if (this.textures.has(path)) return Promise.resolve();
    const pending = this.loading.get(path);
    if (pending) return pending;
    const load = (async () => {
      const info = spriteManifest[path];
      if (!info) throw new Error(`Asset sem manifest: ${path}`);
      const picture = await Assets.load<Texture>(resolveAsset(path));
      const image = picture.source.resource as CanvasImageSource;
      this.textures.set(path, this.atlas.frames(image, info.width, info.height, info.frameWidth));
    })().finally(() => this.loading.delete(path));
    this.loading.set(path, load);
    return load;
  }

  resize(state: SaveState): void {
    const { width, height } = tankOf(state);
    this.app.renderer.resize(width, height);
    this.staticKey = "";
    this.lightKey = "";
  }

  frame(path: string, index: number): Texture {
    const frames = this.textures.get(path);
    if (!frames || frames.length === 0) throw new Error(`Texture missing ${path}`);
    const count = frames.length;
    return frames[((index % count) + count) % count]!;
  }

  draw(
    state: SaveState,
    fishSystem: FishMotionSource,
    bubbles: ParticleSource,
    food: ParticleSource,
    dt: number,
    selectedId?: string,
  ): void {
    const animate = state.settings.animations;
    if (animate) this.time += dt;

    const key = `${state.aquariumSize}:${state.lighting}:${Math.floor(state.waterQuality)}:${Math.floor(state.glassCleanliness)}`;
    if (key !== this.staticKey) {
      this.staticKey = key;
      this.drawWater(state);
      // The water is drawn once into a texture and shown from it until the key changes.
      this.layer(WATER_LAYER).updateCacheTexture();
      this.drawGlass(state);
      this.drawDirt(state);
    }

    this.drawFish(state, fishSystem);
    this.drawDecorations(state);
    this.drawParticles(state, bubbles, food);
    this.drawLight(state, dt);
    this.drawIndicators(state, selectedId);
    Ticker.system.update();
    this.app.renderer.render(this.app.stage);
  }

  private layer(index: number): Container {
    return this.layers[index]!;
  }

  private drawWater(state: SaveState): void {
    const { width: W, height: H } = tankOf(state);
    const g = this.water.clear();
    const waterColor = lightingCatalog[state.lighting].water;
    for (let y = 0; y < H; y += 4) {
      g.rect(2, y, W - 4, 4).fill(waterColor);
      g.rect(2, y, W - 4, 4).fill({ color: 0x071b35, alpha: (0.42 * y) / H });
    }
    g.rect(4, 7, W - 8, H - 13).fill({ color: 0x7c9161, alpha: (100 - state.waterQuality) / 450 });
    g.rect(3, H - 10, W - 6, 8).fill(0x6c624e);
    g.rect(3, H - 10, W - 6, 2).fill(0xc1b081);
    for (let x = 0; x < W; x += 3) {
      g.rect(x, H - 7, 2, 1).fill((x / 3) % 2 === 0 ? 0x454d4c : 0x9b916b);
    }
  }

  private drawGlass(state: SaveState): void {
    const { width: W, height: H } = tankOf(state);
    this.glass
      .clear()
      .rect(0, 0, W, 3)
      .fill(0x769799)
      .rect(0, 3, 3, H - 3)
      .fill(0x385664)
      .rect(W - 3, 3, 3, H - 3)
      .fill(0x243d4b)
      .rect(0, H - 3, W, 3)
      .fill(0x223d48)
      .rect(3, 3, W - 6, 1)
      .fill(0xa2c3bd)
      .rect(4, 5, W - 8, 1)
      .fill({ color: 0xc4f9ec, alpha: 0.5 })
      .rect(5, 10, 1, H - 28)
      .fill({ color: 0xa9d4db, alpha: 0.2 });
  }

  private drawDirt(state: SaveState): void {
    const { width: W, height: H } = tankOf(state);
    const g = this.dirt.clear();
    // A fixed pattern: a dirtier glass only adds specks to the end of the same sequence.
    const specks = Math.floor((100 - state.glassCleanliness) * 1.3);
    for (let i = 0; i < specks; i++) {
      const x = 4 + ((37 * i) % Math.max(1, W - 10));
      const y = 12 + ((19 * i) % Math.max(1, H - 20));
      g.rect(x, y, 2 + (i % 3), 2 + (i % 2)).fill({
        color: i % 2 === 1 ? 0x648a55 : 0x789759,
        alpha: 0.16 + 0.07 * (i % 3),
      });
    }
  }

  private drawFish(state: SaveState, fishSystem: FishMotionSource): void {
    const tint = lightingCatalog[state.lighting].color;
    for (const fish of state.fish) {
      const species = speciesCatalog[fish.definitionId];
      if (!species) throw new Error(`Espécie desconhecida: ${fish.definitionId}`);
      const motion = fishSystem.motion.get(fish.instanceId);
      let sprite = this.fishSprites.get(fish.instanceId);
      if (!sprite) {
        sprite = new Sprite();
        sprite.anchor.set(0.5, 0.5);
        this.layer(fish.definitionId === BACK_LAYER_SPECIES ? FISH_BACK_LAYER : MAIN_FISH_LAYER).addChild(sprite);
        this.fishSprites.set(fish.instanceId, sprite);
      }
      const swimFrame = state.settings.animations ? Math.floor((motion?.phase ?? 0) * species.swimFps) : 0;
      sprite.texture = this.frame(species.spriteSheet, swimFrame);
      sprite.position.set(Math.round(fish.x), Math.round(fish.y));
      sprite.scale.set(fish.direction, 1);
      sprite.tint = tint;
      // Turns play whether animations are on or off; the new heading shows from the halfway point.
      if (motion && motion.turn > 0 && species.turnSheet) {
        const progress = 1 - motion.turn / TURN_SECONDS;
        sprite.texture = this.frame(species.turnSheet, Math.min(2, Math.floor(6 * Math.min(progress, 1 - progress))));
        if (progress >= 0.5) sprite.scale.x = motion.nextDirection;
      }
    }
    dropMissing(this.fishSprites, state.fish.length, () => state.fish.map((fish) => fish.instanceId));
  }

  private drawDecorations(state: SaveState): void {
    const tint = lightingCatalog[state.lighting].color;
    for (const decoration of state.decorations) {
      const type = decorationCatalog[decoration.type];
      if (!type) throw new Error(`Decoração desconhecida: ${decoration.type}`);
      let sprite = this.decorSprites.get(decoration.id);
      if (!sprite) {
        sprite = new Sprite();
        this.decorSprites.set(decoration.id, sprite);
      }
      const container = this.layer((type.category === "plants" ? PLANT_LAYER : DECORATION_LAYER)[decoration.layer]);
      if (sprite.parent !== container) container.addChild(sprite);
      const index = state.settings.animations ? Math.floor(PLANT_FPS * this.time + decoration.x) : 0;
      sprite.texture = this.frame(type.asset, index);
      // Mirrored within the same rectangle: the anchor stays top-left, so a flipped sprite starts at its right edge.
      sprite.position.set(Math.round(decoration.flipX ? decoration.x + decoration.width : decoration.x), Math.round(decoration.y));
      sprite.scale.set(decoration.flipX ? -1 : 1, 1);
      sprite.tint = tint;
    }
    dropMissing(this.decorSprites, state.decorations.length, () => state.decorations.map((decoration) => decoration.id));
  }

  private drawParticles(state: SaveState, bubbles: ParticleSource, food: ParticleSource): void {
    const { width: W, height: H } = tankOf(state);
    const r = this.particles.begin();
    for (const bubble of bubbles.items) {
      if (!bubble.active) continue;
      const x = Math.round(bubble.x);
      const y = Math.round(bubble.y);
      r.add(x, y, 2, 2, 0xb8eced, 0.5);
      r.add(x, y, 1, 1, 0xe4ffeb);
    }
    for (const pellet of food.items) {
      if (!pellet.active) continue;
      r.add(Math.round(pellet.x), Math.round(pellet.y), 2, 1, 0xdcb575);
    }
    const motes = 8 + Math.floor(0.25 * (100 - state.waterQuality));
    for (let i = 0; i < motes; i++) {
      const x = 5 + Math.floor((23 * i + 0.6 * this.time) % (W - 10));
      const y = 10 + Math.floor((13 * i + 0.25 * this.time) % (H - 23));
      r.add(x, y, 1, 1, 0xc9e3c5, 0.12 + 0.05 * (i % 3));
    }
    r.end();
  }

  private drawLight(state: SaveState, dt: number): void {
    const { width: W, height: H } = tankOf(state);
    const color = lightingCatalog[state.lighting].color;
    const sway = (i: number): number => Math.floor(2 * Math.sin(0.15 * this.time + i));
    // The shafts move a pixel only every few seconds: their shapes are rebuilt only when they changed.
    const key = `${W}:${H}:${color}:${sway(0)}:${sway(1)}:${sway(2)}`;
    const effects = this.cleanAnimation > 0 || this.waterAnimation > 0;
    if (!effects && key === this.lightKey) return;
    this.lightKey = effects ? "" : key;
    const g = this.light.clear();
    for (let i = 0; i < 3; i++) {
      g.rect(15 + 50 * i + sway(i), 6, 12, H - 16).fill({ color, alpha: 0.025 });
    }
    g.rect(6, 6, W - 12, 2).fill({ color, alpha: 0.14 });
    // Both effects run on real time, whatever the animations setting.
    if (this.cleanAnimation > 0) {
      this.cleanAnimation = Math.max(0, this.cleanAnimation - dt);
      g.rect(Math.round(W * (1 - this.cleanAnimation / CLEAN_SECONDS)), 4, 4, H - 8).fill({ color: 0xe4f4df, alpha: 0.55 });
    }
    if (this.waterAnimation > 0) {
      this.waterAnimation = Math.max(0, this.waterAnimation - dt);
      g.rect(4, 6, W - 8, Math.round((H - 12) * (1 - this.waterAnimation / WATER_CHANGE_SECONDS))).fill({
        color: 0x8ddddd,
        alpha: 0.2,
      });
    }
  }

  private drawIndicators(state: SaveState, selectedId: string | undefined): void {
    const { width: W } = tankOf(state);
    const r = this.marks.begin();
    for (const fish of state.fish) {
      if (fish.hunger > 70) r.add(Math.round(fish.x), Math.round(fish.y) - 14, 1, 3, 0xf4c67a);
    }
    if (state.waterQuality < 50 || state.glassCleanliness < 50) r.add(W - 9, 9, 3, 3, 0xe8bd73);
    r.end();
    const selected = selectedId === undefined ? undefined : state.decorations.find((d) => d.id === selectedId);
    // The outline's shape is rebuilt only when it moves, comes or goes.
    const key = selected ? `${selected.x}:${selected.y}:${selected.width}:${selected.height}` : "";
    if (key === this.outlineKey) return;
    this.outlineKey = key;
    const g = this.indicators.clear();
    if (selected) {
      // The ring of pixels just around the piece, as four filled rows and columns: a 1-pixel stroke centred on
      // a pixel edge covers half of two pixel rows, and the rasteriser then shows either, both or neither.
      const { x, y, width, height } = selected;
      const color = 0xebce89;
      g.rect(x - 1, y - 1, width + 2, 1).fill(color);
      g.rect(x - 1, y + height, width + 2, 1).fill(color);
      g.rect(x - 1, y, 1, height).fill(color);
      g.rect(x + width, y, 1, height).fill(color);
    }
  }
}

/**
 * Filled rectangles drawn as sprites of PixiJS's white texture, tinted: the pixels of a shape's filled
 * rectangle, from sprites made once and reused, so that a frame's rectangles allocate nothing and rebuild no
 * shape geometry. Between `begin` and `end` each `add` takes the next sprite, in drawing order; the sprites
 * left over hide.
 */
export class Rectangles {
  readonly container = new Container();
  private used = 0;

  begin(): this {
    this.used = 0;
    return this;
  }

  add(x: number, y: number, width: number, height: number, color: number, alpha = 1): void {
    const sprites = this.container.children;
    let sprite = sprites[this.used] as Sprite | undefined;
    if (!sprite) {
      sprite = new Sprite(Texture.WHITE);
      this.container.addChild(sprite);
    }
    sprite.visible = true;
    sprite.position.set(x, y);
    sprite.scale.set(width, height);
    sprite.tint = color;
    sprite.alpha = alpha;
    this.used++;
  }

  end(): void {
    const sprites = this.container.children;
    for (let i = this.used; i < sprites.length; i++) sprites[i]!.visible = false;
  }
}

/**
 * Destroys the sprites of things that left the state; their textures stay loaded for reuse. Runs after the
 * frame's sprites are made: then every thing in the state has its sprite (ids are unique in a valid save), so
 * sprites of things gone exist only when there are more sprites than things, and only then are the ids
 * gathered; a frame allocates nothing for it.
 */
function dropMissing(sprites: Map<string, Sprite>, count: number, ids: () => string[]): void {
  if (sprites.size <= count) return;
  const present = new Set(ids());
  for (const [id, sprite] of sprites) {
    if (present.has(id)) continue;
    sprite.destroy();
    sprites.delete(id);
  }
}
