// The committed picture and sound files themselves, read from web/assets.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { crc32, inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { sharedPictures, soundNames, spriteManifest } from "./assets";

const assetDir = fileURLToPath(new URL("../../assets/", import.meta.url));
const read = (path: string) => readFileSync(assetDir + path);

interface Chunk {
  type: string;
  data: Buffer;
}

function chunks(png: Buffer): Chunk[] {
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  const list: Chunk[] = [];
  let at = 8;
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    expect(png.readUInt32BE(at + 8 + length), `CRC of ${type}`).toBe(crc32(png.subarray(at + 4, at + 8 + length)));
    list.push({ type, data });
    at += 12 + length;
  }
  return list;
}

interface Picture {
  width: number;
  height: number;
  rgba: Uint8Array;
}

/** Decodes an 8-bit RGBA, non-interlaced PNG (any row filter). */
function decode(png: Buffer): Picture {
  const list = chunks(png);
  expect(list.map((c) => c.type)).toEqual(["IHDR", "IDAT", "IEND"]);
  const ihdr = list[0]!.data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  // bit depth 8, colour type RGBA, deflate, standard filters, no interlace
  expect([...ihdr.subarray(8, 13)]).toEqual([8, 6, 0, 0, 0]);
  const raw = inflateSync(list[1]!.data);
  const stride = width * 4;
  expect(raw.length).toBe((stride + 1) * height);
  const rgba = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    expect(filter, "row filter").toBeLessThanOrEqual(4);
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i]!;
      const a = i >= 4 ? rgba[y * stride + i - 4]! : 0;
      const b = y > 0 ? rgba[(y - 1) * stride + i]! : 0;
      const c = i >= 4 && y > 0 ? rgba[(y - 1) * stride + i - 4]! : 0;
      const p = a + b - c;
      const paeth =
        Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter]!;
      rgba[y * stride + i] = (x + predictor) & 0xff;
    }
  }
  return { width, height, rgba };
}

const opaque = (p: Picture, x: number, y: number) => p.rgba[(y * p.width + x) * 4 + 3] === 255;

function opaqueColours(p: Picture): Set<number> {
  const colours = new Set<number>();
  for (let i = 0; i < p.width * p.height; i++)
    if (p.rgba[i * 4 + 3] === 255) colours.add((p.rgba[i * 4]! << 16) | (p.rgba[i * 4 + 1]! << 8) | p.rgba[i * 4 + 2]!);
  return colours;
}

/** Columns x0..x1 (exclusive) and rows holding an opaque pixel. */
function extent(p: Picture, x0: number, x1: number) {
  const cols = new Set<number>();
  const rows = new Set<number>();
  for (let y = 0; y < p.height; y++)
    for (let x = x0; x < x1; x++)
      if (opaque(p, x, y)) {
        cols.add(x - x0);
        rows.add(y);
      }
  const width = cols.size ? Math.max(...cols) - Math.min(...cols) + 1 : 0;
  return { width, pixels: cols.size, rows };
}

const paths = Object.keys(spriteManifest);
const pictures = new Map(paths.map((path) => [path, decode(read(path))]));

describe("picture files", () => {
  it.each(paths)("%s: manifest size, hard-edged alpha, 1 to 8 colours, no empty frame", (path) => {
    const info = spriteManifest[path]!;
    const p = pictures.get(path)!;
    expect([p.width, p.height]).toEqual([info.width, info.height]);
    const alphas = new Set(p.rgba.filter((_, i) => i % 4 === 3));
    expect([...alphas].filter((a) => a !== 0 && a !== 255)).toEqual([]);
    const colours = opaqueColours(p).size;
    expect(colours).toBeGreaterThanOrEqual(1);
    expect(colours).toBeLessThanOrEqual(8);
    for (let x = 0; x < info.width; x += info.frameWidth) expect(extent(p, x, x + info.frameWidth).pixels).toBeGreaterThan(0);
  });

  it("shares files exactly as the shared groups say: 135 pictures in 121 distinct files", () => {
    const byContent = new Map<string, string[]>();
    for (const path of paths) {
      const key = read(path).toString("base64");
      byContent.set(key, [...(byContent.get(key) ?? []), path]);
    }
    const groups = [...byContent.values()].filter((g) => g.length > 1).map((g) => [...g].sort());
    expect(groups.sort()).toEqual(sharedPictures.map((g) => [...g].sort()).sort());
    expect(byContent.size).toBe(121);
  });

  it("draws the cross icon and the tiles in one colour, the tiles as a 13-pixel sparkle", () => {
    for (const path of ["ui/close.png", "aquarium/pixel.png", "food/food.png"]) {
      expect(opaqueColours(pictures.get(path)!).size, path).toBe(1);
    }
    for (const path of ["aquarium/pixel.png", "food/food.png"]) expect(extent(pictures.get(path)!, 0, 8).pixels).toBeLessThan(8);
    const count = (p: Picture) => [...Array(64).keys()].filter((i) => p.rgba[i * 4 + 3] === 255).length;
    expect(count(pictures.get("aquarium/pixel.png")!)).toBe(13);
    expect(count(pictures.get("food/food.png")!)).toBe(13);
    expect(opaqueColours(pictures.get("food/food.png")!)).not.toEqual(opaqueColours(pictures.get("aquarium/pixel.png")!));
  });

  const species = paths.filter((p) => p.endsWith("/turn.png")).map((p) => p.split("/")[1]!);

  it.each(species)("%s: centred in its frame; turn sheet narrows to edge-on; swim frames move", (id) => {
    const turn = pictures.get(`fish/${id}/turn.png`)!;
    const [side, partWay, edgeOn] = [0, 1, 2].map((k) => extent(turn, k * 32, k * 32 + 32).width);
    expect(partWay).toBeLessThan(side!);
    expect(edgeOn).toBeLessThan(partWay!);
    const swim = pictures.get(`fish/${id}/swim.png`)!;
    // the renderer puts the frame's centre on the fish's position
    const first = extent(swim, 0, 32);
    const cols = [...Array(32).keys()].filter((x) => [...first.rows].some((y) => opaque(swim, x, y)));
    const rows = [...first.rows];
    expect(Math.abs((Math.min(...cols) + Math.max(...cols) + 1) / 2 - 16)).toBeLessThanOrEqual(1.5);
    expect(Math.abs((Math.min(...rows) + Math.max(...rows) + 1) / 2 - 12)).toBeLessThanOrEqual(1.5);
    const frame = (k: number) => Buffer.from(swim.rgba.filter((_, i) => Math.floor(i / 4) % 192 >= k * 32 && Math.floor(i / 4) % 192 < k * 32 + 32));
    const distinct = new Set([0, 1, 2, 3, 4, 5].map((k) => frame(k).toString("base64")));
    expect(distinct.size).toBeGreaterThan(1);
    // the turn starts from the swim cycle's first frame
    expect(frame(0)).toEqual(Buffer.from(turn.rgba.filter((_, i) => Math.floor(i / 4) % 96 < 32)));
  });

  it.each(paths.filter((p) => p.startsWith("decor/plants/")))("%s sways: each frame's rows are the last one's, moved by at most two pixels", (path) => {
    const p = pictures.get(path)!;
    const row = (k: number, y: number) => [...Array(16).keys()].map((x) => (opaque(p, k * 16 + x, y) ? p.rgba.slice(((y * p.width) + k * 16 + x) * 4, ((y * p.width) + k * 16 + x) * 4 + 4).join() : "-"));
    const shifted = (r: string[], d: number) => r.map((_, x) => r[x - d] ?? "-");
    let moved = 0;
    for (const [a, b] of [[0, 1], [1, 2], [2, 0]] as const)
      for (let y = 0; y < 32; y++) {
        const shift = [0, 1, -1, 2, -2].find((d) => shifted(row(a, y), d).join() === row(b, y).join());
        expect(shift, `${path} rows ${y} of frames ${a} and ${b}`).toBeDefined();
        if (shift !== 0) moved++;
        if (y === 31) expect(shift).toBe(0);
      }
    expect(moved).toBeGreaterThan(0);
  });

  it("roots every plant frame on the bottom row and rests rocks and objects on the bottom edge", () => {
    for (const path of paths.filter((p) => p.startsWith("decor/"))) {
      const p = pictures.get(path)!;
      const info = spriteManifest[path]!;
      for (let x = 0; x < info.width; x += info.frameWidth) {
        const rows = extent(p, x, x + info.frameWidth).rows;
        const lowest = Math.max(...rows);
        expect(lowest, path).toBeGreaterThanOrEqual(path.startsWith("decor/plants/") ? info.height - 1 : info.height - 2);
      }
    }
  });
});

describe("generator", () => {
  it("reproduces every committed picture, sound and the contact sheet byte for byte", () => {
    const generator = fileURLToPath(new URL("../../../tools/gen-assets/generate.mjs", import.meta.url));
    const run = spawnSync(process.execPath, [generator, "--check"], { encoding: "utf8" });
    expect(run.stderr).toBe("");
    expect(run.status).toBe(0);
  });
});

describe("sound files", () => {
  const table: [string, number, number, number][] = [
    ["feed", 260, 0.12, 3969],
    ["clean", 350, 0.12, 3969],
    ["purchase", 440, 0.12, 3969],
    ["placeDecoration", 530, 0.12, 3969],
    ["bubble", 620, 0.12, 3969],
    ["waterChange", 710, 0.12, 3969],
    ["music", 110, 0.035, 176400],
  ];

  it("covers the seven sounds", () => {
    expect(table.map(([name]) => name).sort()).toEqual([...soundNames].sort());
  });

  it.each(table)("%s.wav: mono 16-bit PCM at 22,050 Hz, a %d Hz tone at %d under a raised cosine", (name, f, a, n) => {
    const wav = read(`audio/${name}.wav`);
    expect(wav.length).toBe(44 + 2 * n);
    expect(wav.toString("latin1", 0, 4)).toBe("RIFF");
    expect(wav.readUInt32LE(4)).toBe(36 + 2 * n);
    expect(wav.toString("latin1", 8, 16)).toBe("WAVEfmt ");
    expect([wav.readUInt32LE(16), wav.readUInt16LE(20), wav.readUInt16LE(22)]).toEqual([16, 1, 1]);
    expect([wav.readUInt32LE(24), wav.readUInt32LE(28), wav.readUInt16LE(32), wav.readUInt16LE(34)]).toEqual([22050, 44100, 2, 16]);
    expect(wav.toString("latin1", 36, 40)).toBe("data");
    expect(wav.readUInt32LE(40)).toBe(2 * n);
    let peak = 0;
    for (let i = 0; i < n; i++) {
      const expected = Math.round(a * 32767 * Math.sin((2 * Math.PI * f * i) / 22050) * Math.sin((Math.PI * i) / n) ** 2);
      const sample = wav.readInt16LE(44 + 2 * i);
      if (sample !== expected) expect(`${name}[${i}] = ${sample}`).toBe(`${name}[${i}] = ${expected}`);
      peak = Math.max(peak, Math.abs(sample));
    }
    expect(wav.readInt16LE(44)).toBe(0);
    expect(peak).toBeGreaterThan(a * 32767 * 0.95);
    expect(peak).toBeLessThanOrEqual(Math.round(a * 32767));
  });
});
