// The 38 animals, each drawn from its own look: silhouette, palette and markings. Every animal
// faces right; the swim cycle comes from the frame's bob and beat (see animal.mjs).
import { EMPTY } from "./pixmap.mjs";
import { dorsal, pectoral, profile, tail, ventral } from "./animal.mjs";

/** Paints over the body only, inside the rectangle x0..x1 (exclusive) and y0..y1 (exclusive). */
function band(g, x0, x1, y0, y1, c) {
  g.on(() => g.rect(x0, y0, x1 - x0, y1 - y0, c));
}

/** Recolours pixels of colour `from` where the pattern says so (spots, scales, speckles). */
function speckle(g, from, to, pattern) {
  g.p.map((x, y, c) => (c === from && pattern(x, y) ? to : undefined));
}

/** A fish body from a profile, with its fins behind it and a belly shade. */
function fishBody(g, shape, c, belly) {
  const pr = profile(shape);
  g.poly(pr.points, c);
  g.body();
  if (belly !== undefined) g.on(() => g.poly(pr.points.map(([x, y]) => [x, Math.max(y, shape.cy + (shape.bellyAt ?? 1))]), belly));
  return pr;
}

/** A body made of round segments along a path: eels, loaches, the seahorse, the shrimp. */
function chain(g, points, c) {
  for (const [x, y, r] of points) g.ell(x, y, r, r, c);
}

function rainbowfish(g) {
  const P = { blue: 0x3a6ed6, gold: 0xf2a42e, fin: 0xd8502a, belly: 0xc8d8f0, line: 0x16224a, ring: 0xf4f4f4 };
  const pr = fishBody(g, { x0: 10, x1: 25, cy: 12, top: 4.3, bot: 3.4, peak: 0.5, nose: 0.28, ped: 0.35 }, P.blue);
  g.on(() => g.poly([[9, 0], [17, 0], [14, 24], [9, 24]], P.gold));
  band(g, 15, 25, 13, 17, P.belly);
  g.under(() => {
    g.poly(tail("fork", 10, 12, 5, 4), P.fin);
    g.poly(dorsal(pr, 18, 21, 17, 5.5, 0.5), P.fin);
    g.poly(dorsal(pr, 11, 16, 10, 6, 0.5), P.fin);
    g.poly(ventral(pr, 11, 19, 10, 17.5, 0.5), P.fin);
  });
  pectoral(g, 21, 13, 3, P.fin);
  g.px(22, 10, P.ring);
  g.eye(23, 10, P.line);
}

export const species = {
  betta: {
    shift: [2, 0],
    outline: 0x1a1030,
    draw(g) {
      const P = { body: 0x2c46c8, sheen: 0x6c8cf0, fin: 0xc41c3c, ray: 0xf0607a, eye: 0x1a1030, shine: 0xf8f0f0 };
      const pr = fishBody(g, { x0: 14, x1: 25, cy: 11, top: 3.2, bot: 3.2, peak: 0.45, ped: 0.5, nose: 0.4 }, P.body);
      band(g, 16, 24, 9, 11, P.sheen);
      g.under(() => {
        // the long flowing tail, dorsal and anal fins
        g.poly([[14, 9], [9, 3, 0, 1], [5, 5, 0.5, 1], [2, 11, 1, 1], [5, 17, 0.5, 1], [9, 20, 0, 1], [14, 13]], P.fin);
        g.poly(dorsal(pr, 15, 21, 10, 2.5, 0.5), P.fin);
        g.poly([[14, 13], [22, 13], [18, 19, 0.5, 0], [12, 22, 0.5, 1]], P.fin);
        g.poly([[21, 13], [22, 14], [20, 20, 0.5, 0]], P.fin);
      });
      for (const tip of [[6, 6, 0.5, 1], [3, 11, 1, 1], [6, 16, 0.5, 1], [9, 19, 0, 1]]) g.path([[13, 11], tip], P.ray);
      g.path([[16, 8], [11, 3, 0.5, 0]], P.ray);
      g.path([[16, 14], [13, 21, 0.5, 1]], P.ray);
      pectoral(g, 21, 12, 3, P.ray);
      g.eye(22, 10, P.eye);
      g.px(23, 9, P.shine);
    },
  },

  guppy: {
    outline: 0x3a3020,
    draw(g) {
      const P = { body: 0xb9b48a, belly: 0xeae6d2, tail: 0xf0862a, spot: 0x3050c8, eye: 0x3a3020 };
      const pr = fishBody(g, { x0: 15, x1: 26, cy: 11, top: 2.6, bot: 2.8, peak: 0.5, nose: 0.35, ped: 0.45 }, P.body, P.belly);
      band(g, 15, 19, 9, 13, P.tail);
      g.under(() => {
        g.poly([[15, 10], [6, 4, 0.5, 1], [4, 12, 1, 1], [7, 19, 0.5, 1], [15, 13]], P.tail);
        g.poly(dorsal(pr, 17, 21, 14, 5.5, 0.5), P.tail);
        g.poly(ventral(pr, 17, 20, 16, 15.5), P.body);
      });
      speckle(g, P.tail, P.spot, (x, y) => x < 14 && (x * 3 + y * 2) % 7 === 0);
      pectoral(g, 22, 12, 2, P.belly);
      g.eye(23, 10, P.eye);
    },
  },

  neon_tetra: {
    outline: 0x142238,
    thick: 3,
    draw(g) {
      const P = { back: 0x6f8a86, blue: 0x2ac8f6, red: 0xe42a32, belly: 0xe4eef2, fin: 0xb8cad2, eye: 0x142238 };
      const pr = fishBody(g, { x0: 11, x1: 24, cy: 12, top: 2.7, bot: 2.7, peak: 0.5, nose: 0.35, ped: 0.4 }, P.belly);
      band(g, 0, 32, 0, 11, P.back);
      band(g, 12, 23, 11, 12, P.blue);
      band(g, 14, 22, 10, 11, P.blue);
      band(g, 0, 18, 12, 14, P.red);
      band(g, 0, 16, 14, 16, P.red);
      g.under(() => {
        g.poly(tail("fork", 11, 12, 4.5, 3), P.fin);
        g.poly(dorsal(pr, 16, 18, 15, 7.5, 0.5), P.fin);
        g.poly(ventral(pr, 13, 16, 12, 16.5, 0.5), P.fin);
      });
      g.eye(21, 11, P.eye);
    },
  },

  angelfish: {
    outline: 0x3c3c40,
    draw(g) {
      const P = { silver: 0xe4e4dc, top: 0xe6d690, bar: 0x2a2a2e, fin: 0xc8c8c0, eye: 0xb02020 };
      fishBody(g, { x0: 12, x1: 24, cy: 12, top: 5, bot: 5, peak: 0.5, ped: 0.3, nose: 0.25 }, P.silver);
      band(g, 19, 24, 7, 9, P.top);
      g.under(() => {
        // the tall sail-like dorsal and anal fins sweeping back, and a small tail
        g.poly([[13, 9], [21, 8], [11, 0, 0.5, 0]], P.fin);
        g.poly([[13, 15], [21, 16], [11, 24, 0.5, 0]], P.fin);
        g.poly(tail("lyre", 12, 12, 4, 4), P.fin);
      });
      // three dark bars: through the eye, the middle of the body and fins, the tail base
      g.p.map((x, y, c) => {
        if (c === EMPTY) return undefined;
        const onBody = g.mask[y * 32 + x] === 1;
        return (x === 21 && onBody) || x === 16 || x === 17 || x === 12 ? P.bar : undefined;
      });
      g.path([[20, 16], [17, 23, 0.5, 0]], P.fin);
      g.eye(22, 10, P.eye);
    },
  },

  clownfish: {
    outline: 0x1c1c1c,
    draw(g) {
      const P = { orange: 0xf4781c, light: 0xfaa04a, white: 0xfafafa, black: 0x1c1c1c };
      const pr = fishBody(g, { x0: 11, x1: 25, cy: 12, top: 4, bot: 3.6, peak: 0.5, ped: 0.45, nose: 0.45 }, P.orange);
      band(g, 14, 25, 9, 10, P.light);
      // three white bands: behind the eye, across the middle (bulging forward), at the tail base
      g.on(() => {
        g.poly([[20.5, 0], [22.5, 0], [23, 24], [21, 24]], P.white);
        g.poly([[15, 0], [17, 0], [18.5, 12], [17, 24], [15, 24]], P.white);
        g.rect(11, 0, 2, 24, P.white);
      });
      g.under(() => {
        g.poly(tail("round", 11, 12, 4, 3.5), P.orange);
        g.poly(dorsal(pr, 13, 22, 16, 6, 0.5), P.orange);
        g.poly(ventral(pr, 12, 16, 12, 17.5, 0.5), P.orange);
      });
      pectoral(g, 21, 13, 3, P.orange);
      g.eye(23, 10, P.black);
    },
  },

  discus: {
    outline: 0x40140a,
    thick: 3,
    draw(g) {
      const P = { body: 0xcc5a2c, stripe: 0x48b4e4, fin: 0x9a3618, edge: 0x48b4e4, eye: 0xd82020, pupil: 0x40140a };
      g.ell(17, 12, 7.5, 8, P.body);
      g.body();
      for (const y of [7, 10, 13, 16]) g.on(() => g.path([[9, y], [13, y - 1], [17, y], [21, y - 1], [25, y]], P.stripe));
      g.under(() => {
        g.ell(16.5, 12, 8.5, 9.5, P.fin);
        g.poly(tail("fan", 9, 12, 3, 3), P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && (x + y) % 3 === 0 ? P.edge : undefined));
      g.eye(21, 10, P.eye);
      g.px(22, 10, P.pupil);
    },
  },

  corydoras: {
    outline: 0x3a342a,
    draw(g) {
      const P = { body: 0xc8bca0, spot: 0x5a544a, belly: 0xf0e8d4, fin: 0xd8d0bc, eye: 0x1a1a1a };
      // stubby armoured catfish: high back, flat belly, blunt face sloping down to the mouth
      const pr = fishBody(g, { x0: 12, x1: 24, cy: 13, top: 4.6, bot: 2.6, peak: 0.4, ped: 0.45, nose: 0.75, pow: 0.7, droop: 1, bellyAt: 1 }, P.body, P.belly);
      speckle(g, P.body, P.spot, (x, y) => x < 21 && x % 3 === 0 && (y - g.bob) % 3 === 1);
      g.under(() => {
        g.poly(tail("fork", 12, 13, 4, 3.5, 2), P.fin);
        g.poly(dorsal(pr, 16, 20, 16, 4, 0.5), P.fin);
        g.poly(dorsal(pr, 13, 14, 12.5, 8.5), P.fin);
        g.poly(ventral(pr, 18, 21, 17, 18.5, 0.5), P.fin);
      });
      g.path([[16, 9], [16, 5, 0.5, 0]], P.spot);
      speckle(g, P.fin, P.spot, (x, y) => x < 10 && (x + y) % 3 === 0);
      g.eye(21, 11, P.eye);
      // whiskers at the mouth
      g.late(() => {
        g.px(25, 16, P.spot);
        g.px(24, 17, P.spot);
      });
    },
  },
  molly: {
    outline: 0x0a0a0e,
    draw(g) {
      const P = { body: 0x26262e, sheen: 0x55556a, fin: 0x484858, edge: 0xe8a040, eye: 0xe8e8e8, pupil: 0x0a0a0e };
      const pr = fishBody(g, { x0: 12, x1: 25, cy: 11.5, top: 3.4, bot: 4.2, peak: 0.5, ped: 0.4, nose: 0.35 }, P.body);
      band(g, 14, 24, 10, 11, P.sheen);
      g.under(() => {
        g.poly(tail("round", 12, 11.5, 6, 5.5), P.fin);
        g.poly([[13, 9], [15, 4.5, 0.5, 0], [19, 4, 0.5, 0], [21, 8]], P.fin);
        g.poly(ventral(pr, 15, 18, 14, 17.5, 0.5), P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && (g.p.get(x - 1, y) === EMPTY && x < 10) ? P.edge : undefined));
      g.p.map((x, y, c) => (c === P.fin && g.p.get(x, y - 1) === EMPTY && y < 8 + g.bob ? P.edge : undefined));
      pectoral(g, 21, 13, 2, P.sheen);
      g.eye(22, 10, P.eye);
      g.px(23, 10, P.pupil);
    },
  },

  platy: {
    outline: 0x501808,
    draw(g) {
      const P = { red: 0xf0502a, light: 0xff9060, black: 0x1a1a1a, ray: 0x7a2414, belly: 0xf8c090, eye: 0x1a1a1a };
      const pr = fishBody(g, { x0: 13, x1: 24, cy: 12, top: 4, bot: 3.8, peak: 0.45, ped: 0.45, nose: 0.4 }, P.red, P.belly);
      band(g, 15, 23, 9, 10, P.light);
      g.under(() => {
        g.poly(tail("fan", 13, 12, 5, 4.5), P.black);
        g.poly(dorsal(pr, 15, 20, 14, 5, 0.5), P.black);
        g.poly(ventral(pr, 15, 18, 14, 17.5, 0.5), P.red);
      });
      // the red wag's black tail and fin, with faint rays
      speckle(g, P.black, P.ray, (x, y) => x < 12 && (y - g.bob) % 2 === 0);
      pectoral(g, 20, 13, 2, P.light);
      g.eye(21, 10, P.eye);
    },
  },

  zebra_danio: {
    outline: 0x1a2440,
    thick: 3,
    draw(g) {
      const P = { gold: 0xe8d8a0, blue: 0x2c4ca0, belly: 0xf6f2e4, fin: 0xd8d0b0, eye: 0x1a2440 };
      const pr = fishBody(g, { x0: 10, x1: 25, cy: 12, top: 2.6, bot: 2.6, peak: 0.5, ped: 0.4, nose: 0.3 }, P.gold);
      for (const y of [10, 12, 14]) band(g, 0, 22, y, y + 1, P.blue);
      band(g, 17, 25, 13, 15, P.belly);
      g.under(() => {
        g.poly(tail("fork", 10, 12, 5, 3.5), P.fin);
        g.poly(dorsal(pr, 15, 18, 13, 7.5, 0.5), P.fin);
        g.poly(ventral(pr, 12, 16, 11, 16.5, 0.5), P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && x < 10 && (y === 11 + g.bob || y === 13 + g.bob) ? P.blue : undefined));
      g.eye(22, 11, P.eye);
    },
  },

  gourami: {
    shift: [0, -1],
    outline: 0x4a1808,
    draw(g) {
      const P = { body: 0xe0582a, stripe: 0x5aa0e8, fin: 0xc84a2a, belly: 0xf0a060, eye: 0x1a1a1a };
      const pr = fishBody(g, { x0: 12, x1: 25, cy: 12, top: 4.5, bot: 4.5, peak: 0.5, ped: 0.35, nose: 0.25 }, P.body);
      for (const x of [13, 16, 19, 22]) g.on(() => g.path([[x, 6], [x - 2, 18]], P.stripe));
      g.under(() => {
        g.poly(tail("round", 12, 12, 5, 4.5), P.fin);
        g.poly(dorsal(pr, 13, 20, 11, 6, 0.5), P.fin);
        g.poly(ventral(pr, 12, 22, 11, 18.5, 0.5), P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && (x + y) % 6 === 0 ? P.stripe : undefined));
      // the long thread-like feelers under the belly
      g.late(() => g.path([[21, 16], [17, 19], [12, 22, 1, 1]], P.belly));
      pectoral(g, 21, 12, 2, P.belly);
      g.eye(22, 10, P.eye);
    },
  },

  ramirezi: {
    outline: 0x1a2a48,
    draw(g) {
      const P = { gold: 0xf0cc50, blue: 0x8ab4e0, spangle: 0x3060d0, belly: 0xe86a30, black: 0x1a1a24, red: 0xd83020 };
      // the German blue ram: golden head, blue spangled flanks, an orange breast, a black bar through the red eye
      const pr = fishBody(g, { x0: 12, x1: 24, cy: 12, top: 4.8, bot: 4, peak: 0.45, ped: 0.35, nose: 0.35 }, P.blue);
      g.on(() => g.poly([[16, 0], [32, 0], [32, 24], [19, 24]], P.gold));
      g.on(() => g.poly([[14, 14], [22, 13], [24, 16], [14, 17]], P.belly));
      speckle(g, P.blue, P.spangle, (x, y) => (x * 2 + y * 3) % 5 === 0);
      band(g, 21, 23, 0, 24, P.black);
      g.under(() => {
        g.poly(tail("fan", 12, 12, 4, 4), P.blue);
        g.poly(dorsal(pr, 13, 21, 15, 4.5, 0.5), P.blue);
        g.poly(ventral(pr, 12, 18, 12, 17.5, 0.5), P.blue);
        g.poly(ventral(pr, 19, 21, 18, 18.5, 0.5), P.black);
      });
      speckle(g, P.blue, P.spangle, (x, y) => g.mask[y * 32 + x] !== 1 && (x + y) % 3 === 0);
      g.p.map((x, y, c) => ((c === P.blue || c === P.spangle) && g.mask[y * 32 + x] !== 1 && y < 6 + g.bob ? P.red : undefined));
      g.path([[19, 7], [16, 4]], P.black);
      g.eye(22, 10, P.red);
    },
  },
  cardinal_tetra: {
    outline: 0x141c38,
    thick: 3,
    draw(g) {
      const P = { back: 0x5a7a84, blue: 0x30b8f8, red: 0xe0222e, belly: 0xf0dcdc, fin: 0xc0ccd4, eye: 0x141c38 };
      const pr = fishBody(g, { x0: 11, x1: 24, cy: 12, top: 3, bot: 3, peak: 0.5, nose: 0.35, ped: 0.4 }, P.red);
      band(g, 0, 32, 0, 11, P.back);
      band(g, 11, 23, 11, 12, P.blue);
      band(g, 13, 22, 10, 11, P.blue);
      g.under(() => {
        g.poly(tail("fork", 11, 12, 4.5, 3.5), P.fin);
        g.poly(dorsal(pr, 16, 18, 15, 7, 0.5), P.fin);
        g.poly(ventral(pr, 13, 16, 12, 17, 0.5), P.fin);
      });
      pectoral(g, 20, 13, 2, P.belly);
      g.eye(21, 11, P.eye);
    },
  },

  harlequin_rasbora: {
    outline: 0x3a1a10,
    draw(g) {
      const P = { body: 0xe8905a, light: 0xf8c8a0, wedge: 0x241a26, fin: 0xe0503a, eye: 0x241a26 };
      const pr = fishBody(g, { x0: 11, x1: 24, cy: 12, top: 3.6, bot: 3.2, peak: 0.45, ped: 0.35, nose: 0.3 }, P.body, P.light);
      // the black wedge on the rear half
      g.on(() => g.poly([[12, 12.5], [19, 8], [19.5, 14.5]], P.wedge));
      g.under(() => {
        g.poly(tail("fork", 11, 12, 5, 4), P.fin);
        g.poly(dorsal(pr, 15, 18, 14, 6.5, 0.5), P.fin);
        g.poly(ventral(pr, 13, 17, 12, 16.5, 0.5), P.fin);
      });
      pectoral(g, 21, 13, 2, P.light);
      g.eye(21, 10, P.eye);
    },
  },

  kuhli_loach: {
    outline: 0x2a180c,
    thick: 3,
    draw(g) {
      const P = { body: 0xeab062, band: 0x3a2418, belly: 0xf6dca8, eye: 0x1a1008 };
      const pts = [];
      for (let x = 4; x <= 27; x++) {
        const y = 12 + Math.sin(x * 0.45 - (g.k * Math.PI) / 3) * 1.2;
        pts.push([x + 0.5, y + 0.5, x > 24 ? 2.1 : x < 7 ? 1.3 : 1.8]);
      }
      chain(g, pts, P.body);
      g.body();
      g.p.map((x, y, c) => (c === P.body && y >= 12 + g.bob + Math.sin(x * 0.45 - (g.k * Math.PI) / 3) * 1.2 + 0.6 ? P.belly : undefined));
      g.p.map((x, y, c) => (c === P.body && x < 25 && x % 5 < 2 ? P.band : undefined));
      g.under(() => g.poly([[5, 12], [2, 10, 0, 1], [2, 15, 0, 1]], P.band));
      const hy = Math.round(12 + Math.sin(26 * 0.45 - (g.k * Math.PI) / 3) * 1.2);
      g.eye(26, hy - 1, P.eye);
      g.px(29, hy + 1, P.band);
    },
  },

  bristlenose_pleco: {
    outline: 0x221a10,
    draw(g) {
      const P = { body: 0x5a4a36, spot: 0xc8b88e, fin: 0x463a2a, bristle: 0x9a8a66, belly: 0x7a6a52, eye: 0x101010 };
      const pr = fishBody(g, { x0: 10, x1: 26, cy: 14, top: 4, bot: 1.8, peak: 0.65, ped: 0.35, nose: 0.55 }, P.body, P.belly);
      speckle(g, P.body, P.spot, (x, y) => (x * 3 + y * 5) % 7 === 0);
      g.under(() => {
        g.poly([[11, 13], [5, 9, 0.5, 1], [4, 15, 0.5, 1], [6, 19, 0.5, 1], [11, 16]], P.fin);
        g.poly(dorsal(pr, 15, 21, 13, 5, 0.5), P.fin);
        g.poly([[23, 15], [16, 19, 0.5, 1], [20, 19], [24, 16]], P.fin);
      });
      speckle(g, P.fin, P.spot, (x, y) => (x + y * 2) % 5 === 0);
      for (const [x, y] of [[25, 11], [26, 12], [24, 10], [27, 13], [26, 10]]) g.px(x, y, P.bristle);
      g.eye(22, 11, P.eye);
    },
  },

  rainbowfish: { outline: 0x16224a, draw: rainbowfish },

  axolotl: {
    outline: 0x8a3a50,
    thick: 5,
    draw(g) {
      const P = { pink: 0xf2a8b8, light: 0xfad4dc, gill: 0xd84a6a, eye: 0x1a1a1a };
      const pr = profile({ x0: 7, x1: 22, cy: 13, top: 2.4, bot: 2.6, peak: 0.7, ped: 0.5, nose: 1 });
      g.poly(pr.points, P.pink);
      g.ell(24, 12.5, 4.2, 3.3, P.pink);
      g.body();
      band(g, 9, 28, 14, 17, P.light);
      g.under(() => {
        // the tail with its fin fold, swinging
        g.poly([[8, 11], [1, 12, 0, 1], [8, 16]], P.light);
        g.poly([[18, 11], [9, 10], [2, 11.5, 0, 1], [9, 12]], P.light);
        // legs paddling in turn
        for (const [x, s] of [[10, 1], [19, -1]]) g.poly([[x, 15], [x - 2 + s * g.beat, 19], [x, 19], [x + 1, 15]], P.pink);
      });
      // three feathery gills on each side of the head
      for (const [x, y, tx, ty] of [[21, 10, 19, 5], [22, 10, 22, 5], [23, 11, 25, 7]]) {
        g.path([[x, y], [tx, ty, 0, g.k % 2 ? 0 : 0.5]], P.gill);
        g.px(tx - 1, ty + 1, P.gill);
        g.px(tx + 1, ty + 1, P.gill);
      }
      g.eye(25, 11, P.eye);
      g.path([[25, 14], [27, 14]], P.gill);
    },
  },

  aquatic_turtle: {
    outline: 0x1e2a14,
    thick: 8,
    turnScale: 0.6,
    draw(g) {
      const P = { shell: 0x4e7c3c, plate: 0x2e5026, rim: 0xd2b44a, skin: 0x7e9a44, stripe: 0xe4d450, red: 0xd0382a, eye: 0x1e2a14 };
      g.ell(15, 12, 8.5, 6, P.shell);
      g.p.map((x, y, c) => (c === P.shell && y >= 13 + g.bob ? EMPTY : undefined));
      g.rect(7, 13, 17, 2, P.rim);
      g.body();
      g.on(() => {
        g.path([[10, 9], [13, 7], [17, 7], [20, 9]], P.plate);
        g.path([[12, 12], [13, 8]], P.plate);
        g.path([[18, 12], [17, 8]], P.plate);
        g.path([[7, 12], [23, 12]], P.plate);
      });
      g.under(() => {
        g.ell(26, 11, 2.8, 2.2, P.skin);
        g.rect(22, 11, 4, 3, P.skin);
        g.poly([[20, 14], [24, 18, -1, 0], [22, 19, -1, 0], [18, 15]], P.skin);
        g.poly([[10, 14], [7, 18, 1, 0], [5, 17, 1, 0], [8, 14]], P.skin);
        g.poly([[7, 13], [4, 14], [7, 15]], P.skin);
      });
      g.path([[23, 12], [27, 12]], P.stripe);
      g.px(25, 10, P.red);
      g.eye(27, 10, P.eye);
    },
  },

  oscar: {
    outline: 0x18180f,
    draw(g) {
      const P = { dark: 0x3a3a32, blotch: 0xe87a2a, mottle: 0x6a6a56, fin: 0x2c2c26, ring: 0xf09a3a, eye: 0xd83a1a };
      const pr = fishBody(g, { x0: 9, x1: 27, cy: 12, top: 5.5, bot: 4.8, peak: 0.5, ped: 0.35, nose: 0.4 }, P.dark);
      speckle(g, P.dark, P.mottle, (x, y) => (x * 2 + y * 5) % 6 === 0);
      g.on(() => {
        for (const [x, y, w, h] of [[15, 14, 4, 2], [20, 13, 3, 3], [12, 10, 3, 2], [18, 9, 2, 2], [23, 15, 2, 1]]) g.rect(x, y, w, h, P.blotch);
      });
      g.under(() => {
        g.poly(tail("round", 9, 12, 5, 4.5), P.fin);
        g.poly(dorsal(pr, 11, 22, 12, 5, 0.5), P.fin);
        g.poly(ventral(pr, 10, 17, 11, 18.5, 0.5), P.fin);
      });
      // the eye-spot on the tail base
      g.ell(10.5, 10.5, 1.6, 1.6, P.ring);
      g.px(10, 10, P.dark);
      g.eye(24, 10, P.eye);
      g.px(27, 13, P.mottle);
    },
  },

  arowana: {
    outline: 0x2a3440,
    thick: 3,
    turnScale: 0.45,
    draw(g) {
      const P = { silver: 0xd8e0e2, scale: 0xa4b4be, back: 0x6e8a8e, pink: 0xeaa8b2, fin: 0x4e5e66, eye: 0x2a3440 };
      const pr = fishBody(g, { x0: 8, x1: 29, cy: 12, top: 3, bot: 3.6, peak: 0.6, ped: 0.45, nose: 0.55, droop: -1 }, P.silver);
      // big scales in rows, a dark line along the back and a pink flush low on the flank
      speckle(g, P.silver, P.scale, (x, y) => (x + ((y - g.bob) % 2) * 2) % 4 === 0);
      speckle(g, P.scale, P.pink, (x, y) => y > 12 + g.bob);
      g.on(() => g.poly(pr.points.map(([x, y]) => [x, Math.min(y, pr.topAt(x) + 1)]), P.back));
      g.under(() => {
        // dorsal and anal fins set far back, making a paddle with the tail
        g.poly(tail("round", 8, 12, 4, 3.5), P.fin);
        g.poly(dorsal(pr, 9, 14, 7, 7.5, 0.5), P.back);
        g.poly(ventral(pr, 9, 16, 7, 17, 0.5), P.back);
      });
      // the steep upturned mouth and its chin barbels
      g.path([[28, 10], [25, 12]], P.eye);
      g.late(() => g.path([[28, 13], [31, 11, 0, 1]], P.fin));
      pectoral(g, 24, 14, 3, P.fin);
      g.eye(24, 11, P.eye);
    },
  },

  piranha: {
    outline: 0x22282e,
    draw(g) {
      const P = { grey: 0x8c969c, back: 0x5a6470, red: 0xd83a2a, fleck: 0xc8d0d4, fin: 0x6a7480, tooth: 0xf8f8f8, edge: 0x22282e, eye: 0xd83a2a };
      const pr = fishBody(g, { x0: 11, x1: 26, cy: 12, top: 5, bot: 5, peak: 0.55, ped: 0.3, nose: 0.45 }, P.grey);
      band(g, 0, 32, 0, 10, P.back);
      g.on(() => g.poly([[15, 24], [18, 13], [27, 13], [27, 24]], P.red));
      speckle(g, P.grey, P.fleck, (x, y) => (x * 3 + y) % 5 === 0);
      g.under(() => {
        g.poly(tail("fork", 11, 12, 5, 4.5), P.fin);
        g.poly(dorsal(pr, 15, 19, 15, 5.5, 0.5), P.fin);
        g.poly(ventral(pr, 13, 17, 12, 18, 0.5), P.red);
        g.poly([[24, 13], [27, 14], [25, 16]], P.grey);
      });
      // the tail's dark rim
      g.p.map((x, y, c) => (c === P.fin && x < 8 ? P.edge : undefined));
      g.px(25, 13, P.tooth);
      g.px(26, 14, P.tooth);
      g.eye(23, 10, P.eye);
    },
  },

  bichir: {
    outline: 0x24241a,
    thick: 3,
    turnScale: 0.45,
    draw(g) {
      const P = { body: 0x7a7a5a, band: 0x3e3e2c, belly: 0xccc49c, fin: 0x5a5a40, eye: 0xd8b030 };
      const pr = fishBody(g, { x0: 4, x1: 28, cy: 13, top: 2.4, bot: 2.4, peak: 0.6, ped: 0.55, nose: 0.5 }, P.body, P.belly);
      for (const x of [7, 12, 17, 22]) band(g, x, x + 2, 0, 14, P.band);
      g.under(() => {
        g.poly(tail("round", 4, 13, 3, 3), P.fin);
        // the row of little flag fins along the back
        for (let x = 8; x <= 22; x += 3) g.poly([[x, 11], [x, 8, 0.3, 0], [x + 1.5, 9, 0.3, 0], [x + 2, 11]], P.fin);
      });
      g.poly([[23, 15], [19, 18, 0.5, 1], [21, 19, 0.5, 1], [24, 16]], P.fin);
      g.eye(25, 12, P.eye);
      g.px(28, 14, P.band);
    },
  },

  blue_tang: {
    outline: 0x10183c,
    draw(g) {
      const P = { blue: 0x2a5ad8, light: 0x5a88f0, black: 0x141a30, yellow: 0xf8d428, fin: 0x2a4ab0, eye: 0x141a30 };
      const pr = fishBody(g, { x0: 11, x1: 25, cy: 12, top: 5, bot: 4.5, peak: 0.45, ped: 0.3, nose: 0.3 }, P.blue);
      band(g, 14, 25, 14, 17, P.light);
      // the dark "palette" mark sweeping back from the eye
      g.on(() => g.poly([[24, 9.5], [17, 7.5], [11, 10], [12, 13], [16, 10.5], [21, 12.5]], P.black));
      g.under(() => {
        g.poly(tail("fork", 11, 12, 4.5, 4.5, 2), P.yellow);
        g.poly(dorsal(pr, 12, 23, 16, 5.5, 0.5), P.fin);
        g.poly(ventral(pr, 12, 20, 14, 18.5, 0.5), P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && (y < 7 + g.bob || y > 16 + g.bob) ? P.black : undefined));
      pectoral(g, 21, 13, 3, P.yellow);
      g.eye(22, 10, P.eye);
    },
  },

  yellow_tang: {
    outline: 0x6a5008,
    draw(g) {
      const P = { yellow: 0xf8d820, light: 0xfff088, fin: 0xd8b010, spine: 0xffffff, eye: 0x2a2008 };
      const pr = fishBody(g, { x0: 12, x1: 23, cy: 12, top: 5.5, bot: 5.5, peak: 0.45, ped: 0.3, nose: 0.1 }, P.yellow);
      g.poly([[22, 11.5], [26, 12.5], [22, 14]], P.yellow);
      band(g, 15, 24, 8, 10, P.light);
      g.under(() => {
        g.poly(tail("fork", 12, 12, 4, 4.5, 2), P.fin);
        g.poly([[13, 8], [13, 3, 0.5, 0], [18, 1, 0.5, 0], [22, 7]], P.fin);
        g.poly([[13, 16], [13, 21, 0.5, 0], [18, 23, 0.5, 0], [22, 17]], P.fin);
      });
      g.px(13, 12, P.spine);
      g.px(14, 12, P.spine);
      g.eye(20, 10, P.eye);
    },
  },

  royal_gramma: {
    outline: 0x3a1450,
    draw(g) {
      const P = { purple: 0xa040c8, yellow: 0xf4c420, black: 0x18101e, light: 0xc878e8, eye: 0x18101e };
      const pr = fishBody(g, { x0: 11, x1: 24, cy: 12, top: 3.5, bot: 3.3, peak: 0.45, ped: 0.4, nose: 0.35 }, P.purple);
      g.on(() => g.poly([[0, 0], [16, 0], [18, 24], [0, 24]], P.yellow));
      band(g, 18, 25, 10, 11, P.light);
      g.under(() => {
        g.poly(tail("fork", 11, 12, 4, 4), P.yellow);
        g.poly(dorsal(pr, 12, 22, 14, 6, 0.5), P.purple);
        g.poly(ventral(pr, 12, 17, 12, 17.5, 0.5), P.yellow);
        g.poly(ventral(pr, 19, 21, 19, 18, 0.5), P.purple);
      });
      g.p.map((x, y, c) => (c === P.purple && x < 14 ? P.yellow : undefined));
      g.px(20, 7, P.black);
      g.px(21, 8, P.black);
      g.path([[21, 9], [24, 11]], P.black);
      g.eye(22, 10, P.eye);
    },
  },

  banggai_cardinalfish: {
    outline: 0x2a2a2c,
    draw(g) {
      const P = { silver: 0xeaeae2, black: 0x18181a, dot: 0xffffff, fin: 0xb4b4ac, grey: 0x9a9a94 };
      const pr = fishBody(g, { x0: 12, x1: 23, cy: 12, top: 4.5, bot: 4.2, peak: 0.45, ped: 0.35, nose: 0.3 }, P.silver);
      band(g, 13, 23, 14, 15, P.grey);
      // three black bars: through the eye, across the middle, at the tail base
      for (const [x0, x1] of [[20, 22], [16, 18], [12, 13]]) band(g, x0, x1, 0, 24, P.black);
      g.under(() => {
        g.poly(tail("lyre", 12, 12, 6, 6.5), P.fin);
        g.poly(dorsal(pr, 16, 19, 16, 1.5, 0.5), P.black);
        g.poly(dorsal(pr, 12, 16, 11, 4, 0.5), P.fin);
        g.poly(ventral(pr, 12, 16, 10, 20.5, 0.5), P.fin);
        g.poly(ventral(pr, 17, 19, 16, 21.5, 0.5), P.black);
      });
      speckle(g, P.fin, P.dot, (x, y) => (x * 3 + y * 2) % 7 === 0);
      speckle(g, P.fin, P.black, (x, y) => x < 8 && (y < 9 + g.bob || y > 15 + g.bob));
      g.eye(21, 10, P.dot);
    },
  },
  firefish: {
    shift: [0, 2],
    outline: 0x3a1418,
    thick: 3,
    draw(g) {
      const P = { white: 0xf8f0d8, orange: 0xf08030, red: 0xd82820, black: 0x1c1014, quill: 0xf4d8b8, eye: 0x1c1014 };
      const pr = fishBody(g, { x0: 10, x1: 25, cy: 13, top: 2.3, bot: 2.3, peak: 0.6, ped: 0.55, nose: 0.45 }, P.white);
      band(g, 0, 18, 0, 24, P.orange);
      band(g, 0, 14, 0, 24, P.red);
      g.under(() => {
        g.poly(tail("round", 10, 13, 5, 3.5), P.red);
        g.poly(dorsal(pr, 11, 16, 10, 9.5, 0.5), P.red);
        g.poly(ventral(pr, 11, 16, 10, 16.5, 0.5), P.red);
      });
      g.p.map((x, y, c) => (c === P.red && x < 7 && (g.p.get(x, y - 1) === EMPTY || g.p.get(x, y + 1) === EMPTY || x < 5) ? P.black : undefined));
      // the long single quill of the first dorsal fin, flicking
      g.path([[20, 10], [18, 5, 0.5, 0], [17, 2, 1, 0]], P.quill);
      g.eye(22, 12, P.eye);
    },
  },
  butterflyfish: {
    outline: 0x3a3010,
    draw(g) {
      const P = { yellow: 0xf8d830, white: 0xf6f6ee, black: 0x1a1a14, fin: 0xe0b420, eye: 0x1a1a14 };
      fishBody(g, { x0: 11, x1: 23, cy: 12, top: 5.5, bot: 5, peak: 0.45, ped: 0.3, nose: 0.2 }, P.white);
      // the small pointed snout for picking at coral
      g.rect(23, 12, 2, 2, P.yellow);
      g.body();
      g.on(() => g.poly([[0, 0], [15, 0], [19, 24], [0, 24]], P.yellow));
      band(g, 20, 22, 0, 24, P.black);
      g.under(() => {
        g.poly(tail("fan", 11, 12, 3.5, 4, 2), P.fin);
        g.poly([[12, 8], [12, 4, 0.5, 0], [19, 5, 0.5, 0], [20, 7]], P.fin);
        g.poly([[12, 16], [12, 20, 0.5, 0], [19, 18, 0.5, 0], [20, 16]], P.fin);
      });
      // the false eye near the tail that fools a predator
      g.ell(14, 8, 1.5, 1.5, P.black);
      g.px(14, 7, P.white);
      g.eye(21, 10, P.white);
      g.px(21, 10, P.black);
      g.px(24, 12, P.yellow);
    },
  },
  marine_angelfish: {
    outline: 0x0e1430,
    draw(g) {
      const P = { blue: 0x2440a0, stripe: 0xf0d040, mask: 0x101828, face: 0x9ad0f0, fin: 0x1c3488, eye: 0xf0d040 };
      const pr = fishBody(g, { x0: 11, x1: 24, cy: 12, top: 5.5, bot: 5, peak: 0.5, ped: 0.3, nose: 0.3 }, P.blue);
      for (const y of [8, 10, 12, 14, 16]) g.on(() => g.path([[10, y + 1], [20, y]], P.stripe));
      band(g, 20, 26, 0, 24, P.face);
      band(g, 20, 22, 6, 14, P.mask);
      g.under(() => {
        g.poly(tail("round", 11, 12, 4, 4), P.stripe);
        g.poly([[12, 8], [8, 5, 0.5, 0.5], [12, 4], [20, 6]], P.fin);
        g.poly([[12, 16], [8, 19, 0.5, 0.5], [12, 20], [20, 17]], P.fin);
      });
      g.p.map((x, y, c) => (c === P.fin && (x + y) % 4 === 0 ? P.face : undefined));
      g.eye(21, 10, P.eye);
    },
  },

  goby: { outline: 0x16224a, draw: rainbowfish },

  seahorse: {
    shift: [-2, 0],
    outline: 0x5a3008,
    thick: 3,
    turnScale: 0.7,
    draw(g) {
      const P = { body: 0xf0a830, belly: 0xf8d478, ring: 0xb86a18, fin: 0xfbe8b0, eye: 0x1a1008 };
      // upright: crowned head with its tube snout, curved neck, round belly and a curled tail
      chain(g, [[17.5, 8, 2.2], [17, 10.5, 2.6], [17.5, 13, 3], [17, 15.5, 2.6], [16, 17.5, 2], [15, 19, 1.5], [13.5, 20.5, 1.2], [12.5, 21.5, 1], [13, 22.5, 0.9], [14.5, 22.5, 0.8]], P.body);
      g.ell(19, 5, 2.6, 2.2, P.body);
      g.rect(21, 5, 4, 2, P.body);
      g.rect(18, 2, 2, 1, P.body);
      g.body();
      g.on(() => g.ell(19.5, 13.5, 2, 3.2, P.belly));
      for (const y of [9, 11, 13, 15, 17]) g.on(() => g.path([[14, y], [17, y + 1]], P.ring));
      g.under(() => g.poly([[15, 11], [12, 10.5, -0.5, 0], [12, 13.5, -0.5, 0], [15, 13.5]], P.fin));
      g.px(12, 11, P.ring);
      g.px(12, 13, P.ring);
      g.eye(20, 4, P.eye);
    },
  },

  moray_eel: {
    outline: 0x162408,
    thick: 4,
    turnScale: 0.5,
    draw(g) {
      const P = { green: 0x5a8a2e, spot: 0x34501a, fin: 0x8ab450, mouth: 0x3a0e0e, eye: 0xe8d040, pupil: 0x101008 };
      const wave = (x) => 12 + Math.sin(x * 0.32 - (g.k * Math.PI) / 3) * 1.6 * (1 - x / 36);
      const pts = [];
      for (let x = 2; x <= 25; x++) pts.push([x + 0.5, wave(x) + 0.5, 1 + (x / 25) * 1.8]);
      g.under(() => chain(g, pts.map(([x, y, r]) => [x, y - 0.8, r + 0.6]), P.fin));
      chain(g, pts, P.green);
      g.ell(26.5, wave(25) + 0.3, 3.2, 2.8, P.green);
      g.body();
      speckle(g, P.green, P.spot, (x, y) => (x * 5 + y * 3) % 6 === 0);
      const hy = Math.round(wave(25));
      g.rect(27, hy + 1, 3, 1, P.mouth);
      g.px(26, hy + 1, P.mouth);
      g.eye(27, hy - 1, P.eye);
      g.px(28, hy - 1, P.pupil);
    },
  },

  lionfish: {
    outline: 0x4a100c,
    draw(g) {
      const P = { red: 0xb0301e, white: 0xf4e8dc, membrane: 0xe8c4ac, spine: 0xf8f0e8, dark: 0x4a100c, eye: 0xe0a020 };
      const pr = fishBody(g, { x0: 12, x1: 25, cy: 13, top: 3.5, bot: 3.5, peak: 0.45, ped: 0.4, nose: 0.45 }, P.white);
      g.p.map((x, y, c) => (c === P.white && x % 3 !== 0 ? P.red : undefined));
      g.under(() => {
        g.poly(tail("round", 12, 13, 4, 3.5), P.membrane);
        // the great fan of the pectoral fins, striped
        g.poly([[21, 14], [13, 22, 1, 0], [17, 23, 1, 0], [22, 17]], P.membrane);
      });
      g.p.map((x, y, c) => (c === P.membrane && (x + y) % 3 === 0 ? P.red : undefined));
      // the venomous spines of the dorsal fin, standing apart
      for (const [x, tip] of [[14, 3], [16, 1], [18, 2], [20, 4], [22, 6]]) {
        g.path([[x, 10], [x - 2, tip, 0.5, 0]], P.spine);
        g.px(x - 1, tip + 3, P.red);
      }
      g.eye(22, 12, P.eye);
      g.px(26, 13, P.membrane);
    },
  },

  pufferfish: {
    outline: 0x4a3a10,
    thick: 9,
    turnScale: 0.7,
    draw(g) {
      const P = { tan: 0xd8b850, spot: 0x5a4a20, belly: 0xf6f2e2, fin: 0xe8d890, eye: 0x101010, ring: 0xf8f8f0 };
      g.ell(17, 12, 7.5, 6.5, P.tan);
      g.body();
      band(g, 8, 26, 14, 20, P.belly);
      speckle(g, P.tan, P.spot, (x, y) => (x * 3 + y * 2) % 5 === 0);
      g.under(() => {
        g.poly(tail("fan", 10, 12, 3, 2.5), P.fin);
        g.poly([[11, 7], [9, 5, 0.5, 0], [12, 6]], P.fin);
      });
      pectoral(g, 19, 12, 2, P.fin);
      g.ell(21.5, 9.5, 1.6, 1.6, P.ring);
      g.eye(21, 9, P.eye);
      g.px(24, 12, P.spot);
      g.px(24, 13, P.spot);
    },
  },

  cleaner_shrimp: {
    outline: 0x5a1a10,
    thick: 3,
    draw(g) {
      const P = { side: 0xf0c060, red: 0xd82a2a, white: 0xfafafa, leg: 0xf6e8d8 };
      // a curved body of shell segments, tail fan low on the left, head on the right
      chain(g, [[5, 15, 1.5], [7, 13.5, 1.8], [9.5, 12, 2.1], [12.5, 11, 2.3], [15.5, 10.8, 2.4], [18.5, 11, 2.4], [21.5, 11.3, 2.2], [24, 11.8, 1.6]], P.side);
      g.body();
      g.on(() => g.path([[5, 13], [8, 11], [10, 10], [13, 9], [22, 9], [25, 11]], P.white));
      g.on(() => g.path([[6, 14], [9, 12], [11, 11], [13, 10], [22, 10], [24, 11]], P.red));
      g.under(() => g.poly([[5, 15], [2, 17, 0, 0.5], [5, 19, 0, 0.5], [7, 16]], P.red));
      g.eye(23, 10, 0x5a1a10);
      g.late(() => {
        // walking legs stepping in turn, and the long white feelers, one pixel thin
        for (const [x, s] of [[13, 1], [15, -1], [17, 1], [19, -1], [21, 1]]) g.path([[x, 14], [x - 1 + s * g.beat, 16]], P.leg);
        g.path([[25, 10], [28, 6], [30, 3, 0, 1]], P.white);
        g.path([[25, 11], [29, 10], [31, 11, 0, 1]], P.white);
      });
    },
  },

  hermit_crab: {
    outline: 0x4a1a08,
    thick: 8,
    turnScale: 0.65,
    draw(g) {
      const P = { shell: 0xe0c090, spiral: 0x9a7040, dark: 0xb8925e, red: 0xd85a30, light: 0xf49a60, eye: 0x1a0a04 };
      // the borrowed spiral shell, its mouth to the right
      g.ell(11, 12.5, 7.5, 6.5, P.shell);
      g.poly([[5, 16], [1, 18], [6, 19]], P.shell);
      g.body();
      g.on(() => g.rect(3, 16, 16, 4, P.dark));
      g.path([[11, 8], [15, 10], [14, 14], [10, 15], [8, 12], [10, 10], [12, 12]], P.spiral);
      // the crab coming out: body, the big claw in front, walking legs
      g.ell(19.5, 14.5, 2.5, 2.5, P.red);
      g.ell(24, 14.5, 2.6, 2.1, P.red);
      g.px(26, 14, EMPTY);
      g.px(24, 13, P.light);
      g.px(23, 13, P.light);
      for (const [x, s] of [[18, 1], [20, -1], [22, 1]]) g.path([[x, 16], [x + 1, 18], [x + 2 + s * g.beat, 20]], P.red);
      g.late(() => {
        // eye stalks and a feeler
        g.path([[20, 12], [20, 10]], P.red);
        g.path([[22, 12], [22, 10]], P.red);
        g.px(20, 9, P.eye);
        g.px(22, 9, P.eye);
        g.path([[23, 11], [27, 8, 0, 1]], P.light);
      });
    },
  },
  starfish: {
    outline: 0x5a1a08,
    thick: 4,
    turnScale: 0.6,
    draw(g) {
      const P = { orange: 0xe8682e, bump: 0xf8a868, dark: 0xb04018, heart: 0xf8c890 };
      // seen from above: five arms whose tips curl a little in turn
      const pts = [];
      for (let i = 0; i < 10; i++) {
        const a = -Math.PI / 2 + (i * Math.PI) / 5;
        const arm = i / 2;
        const r = i % 2 ? 3.6 : 9.5 + (arm % 2 ? g.beat : -g.beat) * 0.6;
        pts.push([16 + Math.cos(a) * r, 12.5 + Math.sin(a) * r * 0.95]);
      }
      g.poly(pts, P.orange);
      g.body();
      speckle(g, P.orange, P.bump, (x, y) => (x * 2 + y * 3) % 5 === 0);
      g.p.map((x, y, c) => (c !== EMPTY && g.p.get(x, y + 1) === EMPTY ? P.dark : undefined));
      g.ell(16, 12.5, 1.8, 1.8, P.heart);
    },
  },
};
