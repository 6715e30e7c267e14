import { describe, expect, it } from "vitest";
import { decorationCatalog } from "../catalog/decorations";
import { speciesCatalog } from "../catalog/species";
import { createDefaultSave, createFish } from "../save/schema";
import { audioAssets, imageAssets, preloadList, resolveAsset, speciesSprites, spriteManifest } from "./assets";

describe("spriteManifest", () => {
  it("holds the 135 pictures with the geometry of their kind", () => {
    const kinds: [RegExp, number, number, number, number, number][] = [
      [/^fish\/[a-z_]+\/swim\.png$/, 38, 192, 24, 32, 24],
      [/^fish\/[a-z_]+\/turn\.png$/, 38, 96, 24, 32, 24],
      [/^decor\/plants\//, 12, 48, 32, 16, 32],
      [/^decor\/natural\//, 23, 24, 20, 24, 20],
      [/^decor\/objects\//, 8, 24, 20, 24, 20],
      [/^ui\//, 12, 16, 16, 16, 16],
      [/^(aquarium|effects|lighting)\/pixel\.png$|^food\/food\.png$/, 4, 8, 8, 8, 8],
    ];
    const paths = Object.keys(spriteManifest);
    expect(paths).toHaveLength(135);
    for (const [pattern, count, width, height, frameWidth, frameHeight] of kinds) {
      const matching = paths.filter((p) => pattern.test(p));
      expect(matching, String(pattern)).toHaveLength(count);
      for (const p of matching) expect(spriteManifest[p]).toEqual({ width, height, frameWidth, frameHeight });
    }
  });

  it("agrees with the catalogues: every species' sheets and every decoration's frame count", () => {
    for (const s of Object.values(speciesCatalog)) {
      expect(spriteManifest[s.spriteSheet]!.width / spriteManifest[s.spriteSheet]!.frameWidth).toBe(s.swimFrames);
      expect(spriteManifest[s.turnSheet]).toBeDefined();
    }
    for (const d of Object.values(decorationCatalog)) {
      const info = spriteManifest[d.asset]!;
      expect([info.frameWidth, info.frameHeight, info.width / info.frameWidth], d.id).toEqual([d.width, d.height, d.frames]);
    }
  });

  it("lists fish first, then plants, natural pieces, objects, icons and tiles", () => {
    const paths = Object.keys(spriteManifest);
    expect(paths.slice(0, 2)).toEqual(["fish/betta/swim.png", "fish/betta/turn.png"]);
    expect(paths[76]).toBe("decor/plants/amazon_sword.png");
    expect(paths[88]).toBe("decor/natural/common_rock.png");
    expect(paths[111]).toBe("decor/objects/treasure_chest.png");
    expect(paths.slice(119, 121)).toEqual(["ui/feed.png", "ui/clean.png"]);
    expect(paths.slice(131)).toEqual(["aquarium/pixel.png", "effects/pixel.png", "lighting/pixel.png", "food/food.png"]);
  });
});

describe("resolveAsset", () => {
  it("has a URL for every picture and sound under its './' key", () => {
    expect(Object.keys(imageAssets).sort()).toEqual(Object.keys(spriteManifest).map((p) => `./${p}`).sort());
    expect(Object.keys(audioAssets).sort()).toEqual(
      ["bubble", "clean", "feed", "music", "placeDecoration", "purchase", "waterChange"].map((n) => `./audio/${n}.wav`),
    );
  });

  it.each([
    ["ui/feed.png", imageAssets["./ui/feed.png"]],
    ["audio/music.wav", audioAssets["./audio/music.wav"]],
    ["fish/betta/swim.png", imageAssets["./fish/betta/swim.png"]],
  ])("finds %s", (path, url) => {
    expect(url).toBeTruthy();
    expect(resolveAsset(path)).toBe(url);
  });

  it.each(["./ui/feed.png", "/ui/feed.png", "ui/missing.png", "audio/music.mp3", "", "__proto__", "UI/feed.png"])(
    "refuses %j, naming the path as passed in",
    (path) => {
      expect(() => resolveAsset(path)).toThrow(new Error(`Asset ausente: ${path}`));
    },
  );

  it("gives identical pictures one URL and different pictures different ones", () => {
    const same = [
      ["decor/natural/driftwood.png", "decor/natural/root.png"],
      ["fish/goby/swim.png", "fish/rainbowfish/swim.png"],
      ["fish/goby/turn.png", "fish/rainbowfish/turn.png"],
      ["ui/settings.png", "ui/light.png"],
      ["aquarium/pixel.png", "lighting/pixel.png"],
    ];
    for (const [a, b] of same) expect(resolveAsset(a!), `${a} ${b}`).toBe(resolveAsset(b!));
    const urls = new Set(Object.keys(spriteManifest).map(resolveAsset));
    expect(urls.size).toBe(121);
    expect(resolveAsset("food/food.png")).not.toBe(resolveAsset("ui/food.png"));
  });
});

describe("speciesSprites and preloadList", () => {
  it("gives a species' swim sheet, then its turn sheet", () => {
    expect(speciesSprites("neon_tetra")).toEqual(["fish/neon_tetra/swim.png", "fish/neon_tetra/turn.png"]);
  });

  it.each(["dolphin", "constructor", "Betta", ""])("refuses the unknown species %j", (id) => {
    expect(() => speciesSprites(id)).toThrow(new Error(`Espécie desconhecida: ${id}`));
  });

  const paths = Object.keys(spriteManifest);

  it("loads the 59 pictures outside fish/ for a tank without fish, in manifest order", () => {
    const state = { ...createDefaultSave(0), fish: [] };
    const list = preloadList(state, paths);
    expect(list).toHaveLength(59);
    expect(list).toEqual(paths.filter((p) => !p.startsWith("fish/")));
  });

  it("adds each species' sheets once, in the order its species first swims in", () => {
    const fish = [createFish("guppy", 10, 10), createFish("betta", 20, 20), createFish("guppy", 30, 30)];
    const list = preloadList({ ...createDefaultSave(0), fish }, paths);
    expect(list).toHaveLength(63);
    expect(list.slice(59)).toEqual([
      "fish/guppy/swim.png",
      "fish/guppy/turn.png",
      "fish/betta/swim.png",
      "fish/betta/turn.png",
    ]);
  });

  it("keeps the order of the given paths, drops repeats and passes an unknown species on", () => {
    expect(preloadList({ fish: [] }, ["ui/coin.png", "fish/betta/swim.png", "ui/feed.png", "ui/coin.png"])).toEqual([
      "ui/coin.png",
      "ui/feed.png",
    ]);
    const stray = { ...createFish("betta", 1, 1), definitionId: "kraken" };
    expect(() => preloadList({ fish: [stray] }, paths)).toThrow("Espécie desconhecida: kraken");
  });
});
