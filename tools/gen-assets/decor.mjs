// Plants (three swaying 16 x 32 frames), rocks, wood, ruins and objects (one 24 x 20 picture each,
// resting on the bottom edge).
import { EMPTY, Pixmap, strip } from "./pixmap.mjs";

/**
 * Light on the upper-left edge of an area, shade on its lower-right edge: every pixel of colour c
 * with empty space above (or left) becomes `light`, with empty space below (or right) becomes `dark`.
 */
export function shade(p, c, light, dark) {
  const src = p.clone();
  p.map((x, y, v) => {
    if (v !== c) return undefined;
    const open = (dx, dy) => src.get(x + dx, y + dy) === EMPTY;
    if (dark !== undefined && (open(0, 1) || open(1, 0)) && !open(0, -1)) return dark;
    if (light !== undefined && (open(0, -1) || open(-1, 0))) return light;
    return undefined;
  });
}

// ---------------------------------------------------------------- plants

// The top of a plant leans one pixel either way; the lean fades to nothing at the roots, so from
// frame to frame the leaves shift by a pixel or two and the bottom row stays put.
const SWAY = [0, 1, -1];

/** Three frames of a plant swaying. */
function plantSheet(draw) {
  const upright = new Pixmap(16, 32);
  draw(upright);
  // thin leaf tips can leave single pixels floating free; drop them
  const src = upright.clone();
  upright.map((x, y, c) => {
    if (c === EMPTY) return undefined;
    const near = [[1, 0], [-1, 0], [0, 1], [0, -1]].some(([dx, dy]) => src.get(x + dx, y + dy) !== EMPTY);
    return near ? undefined : EMPTY;
  });
  let top = 31;
  upright.map((x, y, c) => {
    if (c !== EMPTY) top = Math.min(top, y);
  });
  const lean = (y) => ((31 - y) / Math.max(1, 31 - top)) ** 1.3;
  // rows that lean keep clear of the frame's side columns, so no leaf is cut off at the edge
  upright.map((x, y) => (Math.round(lean(y)) !== 0 && (x === 0 || x === 15) ? EMPTY : undefined));
  const frames = SWAY.map((s) => {
    const f = new Pixmap(16, 32);
    for (let y = 0; y < 32; y++) {
      const dx = Math.round(s * lean(y));
      for (let x = 0; x < 16; x++) {
        const c = upright.get(x, y);
        if (c !== EMPTY) f.set(x + dx, y, c);
      }
    }
    return f;
  });
  return strip(frames);
}

/** A leaf as a lens between base and tip, `w` wide at its middle, bending by `bend` to one side. */
function leaf(p, [bx, by], [tx, ty], w, c, vein) {
  const mx = (bx + tx) / 2;
  const my = (by + ty) / 2;
  const len = Math.hypot(tx - bx, ty - by);
  const nx = (-(ty - by) / len) * w;
  const ny = ((tx - bx) / len) * w;
  p.poly([[bx + 0.5, by + 0.5], [mx + nx + 0.5, my + ny + 0.5], [tx + 0.5, ty + 0.5], [mx - nx + 0.5, my - ny + 0.5]], c);
  if (vein !== undefined) p.line(bx, by, Math.round((mx + tx) / 2), Math.round((my + ty) / 2), vein);
}

export const plants = {
  amazon_sword: () =>
    plantSheet((p) => {
      const [dark, mid, light, vein] = [0x1f5e2a, 0x3a8c3c, 0x62b04a, 0x9ad872];
      // broad sword-shaped leaves from one rosette, the back ones darker
      for (const [tip, w, c] of [
        [[2, 6], 2, dark],
        [[14, 5], 2, dark],
        [[5, 1], 2.2, mid],
        [[12, 0], 2.2, mid],
        [[1, 17], 1.8, mid],
        [[15, 16], 1.8, mid],
        [[8, 2], 2.4, light],
      ])
        leaf(p, [8, 30], tip, w, c, vein);
      p.rect(7, 28, 3, 4, dark);
    }),
  anubias: () =>
    plantSheet((p) => {
      const [dark, mid, rib, stem] = [0x1d4d26, 0x2f7335, 0x5d9a48, 0x5b6a34];
      p.rect(2, 30, 12, 2, stem);
      for (const [x, y, len] of [[3, 30, 12], [7, 30, 18], [12, 30, 14], [5, 30, 6], [10, 30, 8]])
        p.line(x, y, x + (x < 8 ? -1 : 1), y - len, stem);
      for (const [cx, cy, rx, ry, c] of [
        [3, 17, 2.6, 3.6, mid],
        [7, 11, 3.2, 4.4, dark],
        [12, 15, 3, 4, mid],
        [5, 24, 2.6, 3.2, dark],
        [11, 22, 2.6, 3.2, mid],
      ]) {
        p.ellipse(cx, cy, rx, ry, c);
        p.line(Math.round(cx - 0.5), Math.round(cy + ry - 1), Math.round(cx - 0.5), Math.round(cy - ry + 1), rib);
      }
    }),
  java_fern: () =>
    plantSheet((p) => {
      const [dark, mid, light, spore] = [0x1f4f2a, 0x36773a, 0x5c9c4a, 0x6b5628];
      p.rect(3, 30, 10, 2, 0x4a3e22);
      for (const [tip, c] of [
        [[1, 6], dark],
        [[6, 1], mid],
        [[11, 3], dark],
        [[15, 9], mid],
        [[3, 14], light],
        [[13, 16], light],
      ])
        leaf(p, [8, 30], tip, 1.3, c, undefined);
      for (const [x, y] of [[3, 12], [6, 8], [11, 9], [12, 14], [5, 18]]) p.set(x, y, spore);
    }),
  vallisneria: () =>
    plantSheet((p) => {
      const [dark, mid, light] = [0x2f6d2e, 0x4f9a3c, 0x7fc05a];
      const blades = [
        [2, 4, 6, dark],
        [4, 1, 7, mid],
        [6, 3, 8, light],
        [8, 0, 8, mid],
        [10, 2, 9, dark],
        [12, 5, 9, light],
        [14, 8, 10, mid],
      ];
      for (const [x, top, root, c] of blades) {
        const pts = [];
        for (let y = 31; y >= top; y--) pts.push([Math.round(root + (x - root) * ((31 - y) / (31 - top)) + Math.sin(y / 4) * 0.8), y]);
        p.path(pts, c);
      }
    }),
  cabomba: () =>
    plantSheet((p) => {
      const [stem, mid, light] = [0x2e6e2c, 0x49a041, 0x86d364];
      for (const [x, top] of [[5, 4], [11, 8]]) {
        p.line(x, 31, x, top, stem);
        for (let y = top; y < 30; y += 5) {
          const c = (y / 5) % 2 < 1 ? mid : light;
          for (const dx of [-4, -3, -2, 2, 3, 4]) p.line(x, y, x + dx, y - (Math.abs(dx) > 2 ? 1 : 2), c);
          p.line(x - 3, y + 1, x + 3, y + 1, c);
        }
      }
    }),
  aquatic_moss: () =>
    plantSheet((p) => {
      const [dark, mid, light] = [0x2d5a25, 0x4b7f33, 0x79aa48];
      p.ellipse(8, 29, 7.5, 5, dark);
      p.ellipse(5, 26, 4, 3.5, mid);
      p.ellipse(11, 25, 4, 4, mid);
      p.ellipse(8, 22, 3, 3, mid);
      for (const [x, y] of [[4, 24], [7, 20], [10, 22], [12, 24], [6, 27], [9, 26], [13, 27], [2, 28], [8, 24]]) p.set(x, y, light);
      for (const [x, y] of [[3, 23], [9, 19], [13, 22], [1, 26], [15, 27]]) p.set(x, y, mid);
    }),
  carpet_plant: () =>
    plantSheet((p) => {
      const [dark, mid, light] = [0x3c7d2c, 0x5fae3d, 0x97dc62];
      p.rect(0, 29, 16, 3, dark);
      for (let x = 0; x < 16; x++) {
        const h = 26 + ((x * 7) % 3);
        p.line(x, 29, x, h, x % 2 ? mid : dark);
        p.set(x, h - 1, x % 3 === 0 ? light : mid);
      }
      for (const x of [1, 5, 9, 13]) p.set(x, 27, light);
    }),
  hydrocotyle: () =>
    plantSheet((p) => {
      const [stem, leafc, rim, dot] = [0x4f8a34, 0x79c552, 0x4c9a3a, 0xb7e88a];
      const heads = [[3, 10], [8, 4], [13, 9], [5, 18], [11, 17], [8, 25]];
      for (const [x, y] of heads) p.line(8, 31, x, y + 2, stem);
      for (const [x, y] of heads) {
        p.ellipse(x + 0.5, y + 0.5, 2.6, 2.2, rim);
        p.ellipse(x + 0.5, y + 0.5, 1.7, 1.3, leafc);
        p.set(x, y, dot);
      }
    }),
  water_lily: () =>
    plantSheet((p) => {
      const [stem, pad, padDark, petal, heart] = [0x3f7a34, 0x4fa344, 0x2e6e30, 0xf29ab8, 0xf6d65a];
      p.line(5, 31, 3, 5, stem);
      p.line(9, 31, 12, 7, stem);
      p.line(7, 31, 7, 3, stem);
      p.ellipse(4, 5, 4, 1.5, pad);
      p.ellipse(12, 7.5, 3.8, 1.5, padDark);
      p.set(4, 5, padDark);
      p.ellipse(7.5, 2.5, 2.5, 2, petal);
      p.set(7, 2, heart);
      p.set(6, 1, petal);
      p.set(8, 1, petal);
      p.ellipse(8, 29.5, 3, 2, padDark);
      leaf(p, [8, 30], [13, 22], 1.2, pad, undefined);
      leaf(p, [6, 30], [2, 23], 1.2, pad, undefined);
    }),
  rotala: () =>
    plantSheet((p) => {
      const [stem, green, pink, red] = [0x4e7f34, 0x6fb24a, 0xe08aa0, 0xc6506e];
      for (const [x, top] of [[3, 7], [7, 2], [11, 5], [14, 11]]) {
        p.line(x, 31, x, top, stem);
        for (let y = top; y < 30; y += 2) {
          const c = y < top + 5 ? red : y < top + 10 ? pink : green;
          p.set(x - 1, y, c);
          p.set(x + 1, y + 1, c);
        }
        p.set(x, top - 1, red);
      }
    }),
  ludwigia: () =>
    plantSheet((p) => {
      const [stem, orange, red, green] = [0x5b6d2e, 0xd9743c, 0xa8402c, 0x7c9a3c];
      for (const [x, top] of [[4, 5], [10, 2], [13, 12]]) {
        p.line(x, 31, x, top, stem);
        for (let y = top + 1; y < 30; y += 4) {
          const c = y < top + 10 ? red : y < top + 18 ? orange : green;
          p.rect(x - 3, y, 2, 2, c);
          p.rect(x + 2, y, 2, 2, c);
          p.set(x - 1, y + 1, c);
          p.set(x + 1, y + 1, c);
        }
        p.rect(x - 1, top - 1, 3, 2, red);
      }
    }),
  elodea: () =>
    plantSheet((p) => {
      const [stem, dark, mid, light] = [0x2e7a2e, 0x2f8a34, 0x4fb444, 0x8edc64];
      for (const [x, top] of [[4, 3], [9, 0], [13, 6]]) {
        p.line(x, 31, x, top, stem);
        for (let y = top; y < 31; y += 3) {
          const c = y === top ? light : (y / 3) % 2 < 1 ? mid : dark;
          p.line(x - 2, y + 1, x + 2, y - 1, c);
          p.line(x - 2, y - 1, x + 2, y + 1, c);
        }
      }
    }),
};

// ---------------------------------------------------------------- rocks, wood, ruins, objects

function picture(draw) {
  const p = new Pixmap(24, 20);
  draw(p);
  return p;
}

/** A rounded stone: a polygon in its main colour, lit from the top left, ringed in its outline. */
function stone(p, points, [main, light, dark, line]) {
  const s = new Pixmap(p.width, p.height);
  s.poly(points, main);
  shade(s, main, light, dark);
  // a few grains of the stone's own light and dark
  s.map((x, y, c) => {
    if (c !== main) return undefined;
    if ((x * 7 + y * 13) % 17 === 0) return dark;
    if ((x * 5 + y * 11) % 19 === 0) return light;
    return undefined;
  });
  if (line !== undefined) s.outline(line);
  p.blit(s, 0, 0);
}

const GREY = [0x8c8c86, 0xb4b3aa, 0x62625e, 0x3b3b3a];
const SLATE = [0x4d5563, 0x707a8a, 0x353b47, 0x1f232b];

/** The wood piece shared by driftwood, root, dry branch and tree stump. */
function wood(p) {
  const [bark, light, dark, line] = [0x7a5530, 0xa57c4a, 0x553a1f, 0x2f1f10];
  const s = new Pixmap(24, 20);
  s.poly([[1, 19], [3, 14], [9, 12], [16, 12], [22, 15], [23, 19]], bark);
  s.poly([[8, 13], [5, 6], [3, 2], [5, 2], [8, 7], [11, 13]], bark);
  s.poly([[14, 13], [17, 7], [21, 4], [22, 5], [18, 9], [17, 13]], bark);
  s.poly([[18, 15], [23, 11], [23, 13], [21, 16]], bark);
  shade(s, bark, light, dark);
  for (const [x0, x1, y] of [[4, 12, 16], [13, 20, 17], [7, 11, 14]]) s.line(x0, y, x1, y, dark);
  s.set(12, 15, line);
  s.set(13, 15, line);
  s.outline(line);
  p.blit(s, 0, 0);
}

/** The broken stone wall shared by ancient ruins and stone wall. */
function ruinWall(p) {
  const [stoneC, light, dark, mortar] = [0xa59a80, 0xcbc2a6, 0x7a705c, 0x4d4536];
  const tops = [8, 6, 4, 4, 7, 10, 12, 9];
  p.rect(0, 19, 24, 1, mortar);
  for (let col = 0; col < 8; col++) for (let y = tops[col]; y < 19; y++) p.rect(col * 3, y, 3, 1, stoneC);
  // brick courses, every other one offset
  for (let y = 4; y < 19; y += 3) {
    p.map((x, yy, c) => (yy === y && c === stoneC ? mortar : undefined));
    for (let x = (y / 3) % 2 < 1 ? 1 : 4; x < 24; x += 6)
      for (let k = 1; k < 3; k++) if (p.get(x, y + k) === stoneC) p.set(x, y + k, mortar);
  }
  shade(p, stoneC, light, dark);
  p.rect(10, 13, 3, 2, EMPTY);
  p.set(10, 13, mortar);
}

/** The clay amphora shared by amphora and broken vase: chipped at the rim. */
function amphora(p) {
  const [clay, light, dark, line] = [0xc06a3a, 0xe39a62, 0x8a4424, 0x3d1c0e];
  const s = new Pixmap(24, 20);
  s.poly([[10, 1], [14, 1], [14, 5], [17, 8], [17, 12], [14, 17], [13, 19], [11, 19], [10, 17], [7, 12], [7, 8], [10, 5]], clay);
  // the two handles, each a loop from the neck to the shoulder
  s.path([[9, 2], [7, 2], [6, 3], [6, 6], [7, 7]], clay);
  s.path([[14, 2], [16, 2], [17, 3], [17, 6], [16, 7]], clay);
  shade(s, clay, light, dark);
  s.line(8, 9, 16, 9, dark);
  s.line(8, 11, 16, 11, light);
  s.set(12, 1, EMPTY);
  s.set(13, 1, EMPTY);
  s.set(13, 2, EMPTY);
  s.outline(line);
  p.blit(s, 0, 0);
}

export const natural = {
  common_rock: () => picture((p) => stone(p, [[2, 20], [3, 13], [7, 8], [13, 6], [19, 8], [22, 13], [23, 20]], GREY)),
  dark_rock: () =>
    picture((p) => stone(p, [[1, 20], [4, 12], [9, 5], [12, 8], [16, 3], [21, 10], [23, 20]], SLATE)),
  large_rock: () =>
    picture((p) => {
      stone(p, [[0, 20], [1, 10], [5, 4], [11, 1], [18, 2], [22, 7], [24, 20]], [0x7f7a70, 0xa8a294, 0x58544d, 0x34312d]);
      p.line(8, 9, 12, 14, 0x58544d);
    }),
  volcanic_rock: () =>
    picture((p) => {
      stone(p, [[1, 20], [3, 11], [8, 6], [14, 4], [20, 8], [23, 14], [23, 20]], [0x3e2c28, 0x65443a, 0x271a17, 0x140c0a]);
      for (const [x, y] of [[7, 10], [12, 8], [16, 12], [9, 15], [18, 16], [5, 16], [14, 16], [19, 10]]) p.set(x, y, 0x140c0a);
      for (const [x, y] of [[8, 10], [13, 13], [17, 12]]) p.set(x, y, 0xc84a2a);
    }),
  river_stone: () =>
    picture((p) => {
      const pal = [0xb6ab93, 0xd8ceb6, 0x8c8270, 0x4e4638];
      stone(p, [[1, 20], [2, 16], [6, 13], [12, 14], [13, 20]], pal);
      stone(p, [[11, 20], [12, 15], [16, 12], [21, 13], [23, 17], [23, 20]], [0x9a9c94, 0xc2c4ba, 0x74766e, 0x4e4638]);
      stone(p, [[6, 13], [8, 9], [13, 8], [16, 10], [15, 13], [11, 14]], pal);
    }),
  moss_rock: () =>
    picture((p) => {
      stone(p, [[1, 20], [3, 12], [8, 7], [15, 6], [20, 9], [23, 20]], GREY);
      const [moss, mossLight] = [0x4d8a36, 0x7cbc52];
      p.map((x, y, c) => (c !== EMPTY && y < 11 + Math.round(Math.sin(x) * 1.5) ? (y < 8 ? mossLight : moss) : undefined));
      for (const [x, y] of [[5, 13], [18, 12], [12, 12]]) p.set(x, y, moss);
    }),
  flat_rock: () =>
    picture((p) =>
      stone(p, [[0, 20], [1, 15], [6, 12], [17, 11], [23, 14], [24, 20]], [0x9a8f7e, 0xc0b6a2, 0x6f665a, 0x3e3830]),
    ),
  stacked_rock: () =>
    picture((p) => {
      stone(p, [[2, 20], [3, 15], [9, 13], [18, 14], [22, 20]], GREY);
      stone(p, [[5, 14], [6, 9], [12, 7], [18, 9], [18, 14]], [0xa29a88, 0xc8c0ac, 0x7a7364, 0x3b3b3a]);
      stone(p, [[8, 8], [9, 4], [12, 2], [16, 4], [16, 8]], GREY);
    }),
  cracked_rock: () =>
    picture((p) => {
      stone(p, [[1, 20], [2, 12], [7, 6], [14, 4], [20, 7], [23, 13], [23, 20]], GREY);
      p.path([[13, 5], [12, 8], [14, 11], [11, 14], [12, 17], [10, 19]], 0x2a2a29);
      p.path([[14, 11], [17, 13]], 0x2a2a29);
    }),
  plant_rock: () =>
    picture((p) => {
      stone(p, [[2, 20], [3, 14], [8, 10], [15, 10], [21, 13], [22, 20]], GREY);
      const [leafc, dark] = [0x5cae46, 0x327a32];
      for (const [x, h] of [[7, 8], [9, 9], [11, 6], [14, 8], [16, 5]]) p.line(x, 10, x + (x % 2 ? 1 : -1), 10 - h, x % 3 ? leafc : dark);
    }),
  rock_cave: () =>
    picture((p) => {
      stone(p, [[0, 20], [2, 10], [7, 4], [14, 2], [20, 5], [23, 11], [24, 20]], GREY);
      p.ellipse(12, 19, 5, 6, 0x1c1c1c);
      p.ellipse(12, 20, 3.5, 4.5, 0x2a2a29);
    }),
  natural_arch: () =>
    picture((p) => {
      stone(p, [[0, 20], [1, 9], [6, 3], [12, 2], [18, 3], [23, 9], [24, 20]], [0xa08a70, 0xc6b094, 0x75624e, 0x3d3226]);
      const hole = new Pixmap(24, 20);
      hole.ellipse(12, 20, 6.5, 10, 1);
      p.map((x, y) => (hole.get(x, y) === 1 ? EMPTY : undefined));
      p.map((x, y, c) => (c !== EMPTY && hole.get(x, y) === EMPTY && (hole.get(x + 1, y) === 1 || hole.get(x - 1, y) === 1 || hole.get(x, y + 1) === 1) ? 0x3d3226 : undefined));
    }),
  driftwood: () => picture(wood),
  root: () => picture(wood),
  tree_stump: () => picture(wood),
  dry_branch: () => picture(wood),
  crystal_rock: () =>
    picture((p) => {
      const [cry, cryLight, cryDark] = [0x9b6ad6, 0xd2b4f4, 0x6a3ea6];
      for (const [x, top, w] of [[6, 5, 3], [10, 1, 4], [15, 4, 3], [18, 8, 2]]) {
        p.poly([[x, 14], [x, top + 2], [x + w / 2, top], [x + w, top + 2], [x + w, 14]], cry);
        p.line(x, top + 2, x, 14, cryLight);
        p.line(x + w - 1, top + 2, x + w - 1, 14, cryDark);
      }
      stone(p, [[1, 20], [3, 14], [9, 12], [17, 12], [22, 15], [23, 20]], SLATE);
    }),
  ancient_ruins: () => picture(ruinWall),
  submerged_statue: () =>
    picture((p) => {
      const pal = [0x8f9a8a, 0xb8c2ae, 0x66705f, 0x333a2f];
      stone(p, [[6, 20], [6, 16], [18, 16], [18, 20]], pal);
      stone(p, [[7, 16], [8, 10], [9, 5], [11, 2], [14, 2], [16, 5], [16, 10], [17, 16]], pal);
      p.rect(10, 6, 2, 1, 0x333a2f);
      p.rect(14, 6, 1, 1, 0x333a2f);
      p.line(15, 7, 16, 9, 0x66705f);
      p.rect(11, 11, 4, 1, 0x333a2f);
      p.set(7, 12, 0x4f8a36);
      p.set(8, 15, 0x4f8a36);
      p.set(16, 4, 0x4f8a36);
    }),
  amphora: () => picture(amphora),
  shells: () =>
    picture((p) => {
      const [cream, pink, brown, line] = [0xf0dcc0, 0xe8a0a0, 0xa87850, 0x5a3a28];
      // a conch: a spiral cone lying on the sand
      const conch = new Pixmap(24, 20);
      conch.poly([[2, 19], [3, 13], [7, 10], [12, 13], [13, 19]], cream);
      conch.poly([[12, 16], [16, 14], [12, 19]], cream);
      shade(conch, cream, undefined, pink);
      conch.path([[4, 14], [7, 12], [10, 14], [8, 16], [6, 15]], brown);
      conch.outline(line);
      p.blit(conch, 0, 0);
      // a scallop fan
      const fan = new Pixmap(24, 20);
      fan.poly([[17, 19], [14, 14], [16, 11], [20, 10], [23, 12], [23, 15], [20, 19]], pink);
      for (const x of [15, 17, 19, 21]) fan.map((xx, yy, c) => (c === pink && xx === x + Math.floor((19 - yy) / 4) - 1 ? cream : undefined));
      fan.outline(line);
      p.blit(fan, 0, 0);
    }),
  stone_wall: () => picture(ruinWall),
  algae_rock: () =>
    picture((p) => {
      stone(p, [[1, 20], [3, 11], [9, 6], [16, 6], [21, 10], [23, 20]], SLATE);
      const [algae, algaeLight] = [0x3e8a3c, 0x8ad05a];
      for (const [x, len] of [[4, 8], [7, 11], [10, 6], [13, 12], [16, 9], [19, 7]]) {
        p.line(x, 8, x, 8 + len, algae);
        p.set(x, 8 + len, algaeLight);
      }
      p.line(5, 7, 19, 7, algae);
      p.line(9, 6, 16, 6, algaeLight);
    }),
};

export const objects = {
  treasure_chest: () =>
    picture((p) => {
      const [woodC, woodDark, gold, goldLight, line] = [0x8a5a2a, 0x5e3a18, 0xe0b030, 0xfbe27a, 0x2e1a0a];
      const s = new Pixmap(24, 20);
      s.rect(3, 10, 18, 9, woodC);
      s.poly([[3, 10], [4, 6], [12, 3], [20, 6], [21, 10]], woodDark);
      s.rect(3, 13, 18, 1, woodDark);
      for (const x of [5, 18]) s.rect(x, 6, 2, 13, gold);
      s.rect(11, 11, 3, 3, gold);
      s.set(12, 12, line);
      s.line(5, 9, 19, 9, goldLight);
      for (const [x, y] of [[8, 8], [10, 7], [13, 7], [15, 8], [9, 6], [14, 6]]) s.set(x, y, goldLight);
      s.outline(line);
      p.blit(s, 0, 0);
    }),
  sunken_ship: () =>
    picture((p) => {
      const [hull, hullLight, hullDark, sail, line] = [0x7a5430, 0xa27a4a, 0x4e3418, 0xd8cfb2, 0x24160a];
      const s = new Pixmap(24, 20);
      s.poly([[0, 12], [21, 9], [24, 14], [20, 20], [4, 20]], hull);
      shade(s, hull, hullLight, hullDark);
      s.line(2, 15, 21, 13, hullDark);
      for (const x of [6, 11, 16]) s.set(x, 16, line);
      s.line(12, 10, 15, 1, hullDark);
      s.poly([[14, 3], [20, 5], [19, 8], [13, 7]], sail);
      s.line(6, 11, 5, 6, hullDark);
      s.outline(line);
      p.blit(s, 0, 0);
    }),
  castle: () =>
    picture((p) => {
      const [stoneC, light, dark, door, flag] = [0x9aa0a6, 0xc4c9cc, 0x6a7076, 0x2a2c30, 0xd04a3a];
      p.rect(5, 8, 14, 12, stoneC);
      p.rect(1, 4, 6, 16, stoneC);
      p.rect(17, 4, 6, 16, stoneC);
      for (const x of [1, 3, 5, 17, 19, 21]) p.rect(x, 2, 1, 2, stoneC);
      for (const x of [8, 11, 14]) p.rect(x, 6, 2, 2, stoneC);
      shade(p, stoneC, light, dark);
      p.ellipse(12, 20, 3, 6, door);
      p.rect(3, 8, 2, 3, door);
      p.rect(19, 8, 2, 3, door);
      p.line(12, 1, 12, 6, dark);
      p.rect(13, 1, 3, 2, flag);
    }),
  ancient_columns: () =>
    picture((p) => {
      const [marble, light, dark, line] = [0xd8d2c0, 0xf4f0e4, 0xa29c8a, 0x5a5448];
      const s = new Pixmap(24, 20);
      s.rect(1, 17, 22, 3, marble);
      for (const [x, top] of [[3, 2], [15, 8]]) {
        s.rect(x, top + 2, 6, 15 - top, marble);
        s.rect(x - 1, top, 8, 2, marble);
        for (let k = 1; k < 6; k += 2) s.line(x + k, top + 2, x + k, 16, dark);
      }
      s.poly([[15, 8], [17, 6], [19, 8], [21, 7], [22, 8]], marble);
      s.line(1, 17, 22, 17, light);
      s.outline(line);
      p.blit(s, 0, 0);
    }),
  broken_vase: () => picture(amphora),
  aquarium_sign: () =>
    picture((p) => {
      const [woodC, light, dark, letters, line] = [0xa0703c, 0xc8965c, 0x6e4a24, 0xf2e6c8, 0x2e1c0c];
      const s = new Pixmap(24, 20);
      s.rect(11, 10, 2, 10, dark);
      s.rect(1, 2, 22, 9, woodC);
      shade(s, woodC, light, dark);
      for (const [x, w] of [[3, 3], [7, 4], [12, 2], [15, 5]]) s.rect(x, 5, w, 1, letters);
      for (const [x, w] of [[5, 4], [10, 5], [16, 3]]) s.rect(x, 7, w, 1, letters);
      s.outline(line);
      p.blit(s, 0, 0);
    }),
  small_temple: () =>
    picture((p) => {
      const [marble, light, dark, shadow, line] = [0xe0d8c4, 0xfaf6ea, 0xaaa28e, 0x6a6252, 0x433c30];
      const s = new Pixmap(24, 20);
      s.poly([[1, 7], [12, 1], [23, 7]], marble);
      s.rect(1, 7, 22, 2, light);
      s.rect(2, 9, 20, 8, shadow);
      for (const x of [3, 8, 13, 18]) {
        s.rect(x, 9, 3, 8, marble);
        s.line(x + 2, 9, x + 2, 16, dark);
      }
      s.rect(0, 17, 24, 1, light);
      s.rect(0, 18, 24, 2, dark);
      s.set(12, 4, dark);
      s.outline(line);
      p.blit(s, 0, 0);
    }),
  bubble_diffuser: () =>
    picture((p) => {
      const [stoneC, light, dark, hole, tube, bubble] = [0x8f969c, 0xbcc3c8, 0x5c6268, 0x33373b, 0x9fd8d8, 0xd8f6f8];
      const s = new Pixmap(24, 20);
      // the air stone on the floor with its air line, and bubbles leaving it
      s.ellipse(12, 17.5, 8, 2.2, stoneC);
      shade(s, stoneC, light, dark);
      for (const x of [7, 10, 13, 16]) s.set(x, 17, hole);
      s.outline(hole);
      s.path([[20, 17], [22, 15], [22, 0]], tube);
      // rising bubbles, small rings with a glint
      for (const [x, y, size] of [[9, 11, 4], [12, 5, 5], [9, 0, 4]]) {
        for (let i = 1; i < size - 1; i++) {
          s.set(x + i, y, bubble);
          s.set(x + i, y + size - 1, bubble);
          s.set(x, y + i, bubble);
          s.set(x + size - 1, y + i, bubble);
        }
        s.set(x + 1, y + 1, light);
      }
      p.blit(s, 0, 0);
    }),
};
