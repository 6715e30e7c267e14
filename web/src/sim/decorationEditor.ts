import { decorationCatalog, tankOf } from "../catalog";
import { isInsideTank, tankMargins, type DecorationLayer, type PlacedDecoration, type SaveState } from "../save/schema";
import { PageError } from "../text";

/** Decorations stand on this grid, their top-left corner snapped to the nearest point. */
export const GRID = 8;

/** Rectangles that only touch do not overlap. */
function overlaps(a: PlacedDecoration, b: PlacedDecoration): boolean {
  return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}

/** Takes the decoration out of the tank; its inventory row stays, so it can be placed again. */
export function removeDecoration(state: SaveState, decorationId: string): void {
  const decorations = state.decorations;
  for (let i = decorations.length - 1; i >= 0; i--) {
    if (decorations[i]?.id === decorationId) decorations.splice(i, 1);
  }
}

/**
 * Places a new decoration from an inventory row, or, with decorationId, moves that decoration of the row.
 * The click point becomes the top-left corner on the grid. Nothing changes unless every rule holds.
 */
export function positionDecoration(
  state: SaveState,
  inventoryId: string,
  x: number,
  y: number,
  layer: DecorationLayer = "MID",
  decorationId?: string,
): PlacedDecoration {
  const row = state.inventory.find((item) => item.inventoryId === inventoryId);
  if (row === undefined) throw new PageError("notInInventory");
  const definition = decorationCatalog[row.definitionId];
  if (definition === undefined) throw new PageError("notADecoration");
  let existing: PlacedDecoration | undefined;
  if (decorationId !== undefined) {
    existing = state.decorations.find((dec) => dec.id === decorationId && dec.inventoryId === row.inventoryId);
    if (existing === undefined) throw new PageError("decorationNotFound");
  } else {
    const placed = state.decorations.filter((dec) => dec.inventoryId === row.inventoryId).length;
    if (placed >= row.quantity) throw new PageError("alreadyPlaced");
    if (state.decorations.length >= tankOf(state).maxDecorations) throw new PageError("decorationLimit");
  }

  // Math.round takes a half toward positive infinity, as the grid wants.
  const record: PlacedDecoration = {
    id: existing?.id ?? crypto.randomUUID(),
    type: definition.id,
    x: Math.max(tankMargins.side, Math.round(x / GRID) * GRID),
    y: Math.max(tankMargins.top, Math.round(y / GRID) * GRID),
    width: definition.width,
    height: definition.height,
    layer,
    solid: definition.solid,
    flipX: existing?.flipX ?? false,
    inventoryId: row.inventoryId,
  };
  if (!isInsideTank(record, state)) throw new PageError("outsideTank");
  if (
    record.solid &&
    state.decorations.some((dec) => dec.id !== record.id && dec.solid && dec.layer === record.layer && overlaps(record, dec))
  ) {
    throw new PageError("solidInTheWay");
  }

  if (existing !== undefined) {
    // The same object keeps its place in the list, which sets its priority when selecting.
    Object.assign(existing, record);
    return existing;
  }
  state.decorations.push(record);
  return record;
}

/** The decor page's editor: the next click places, moves or selects, depending on what is pending. */
export class DecorationEditor {
  active = false;
  selected: string | undefined = undefined;
  inventoryId: string | undefined = undefined;
  layer: DecorationLayer = "MID";

  /** Returns true when a decoration was placed or moved; a refused placement stays pending. */
  click(state: SaveState, x: number, y: number): boolean {
    if (!this.active) return false;
    if (this.inventoryId !== undefined) {
      const record = positionDecoration(state, this.inventoryId, x, y, this.layer, this.selected);
      this.selected = record.id;
      this.inventoryId = undefined;
      return true;
    }
    // The piece later in the list wins, whatever its layer.
    let hit: PlacedDecoration | undefined;
    for (let i = state.decorations.length - 1; i >= 0 && hit === undefined; i--) {
      const dec = state.decorations[i];
      if (dec !== undefined && dec.x <= x && x < dec.x + dec.width && dec.y <= y && y < dec.y + dec.height) hit = dec;
    }
    this.selected = hit?.id;
    return false;
  }

  /** Prepares the selected decoration to be re-placed by the next click. */
  move(state: SaveState): void {
    const dec = this.selectedDecoration(state);
    if (dec === undefined) return;
    this.inventoryId = dec.inventoryId;
    this.layer = dec.layer;
  }

  /** Takes the selected decoration out of the tank and ends any pending placement. */
  store(state: SaveState): void {
    if (this.selected !== undefined) removeDecoration(state, this.selected);
    this.selected = undefined;
    this.inventoryId = undefined;
  }

  /** Mirrors the selected decoration when it is still in the tank. */
  flip(state: SaveState): void {
    const dec = this.selectedDecoration(state);
    if (dec !== undefined) dec.flipX = !dec.flipX;
  }

  /** Sets the layer of the next placement and, at once, of the selected decoration (no overlap test). */
  setLayer(state: SaveState, layer: DecorationLayer): void {
    this.layer = layer;
    const dec = this.selectedDecoration(state);
    if (dec !== undefined) dec.layer = layer;
  }

  /** Makes the next click place a decoration from this inventory row, on its type's own layer. */
  choose(state: SaveState, inventoryId: string): void {
    const row = state.inventory.find((item) => item.inventoryId === inventoryId);
    const definition = row === undefined ? undefined : decorationCatalog[row.definitionId];
    if (definition === undefined) return;
    this.selected = undefined;
    this.inventoryId = inventoryId;
    this.layer = definition.layer;
  }

  private selectedDecoration(state: SaveState): PlacedDecoration | undefined {
    return this.selected === undefined ? undefined : state.decorations.find((dec) => dec.id === this.selected);
  }
}
