// One texture for every picture the tank draws. With all sprites on one texture a frame's sprites and shapes
// fit in one or two draw calls of a batch shader that samples one texture or two; PixiJS's own batches hold
// up to sixteen textures, and a software rasteriser runs every one of a shader's sixteen texture branches
// for every pixel it covers.
import { CanvasSource, Rectangle, Texture } from "pixi.js";

/** Width of the atlas; it grows downward, doubling its height, as pictures arrive. */
const ATLAS_WIDTH = 512;
const FIRST_HEIGHT = 64;
/** Empty pixels between pictures, so that no sampling at a frame's edge can reach its neighbour. */
const GAP = 1;

/** A row of the atlas holding pictures of one height, filled from the left. */
interface Shelf {
  y: number;
  height: number;
  used: number;
}

export class SpriteAtlas {
  readonly source: CanvasSource;
  private readonly canvas: HTMLCanvasElement;
  private readonly shelves: Shelf[] = [];
  /** Where each picture went, by the picture: files that several logical paths share are placed once. */
  private readonly places = new Map<CanvasImageSource, Rectangle>();

  constructor() {
    this.canvas = document.createElement("canvas");
    this.canvas.width = ATLAS_WIDTH;
    this.canvas.height = FIRST_HEIGHT;
    this.source = new CanvasSource({ resource: this.canvas, scaleMode: "nearest", label: "sprite atlas" });
  }

  /** Copies a picture into the atlas once and returns its frames, left to right, on the atlas. */
  frames(picture: CanvasImageSource, width: number, height: number, frameWidth: number): Texture[] {
    let place = this.places.get(picture);
    if (!place) {
      place = this.reserve(width, height);
      const context = this.canvas.getContext("2d")!;
      context.drawImage(picture, place.x, place.y);
      this.places.set(picture, place);
      this.source.update();
    }
    const frames: Texture[] = [];
    for (let x = 0; x < width; x += frameWidth) {
      frames.push(new Texture({ source: this.source, frame: new Rectangle(place.x + x, place.y, frameWidth, height) }));
    }
    return frames;
  }

  private reserve(width: number, height: number): Rectangle {
    if (width > ATLAS_WIDTH) throw new Error(`Picture wider than the atlas: ${width}`);
    let shelf = this.shelves.find((s) => s.height === height && s.used + width <= ATLAS_WIDTH);
    if (!shelf) {
      const last = this.shelves.at(-1);
      shelf = { y: last ? last.y + last.height + GAP : 0, height, used: 0 };
      this.shelves.push(shelf);
      this.fit(shelf.y + height);
    }
    const place = new Rectangle(shelf.used, shelf.y, width, height);
    shelf.used += width + GAP;
    return place;
  }

  /** Grows the atlas to at least `bottom` rows, keeping what it holds; the frames follow through the source. */
  private fit(bottom: number): void {
    let height = this.canvas.height;
    if (bottom <= height) return;
    while (height < bottom) height *= 2;
    const copy = document.createElement("canvas");
    copy.width = this.canvas.width;
    copy.height = this.canvas.height;
    copy.getContext("2d")!.drawImage(this.canvas, 0, 0);
    this.source.resize(ATLAS_WIDTH, height);
    this.canvas.getContext("2d")!.drawImage(copy, 0, 0);
  }
}
