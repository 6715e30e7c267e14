// Button icons (16 x 16) and the 8 x 8 sparkle tiles.
import { Pixmap } from "./pixmap.mjs";

function icon(draw) {
  const p = new Pixmap(16, 16);
  draw(p);
  return p;
}

function fish(p) {
  const [body, belly, fin, line] = [0xf08a2a, 0xfbc86a, 0xd0561e, 0x3a1a08];
  p.ellipse(9, 8, 5, 3.5, body);
  p.ellipse(9.5, 9.5, 3.5, 1.5, belly);
  p.poly([[5, 8], [1, 4], [2, 8], [1, 12]], fin);
  p.poly([[7, 5], [10, 2], [11, 5]], fin);
  p.outline(line);
  p.set(12, 7, line);
}

function drop(p) {
  const [water, light, dark, line] = [0x3aa0e0, 0xa8e0ff, 0x2070b0, 0x103a60];
  p.poly([[8, 1], [12.5, 8], [13, 11], [11, 14], [5, 14], [3, 11], [3.5, 8]], water);
  p.ellipse(8, 10.5, 5, 4, water);
  p.map((x, y, c) => (c === water && x + y > 19 ? dark : undefined));
  p.rect(5, 8, 1, 3, light);
  p.set(6, 7, light);
  p.outline(line);
}

function coin(p) {
  const [gold, light, dark, line] = [0xe8b830, 0xfbe68a, 0xb07c18, 0x5a3a08];
  p.ellipse(8, 8, 6.5, 6.5, dark);
  p.ellipse(8, 8, 5, 5, gold);
  p.rect(7, 5, 2, 6, dark);
  p.set(6, 5, light);
  p.set(5, 6, light);
  p.set(5, 7, light);
  p.outline(line);
}

function cross(p) {
  const c = 0xf2f2f2;
  for (let i = 2; i < 14; i++) {
    p.rect(i, i, 2, 1, c);
    p.rect(15 - i, i, 2, 1, c);
  }
}

/** The tank box; the three variants differ only in where a one-pixel mark sits above the top edge. */
function tank(markX) {
  return (p) => {
    const [glass, water, light, sand, mark] = [0xa8c8cc, 0x2f7fa8, 0x68b4d4, 0xc8ae78, 0xf6e6a0];
    p.rect(1, 3, 14, 12, glass);
    p.rect(2, 4, 12, 10, water);
    p.rect(2, 4, 12, 2, light);
    p.rect(2, 12, 12, 2, sand);
    p.set(markX, 1, mark);
  };
}

export const icons = {
  feed: () => icon(fish),
  clean: () => icon(tank(3)),
  water: () => icon(drop),
  light: () => icon(tank(8)),
  decor: () => icon(tank(3)),
  shop: () => icon(tank(12)),
  settings: () => icon(tank(8)),
  tank: () => icon(tank(3)),
  coin: () => icon(coin),
  close: () => icon(cross),
  bubble: () => icon(drop),
  food: () => icon(tank(12)),
};

/** A four-pointed sparkle of 13 pixels: the centre and three pixels along each of its arms. */
export function sparkle(c) {
  const p = new Pixmap(8, 8);
  p.set(3, 3, c);
  for (let d = 1; d <= 3; d++) {
    p.set(3 + d, 3, c);
    p.set(3 - d, 3, c);
    p.set(3, 3 + d, c);
    p.set(3, 3 - d, c);
  }
  return p;
}

export const tiles = {
  "aquarium/pixel.png": () => sparkle(0xcfeeff),
  "effects/pixel.png": () => sparkle(0xcfeeff),
  "lighting/pixel.png": () => sparkle(0xcfeeff),
  "food/food.png": () => sparkle(0xd8b47a),
};
