// Every picture and sound of the page is named by a logical path ("fish/betta/swim.png",
// "audio/feed.wav"); this module knows each picture's geometry and turns a path into the URL of the
// file that the build placed beside the main script.
import { decorationCatalog } from "../catalog/decorations";
import { speciesCatalog } from "../catalog/species";
import type { SaveState } from "../save/schema";

export interface SpriteSheetInfo {
  readonly width: number;
  readonly height: number;
  readonly frameWidth: number;
  readonly frameHeight: number;
}

function sheet(frameWidth: number, frameHeight: number, frames: number): SpriteSheetInfo {
  return { width: frameWidth * frames, height: frameHeight, frameWidth, frameHeight };
}

const swimSheet = sheet(32, 24, 6);
const turnSheet = sheet(32, 24, 3);
const plantSheet = sheet(16, 32, 3);
const decorPicture = sheet(24, 20, 1);
const icon = sheet(16, 16, 1);
const tile = sheet(8, 8, 1);

export const iconNames = [
  "feed",
  "clean",
  "water",
  "light",
  "decor",
  "shop",
  "settings",
  "tank",
  "coin",
  "close",
  "bubble",
  "food",
] as const;

export const tilePaths = ["aquarium/pixel.png", "effects/pixel.png", "lighting/pixel.png", "food/food.png"] as const;

export const soundNames = ["bubble", "clean", "feed", "music", "placeDecoration", "purchase", "waterChange"] as const;

function manifestEntries(): [string, SpriteSheetInfo][] {
  const entries: [string, SpriteSheetInfo][] = [];
  for (const species of Object.values(speciesCatalog)) {
    entries.push([species.spriteSheet, swimSheet], [species.turnSheet, turnSheet]);
  }
  // the catalogue lists plants, then natural pieces, then objects
  for (const decoration of Object.values(decorationCatalog)) {
    entries.push([decoration.asset, decoration.category === "plants" ? plantSheet : decorPicture]);
  }
  for (const name of iconNames) entries.push([`ui/${name}.png`, icon]);
  for (const path of tilePaths) entries.push([path, tile]);
  return entries;
}

/** Geometry of every picture by logical path, in the order fish, plants, natural, objects, icons, tiles. */
export const spriteManifest: Readonly<Record<string, SpriteSheetInfo>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, SpriteSheetInfo>, Object.fromEntries(manifestEntries())),
);

/**
 * Pictures that are the same file byte for byte; every member resolves to the first one's URL, so a
 * shared picture is fetched and decoded once whichever name asks for it.
 */
export const sharedPictures: readonly (readonly string[])[] = [
  ["aquarium/pixel.png", "effects/pixel.png", "lighting/pixel.png"],
  ["decor/natural/root.png", "decor/natural/driftwood.png", "decor/natural/dry_branch.png", "decor/natural/tree_stump.png"],
  ["decor/natural/stone_wall.png", "decor/natural/ancient_ruins.png"],
  ["decor/natural/amphora.png", "decor/objects/broken_vase.png"],
  ["fish/rainbowfish/swim.png", "fish/goby/swim.png"],
  ["fish/rainbowfish/turn.png", "fish/goby/turn.png"],
  ["ui/water.png", "ui/bubble.png"],
  ["ui/tank.png", "ui/clean.png", "ui/decor.png"],
  ["ui/food.png", "ui/shop.png"],
  ["ui/light.png", "ui/settings.png"],
];

// URLs of the files under web/assets, keyed by their path there; the build hashes the names and
// serves them beside the main script.
const files = import.meta.glob<string>("../../assets/**/*.{png,wav}", {
  eager: true,
  query: "?url",
  import: "default",
});

function fileUrl(path: string): string | undefined {
  const key = `../../assets/${path}`;
  return Object.hasOwn(files, key) ? files[key] : undefined;
}

function urlTable(paths: readonly string[]): Readonly<Record<string, string>> {
  const canonical = new Map<string, string>();
  for (const group of sharedPictures) for (const member of group) canonical.set(member, group[0]!);
  const table = Object.create(null) as Record<string, string>;
  for (const path of paths) {
    const url = fileUrl(canonical.get(path) ?? path);
    if (url !== undefined) table[`./${path}`] = url;
  }
  return Object.freeze(table);
}

/** "./" + picture path → URL (135 keys). */
export const imageAssets = urlTable(Object.keys(spriteManifest));
/** "./" + sound path → URL (7 keys). */
export const audioAssets = urlTable(soundNames.map((name) => `audio/${name}.wav`));

/** URL of a logical path; a path written with a leading "./" or "/" is not a logical path. */
export function resolveAsset(path: string): string {
  const key = `./${path}`;
  if (Object.hasOwn(imageAssets, key)) return imageAssets[key]!;
  if (Object.hasOwn(audioAssets, key)) return audioAssets[key]!;
  throw new Error(`Asset ausente: ${path}`);
}

/** The sheets of one species: its swim sheet, then its turn sheet. */
export function speciesSprites(speciesId: string): string[] {
  const species = Object.hasOwn(speciesCatalog, speciesId) ? speciesCatalog[speciesId] : undefined;
  if (species === undefined) throw new Error(`Espécie desconhecida: ${speciesId}`);
  return [species.spriteSheet, species.turnSheet];
}

/**
 * Pictures to load before the first frame: every given path outside "fish/", then the sheets of each
 * fish's species in the order the fish are listed, each path once.
 */
export function preloadList(state: Pick<SaveState, "fish">, paths: readonly string[]): string[] {
  const list = new Set<string>();
  for (const path of paths) if (!path.startsWith("fish/")) list.add(path);
  for (const fish of state.fish) for (const path of speciesSprites(fish.definitionId)) list.add(path);
  return [...list];
}
