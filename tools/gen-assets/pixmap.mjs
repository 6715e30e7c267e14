// A tiny pixel canvas for hard-edged art: every pixel is either a 0xRRGGBB colour or empty (-1).
// Shapes are filled by testing pixel centres, so the same call always gives the same pixels.
export const EMPTY = -1;

export class Pixmap {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.px = new Int32Array(width * height).fill(EMPTY);
  }

  inside(x, y) {
    return x >= 0 && y >= 0 && x < this.width && y < this.height;
  }

  get(x, y) {
    return this.inside(x, y) ? this.px[y * this.width + x] : EMPTY;
  }

  set(x, y, c) {
    x = Math.round(x);
    y = Math.round(y);
    if (this.inside(x, y)) this.px[y * this.width + x] = c;
  }

  rect(x, y, w, h, c) {
    for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.set(i, j, c);
  }

  /** Filled ellipse with its centre at (cx, cy) in continuous coordinates (pixel (i, j) spans i..i+1). */
  ellipse(cx, cy, rx, ry, c) {
    for (let j = Math.floor(cy - ry); j <= Math.ceil(cy + ry); j++)
      for (let i = Math.floor(cx - rx); i <= Math.ceil(cx + rx); i++) {
        const dx = (i + 0.5 - cx) / rx;
        const dy = (j + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) this.set(i, j, c);
      }
  }

  /** Filled polygon (even-odd rule) over pixel centres; points in continuous coordinates. */
  poly(points, c) {
    const ys = points.map((p) => p[1]);
    const y0 = Math.floor(Math.min(...ys));
    const y1 = Math.ceil(Math.max(...ys));
    for (let j = y0; j <= y1; j++) {
      const py = j + 0.5;
      const xs = [];
      for (let k = 0; k < points.length; k++) {
        const [ax, ay] = points[k];
        const [bx, by] = points[(k + 1) % points.length];
        if (ay <= py === by <= py) continue;
        xs.push(ax + ((py - ay) / (by - ay)) * (bx - ax));
      }
      xs.sort((a, b) => a - b);
      for (let k = 0; k + 1 < xs.length; k += 2)
        for (let i = Math.ceil(xs[k] - 0.5); i + 0.5 <= xs[k + 1]; i++) this.set(i, j, c);
    }
  }

  /** One-pixel line between integer pixel positions (Bresenham). */
  line(x0, y0, x1, y1, c) {
    x0 = Math.round(x0);
    y0 = Math.round(y0);
    x1 = Math.round(x1);
    y1 = Math.round(y1);
    const dx = Math.abs(x1 - x0);
    const dy = -Math.abs(y1 - y0);
    const sx = x0 < x1 ? 1 : -1;
    const sy = y0 < y1 ? 1 : -1;
    let err = dx + dy;
    for (;;) {
      this.set(x0, y0, c);
      if (x0 === x1 && y0 === y1) return;
      const e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }

  /** Polyline through integer points. */
  path(points, c) {
    for (let k = 0; k + 1 < points.length; k++) this.line(...points[k], ...points[k + 1], c);
  }

  /** Calls fn(x, y, colour) for every pixel; a returned colour (or EMPTY) replaces it. */
  map(fn) {
    for (let y = 0; y < this.height; y++)
      for (let x = 0; x < this.width; x++) {
        const r = fn(x, y, this.px[y * this.width + x]);
        if (r !== undefined) this.px[y * this.width + x] = r;
      }
  }

  replace(from, to) {
    this.map((x, y, c) => (c === from ? to : undefined));
  }

  /** Rings every opaque area with colour c on its empty 4-neighbours. */
  outline(c) {
    const src = Int32Array.from(this.px);
    const at = (x, y) => (this.inside(x, y) ? src[y * this.width + x] : EMPTY);
    this.map((x, y, v) => {
      if (v !== EMPTY) return undefined;
      const near = at(x - 1, y) !== EMPTY || at(x + 1, y) !== EMPTY || at(x, y - 1) !== EMPTY || at(x, y + 1) !== EMPTY;
      return near ? c : undefined;
    });
  }

  /** Copies the opaque pixels of src with its top-left corner at (dx, dy). */
  blit(src, dx, dy) {
    for (let y = 0; y < src.height; y++)
      for (let x = 0; x < src.width; x++) {
        const c = src.get(x, y);
        if (c !== EMPTY) this.set(x + dx, y + dy, c);
      }
  }

  clone() {
    const p = new Pixmap(this.width, this.height);
    p.px.set(this.px);
    return p;
  }

  colours() {
    return new Set([...this.px].filter((c) => c !== EMPTY));
  }

  toRGBA() {
    const out = new Uint8Array(this.width * this.height * 4);
    this.px.forEach((c, i) => {
      if (c === EMPTY) return;
      out[i * 4] = (c >> 16) & 0xff;
      out[i * 4 + 1] = (c >> 8) & 0xff;
      out[i * 4 + 2] = c & 0xff;
      out[i * 4 + 3] = 255;
    });
    return out;
  }
}

/** Lays frames side by side in one row. */
export function strip(frames) {
  const w = frames[0].width;
  const sheet = new Pixmap(w * frames.length, frames[0].height);
  frames.forEach((f, k) => sheet.blit(f, k * w, 0));
  return sheet;
}
