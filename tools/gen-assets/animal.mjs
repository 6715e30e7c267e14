// Drawing kit for the animals: one 32 x 24 frame per call, head to the right, with the swim cycle's
// bob and beat applied to every shape, plus the derived turn frames (part way and edge-on).
import { EMPTY, Pixmap, strip } from "./pixmap.mjs";

export const FRAME_W = 32;
export const FRAME_H = 24;
// Swim cycle of six frames: the body rises and falls by one pixel while the tail and fins beat.
const BOB = [0, -1, -1, -1, 0, 0];
const BEAT = [0, 1, 1, 0, -1, -1];

/** One frame being drawn. Points are [x, y, ax, ay]: ax and ay scale the frame's beat. */
export class Frame {
  constructor(k, [ox, oy] = [0, 0]) {
    this.k = k;
    this.ox = ox; // shift that centres the animal in its frame
    this.bob = BOB[k] + oy;
    this.beat = BEAT[k];
    this.p = new Pixmap(FRAME_W, FRAME_H);
    this.mode = "normal";
    this.mask = null;
    this.eyeAt = null;
    this.lateDraws = [];
  }

  /** Drawn after the outline, so fine details (whiskers, feelers) stay one pixel thin. */
  late(fn) {
    this.lateDraws.push(fn);
  }

  /** The same value for the beat's positive and negative half: a fin that opens and closes. */
  get flap() {
    return Math.abs(this.beat);
  }

  T(points) {
    return points.map(([x, y, ax = 0, ay = 0]) => [x + this.ox + ax * this.beat, y + this.bob + ay * this.beat]);
  }

  draw(fn) {
    if (this.mode === "normal") return fn(this.p);
    const layer = new Pixmap(FRAME_W, FRAME_H);
    fn(layer);
    layer.map((x, y, c) => {
      if (c === EMPTY) return;
      const below = this.p.get(x, y);
      const ok = this.mode === "under" ? below === EMPTY : this.mask && this.mask[y * FRAME_W + x];
      if (ok) this.p.set(x, y, c);
    });
  }

  withMode(mode, fn) {
    const before = this.mode;
    this.mode = mode;
    fn();
    this.mode = before;
  }

  /** Draws behind what is already there (fins behind the body). */
  under(fn) {
    this.withMode("under", fn);
  }

  /** Draws only over the body (markings). */
  on(fn) {
    this.withMode("clip", fn);
  }

  /** Remembers the pixels drawn so far as the body: markings clip to it, the edge-on view follows it. */
  body() {
    this.mask = Uint8Array.from(this.p.px, (c) => (c === EMPTY ? 0 : 1));
  }

  poly(points, c) {
    this.draw((q) => q.poly(this.T(points), c));
  }

  ell(cx, cy, rx, ry, c) {
    this.draw((q) => q.ellipse(cx + this.ox, cy + this.bob, rx, ry, c));
  }

  px(x, y, c) {
    this.draw((q) => q.set(x + this.ox, y + this.bob, c));
  }

  rect(x, y, w, h, c) {
    this.draw((q) => q.rect(x + this.ox, y + this.bob, w, h, c));
  }

  line(x0, y0, x1, y1, c) {
    this.draw((q) => q.line(x0 + this.ox, y0 + this.bob, x1 + this.ox, y1 + this.bob, c));
  }

  path(points, c) {
    this.draw((q) => q.path(this.T(points).map(([x, y]) => [Math.round(x), Math.round(y)]), c));
  }

  eye(x, y, c, shine) {
    this.px(x, y, c);
    if (shine !== undefined) this.px(x + 1, y, shine);
    this.eyeAt = { x: x + this.ox, y: y + this.bob, c, shine };
  }
}

/**
 * A body silhouette from the tail base (x0) to the snout (x1): half heights `top` and `bot` at the
 * deepest point `peak` (0..1 along the body), `ped` the tail base's share of that height, `nose` the
 * snout's share, `pow` how full the curve is.
 */
export function profile({ x0, x1, cy, top, bot = top, peak = 0.55, ped = 0.3, nose = 0.3, pow = 1, droop = 0 }) {
  const g = (x) => {
    const t = Math.min(1, Math.max(0, (x - x0) / (x1 - x0)));
    if (t < peak) return ped + (1 - ped) * Math.sin(((t / peak) * Math.PI) / 2) ** pow;
    return nose + (1 - nose) * Math.cos((((t - peak) / (1 - peak)) * Math.PI) / 2) ** pow;
  };
  // droop bends the snout down (positive) or up (negative) by that many pixels
  const bend = (x) => droop * Math.max(0, (x - x0) / (x1 - x0) - 0.5) * 2;
  const topAt = (x) => cy - top * g(x) + bend(x);
  const botAt = (x) => cy + bot * g(x) + bend(x);
  const n = 24;
  const xs = Array.from({ length: n + 1 }, (_, i) => x0 + ((x1 - x0) * i) / n);
  const points = [...xs.map((x) => [x, topAt(x)]), ...xs.reverse().map((x) => [x, botAt(x)])];
  return { x0, x1, cy, topAt, botAt, points };
}

/** Tail fin attached at x (the tail base), reaching len to the left, h up and down from cy. */
export function tail(type, x, cy, len, h, base = 1.5) {
  const b = base;
  switch (type) {
    case "fork":
      return [
        [x + 1, cy - b],
        [x - len, cy - h, 0.5, 1],
        [x - len * 0.45, cy, 0.5, 0.5],
        [x - len, cy + h, 0.5, 1],
        [x + 1, cy + b],
      ];
    case "round":
      return [
        [x + 1, cy - b],
        [x - len * 0.55, cy - h, 0, 1],
        [x - len, cy - h * 0.55, 0.5, 1],
        [x - len, cy + h * 0.55, 0.5, 1],
        [x - len * 0.55, cy + h, 0, 1],
        [x + 1, cy + b],
      ];
    case "lyre":
      return [
        [x + 1, cy - b],
        [x - len * 0.6, cy - h * 0.6, 0, 1],
        [x - len, cy - h, 0.5, 1],
        [x - len * 0.55, cy - h * 0.35, 0.5, 1],
        [x - len * 0.5, cy, 0.5, 0.5],
        [x - len * 0.55, cy + h * 0.35, 0.5, 1],
        [x - len, cy + h, 0.5, 1],
        [x - len * 0.6, cy + h * 0.6, 0, 1],
        [x + 1, cy + b],
      ];
    default: // "fan": square-ended
      return [
        [x + 1, cy - b],
        [x - len, cy - h, 0.5, 1],
        [x - len - 0.5, cy, 0.5, 1],
        [x - len, cy + h, 0.5, 1],
        [x + 1, cy + b],
      ];
  }
}

/** A fin on the back: from x0 to x1 along the top line, the tip at (tx, ty). */
export function dorsal(pr, x0, x1, tx, ty, sway = 0) {
  return [
    [x0, pr.topAt(x0) + 1],
    [tx, ty, sway, 0],
    [x1, pr.topAt(x1) + 1],
  ];
}

/** A fin under the belly: from x0 to x1 along the bottom line, the tip at (tx, ty). */
export function ventral(pr, x0, x1, tx, ty, sway = 0) {
  return [
    [x0, pr.botAt(x0) - 1],
    [tx, ty, sway, 0],
    [x1, pr.botAt(x1) - 1],
  ];
}

/** A pectoral fin behind the gill at (x, y) that opens and closes with the beat. */
export function pectoral(g, x, y, len, c) {
  const open = g.flap;
  g.poly(
    [
      [x, y - 0.5],
      [x - len, y + 0.5 + open],
      [x - len + 1, y + 1.5 + open],
      [x, y + 1.5],
    ],
    c,
  );
}

function hscale(src, cx, factor) {
  const out = new Pixmap(src.width, src.height);
  for (let y = 0; y < src.height; y++)
    for (let x = 0; x < src.width; x++) {
      const sx = Math.round(cx + (x + 0.5 - cx) / factor - 0.5);
      out.set(x, y, src.get(sx, y));
    }
  return out;
}

/**
 * The animal almost edge-on: for every row of the body, a narrow strip whose width follows the
 * body's depth, in the colour found at the middle of the body on that row; fins shrink to one pixel.
 */
function edgeOn(raw, mask, thick, eyeAt) {
  const out = new Pixmap(raw.width, raw.height);
  let sx = 0;
  let n = 0;
  const rows = [];
  for (let y = 0; y < raw.height; y++)
    for (let x = 0; x < raw.width; x++)
      if (mask[y * raw.width + x]) {
        sx += x;
        n++;
        rows[y] = true;
      }
  const mid = Math.round(sx / n);
  const bodyRows = rows.map((r, y) => (r ? y : -1)).filter((y) => y >= 0);
  const top = Math.min(...bodyRows);
  const bottom = Math.max(...bodyRows);
  const centre = (top + bottom) / 2;
  const half = (bottom - top + 1) / 2;
  const nearest = (y, useMask) => {
    for (let d = 0; d <= 6; d++)
      for (const x of [mid - d, mid + d]) {
        const c = raw.get(x, y);
        if (c !== EMPTY && (!useMask || mask[y * raw.width + x])) return c;
      }
    return EMPTY;
  };
  for (let y = 0; y < raw.height; y++) {
    if (rows[y]) {
      const c = nearest(y, true);
      const r = Math.max(0, 1 - ((y + 0.5 - centre) / half) ** 2);
      const w = Math.max(1, Math.round(thick * Math.sqrt(r)));
      const x0 = 16 - Math.floor(w / 2);
      out.rect(x0, y, w, 1, c);
    } else {
      const c = nearest(y, false);
      if (c !== EMPTY) out.set(16, y, c);
    }
  }
  if (eyeAt) {
    const w = Math.max(2, Math.round(thick * Math.sqrt(Math.max(0, 1 - ((eyeAt.y + 0.5 - centre) / half) ** 2))));
    out.set(16 - Math.floor(w / 2), eyeAt.y, eyeAt.c);
    out.set(16 - Math.floor(w / 2) + w - 1, eyeAt.y, eyeAt.c);
  }
  return out;
}

/**
 * Builds both sheets of one animal from its drawing function.
 * spec: { draw(g), outline?: colour, thick?: edge-on width, turnScale?: width share part way,
 *         shift?: [dx, dy] that centres the drawing in its frame }
 */
export function animalSheets(spec) {
  const drawn = [0, 1, 2, 3, 4, 5].map((k) => {
    const g = new Frame(k, spec.shift);
    spec.draw(g);
    if (!g.mask) g.body();
    return g;
  });
  const finish = (p) => {
    const q = p.clone();
    if (spec.outline !== undefined) q.outline(spec.outline);
    return q;
  };
  const swim = drawn.map((g) => {
    const q = finish(g.p);
    g.p = q;
    g.mode = "normal";
    for (const fn of g.lateDraws) fn();
    return q;
  });
  const first = drawn[0];
  const partWay = hscale(first.p, 16, spec.turnScale ?? 0.55);
  if (first.eyeAt) {
    const { x, y, c, shine } = first.eyeAt;
    const ex = Math.round(16 + (x + 0.5 - 16) * (spec.turnScale ?? 0.55) - 0.5);
    partWay.set(ex, y, c);
    if (shine !== undefined) partWay.set(ex + 1, y, shine);
  }
  const turn = [swim[0], finish(partWay), finish(edgeOn(first.p, first.mask, spec.thick ?? 4, first.eyeAt))];
  return { swim: strip(swim), turn: strip(turn) };
}
